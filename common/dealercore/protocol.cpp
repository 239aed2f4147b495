/*
 * Builds and reads the dealer's fixed-format lines. Cards become two-digit codes, which DealText,
 * RedealText and HandsLine put after their prefixes and ParseCardCodes reads back. Times and
 * counts are put into words, names are screened against the markers a player program looks for,
 * and WinnerLine ranks the showdown hands with the shared evaluator.
 */
#include "common/dealercore/protocol.h"

#include <QStringList>

#include <algorithm>

namespace dealercore {

QString CardCodes(const int* cards, int count) {
    QString out;
    out.reserve(2 * count);
    for (int i = 0; i < count; ++i) {
        // A value outside 0..99 cannot be written in two digits, so it comes out as 00, the same
        // code an empty place gets.
        const int c = cards[i] >= 0 && cards[i] <= 99 ? cards[i] : 0;
        out += QChar(u'0' + c / 10);
        out += QChar(u'0' + c % 10);
    }
    return out;
}

std::optional<Hand> ParseCardCodes(QStringView digits) {
    if (digits.size() != 2 * kHandSize) {
        return std::nullopt;
    }
    Hand hand{};
    for (int i = 0; i < kHandSize; ++i) {
        const QChar a = digits[2 * i], b = digits[2 * i + 1];
        if (a < u'0' || a > u'9' || b < u'0' || b > u'9') {
            return std::nullopt;
        }
        // The value is not range-checked here: "99" gives 99, and the caller decides whether it
        // names a card.
        hand[i] = (a.unicode() - u'0') * 10 + (b.unicode() - u'0');
    }
    return hand;
}

QString RosterLine(int number, const QString& name) {
    return QString(QLatin1String(kRosterLine)).arg(number).arg(name);
}

QString DealText(const Hand& hand) {
    return QLatin1String(kDealPrefix) + CardCodes(hand);
}

QString RedealText(const Hand& hand) {
    return QLatin1String(kRedealPrefix) + CardCodes(hand);
}

QString HandsLine(const std::array<Hand, kMaxSeats>& hands) {
    QString line = QLatin1String(kHandsPrefix) + QLatin1Char(' ');
    for (const Hand& h : hands) {
        line += CardCodes(h);
    }
    return line;
}

QString DiscardAnnouncement(int count) {
    return QString(QLatin1String(kDiscardAnnouncement)).arg(count);
}

int WholeSeconds(std::chrono::milliseconds time) {
    // Rounds up and counts a negative time as zero: 1001 ms gives 2, 1000 ms gives 1, -5 ms gives
    // 0.
    return static_cast<int>((std::max<std::chrono::milliseconds::rep>(time.count(), 0) + 999) /
                            1000);
}

QString SecondsText(std::chrono::milliseconds time) {
    const int seconds = WholeSeconds(time);
    return seconds == 1 ? QString(QLatin1String(kOneSecondText))
                        : QString(QLatin1String(kSecondsText)).arg(seconds);
}

QString CardsText(int cards) {
    return cards == 1 ? QString(QLatin1String(kOneCardText))
                      : QString(QLatin1String(kCardsText)).arg(cards);
}

bool NameFitsTable(QStringView name) {
    return !name.trimmed().isEmpty() && !name.contains(QLatin1String(kDealPrefix)) &&
           !name.contains(QLatin1String(kHandsPrefix)) && !name.contains(u" - ") &&
           !name.contains(QLatin1String(kBannerName));
}

QString WinnerLine(const std::vector<ShowdownHand>& players) {
    if (players.empty()) {
        return QLatin1String(kEveryoneFolded);
    }
    HandValue best = kNoHand;
    for (const auto& p : players) {
        // Two passes: the first finds the best value among all hands, and the second keeps every
        // player whose hand equals it, in the order given, so a tie lists everyone sharing the top
        // value.
        best = std::max(best, EvaluateHand(p.cards));
    }
    QStringList names;
    for (const auto& p : players) {
        if (EvaluateHand(p.cards) == best) {
            names << p.name;
        }
    }
    const QString hand = DescribeHand(best);
    if (names.size() == 1) {
        return QString(QLatin1String(kWinner)).arg(names.front(), hand);
    }
    // With three winners A, B and C, the list becomes "A, B" and "C" fills its own slot of the
    // split-pot text.
    const QString last = names.takeLast();
    return QString(QLatin1String(kSplitPot)).arg(names.join(u", "), last, hand);
}

}  // namespace dealercore

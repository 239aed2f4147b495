#include "common/dealercore/protocol.h"

#include <QStringList>

#include <algorithm>

namespace dealercore {

QString BannerText() {
    return QStringLiteral("***\u00A0Tollivane Poker Dealer ***");
}

QString CardCodes(const int* cards, int count) {
    QString out;
    out.reserve(2 * count);
    for (int i = 0; i < count; ++i) {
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
        hand[i] = (a.unicode() - u'0') * 10 + (b.unicode() - u'0');
    }
    return hand;
}

QString RosterLine(int number, const QString& name) {
    return QStringLiteral("Player %1 - %2").arg(number).arg(name);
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
    return QStringLiteral("I discard %1 cards").arg(count);
}

bool NameFitsTable(QStringView name) {
    return !name.trimmed().isEmpty() && !name.contains(QLatin1String(kDealPrefix)) &&
           !name.contains(QLatin1String(kHandsPrefix)) && !name.contains(u" - ") &&
           !name.contains(QStringLiteral("Tollivane Poker Dealer"));
}

QString WinnerLine(const std::vector<ShowdownHand>& players) {
    if (players.empty()) {
        return QStringLiteral("Everyone folded, so nobody wins this hand.");
    }
    HandValue best = kNoHand;
    for (const auto& p : players) {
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
        return QStringLiteral("%1 wins with %2").arg(names.front(), hand);
    }
    const QString last = names.takeLast();
    return QStringLiteral("%1 and %2 split the pot with %3").arg(names.join(u", "), last, hand);
}

}  // namespace dealercore

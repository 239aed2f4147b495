/*
 * Turns a discard message into sorted card codes, then checks them against the player's hand and
 * the discard limit, giving either a refusal text or nothing. The sorting in ReadDiscard lets
 * DiscardRefusal spot a repeated code by comparing neighbours. Zeros, which mark kept cards, sort
 * first and are skipped.
 */
#include "common/dealercore/discard_rules.h"

#include <algorithm>

namespace dealercore {

namespace {

QString TwoDigits(int code) {
    return CardCodes(&code, 1);
}

}  // namespace

std::optional<Hand> ReadDiscard(const QString& text) {
    // sizeof counts the terminator, so subtracting one skips exactly the prefix, whatever its
    // letter case.
    QString digits = text.mid(qsizetype(sizeof(kDiscardPrefix)) - 1);
    digits.remove(QLatin1Char(' '));
    std::optional<Hand> codes = ParseCardCodes(digits);
    if (codes) {
        std::sort(codes->begin(), codes->end());
    }
    return codes;
}

std::optional<QString> DiscardRefusal(const Hand& codes, const Hand& hand, int limit) {
    int count = 0;
    for (int k = 0; k < kHandSize; ++k) {
        const int code = codes[static_cast<size_t>(k)];
        if (code == 0) {
            continue;
        }
        if (k > 0 && codes[static_cast<size_t>(k - 1)] == code) {
            return QString(QLatin1String(kCodeTwice)).arg(TwoDigits(code));
        }
        if (std::find(hand.begin(), hand.end(), code) == hand.end()) {
            return QString(QLatin1String(kCodeNotInHand)).arg(TwoDigits(code));
        }
        ++count;
    }
    // Duplicate and foreign codes are reported before the count is checked against the limit.
    if (count > limit) {
        return QString(QLatin1String(kTooManyCards)).arg(CardsText(limit));
    }
    return std::nullopt;
}

}  // namespace dealercore

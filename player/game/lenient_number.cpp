/*
 * Scans the text once, character by character, building the integer and fraction parts in a
 * double, then rounds and clamps the result to 16 bits.
 */
#include "player/game/lenient_number.h"

#include <cmath>
#include <limits>

namespace game {

std::int16_t LenientNumber(QStringView text) {
    bool negative = false;
    bool seenSign = false;
    bool seenDigitOrPoint = false;
    bool inFraction = false;
    double value = 0;
    double scale = 1;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u' ' || c == u'\t' || c == u'\n') {
            continue;
        }
        // A sign counts only before any digit or point; a second sign, or one after digits, ends
        // the number, so "3-4" gives 3.
        if ((c == u'+' || c == u'-') && !seenSign && !seenDigitOrPoint) {
            seenSign = true;
            negative = c == u'-';
            continue;
        }
        if (c >= u'0' && c <= u'9') {
            seenDigitOrPoint = true;
            const int digit = c - u'0';
            if (inFraction) {
                scale /= 10;
                value += digit * scale;
            } else if (value < 1e9) {  // far beyond 16 bits already: the rest cannot matter
                value = value * 10 + digit;
            }
            continue;
        }
        // A second point ends the number: "1.2.3" reads 1.2 and gives 1.
        if (c == u'.' && !inFraction) {
            seenDigitOrPoint = true;
            inFraction = true;
            continue;
        }
        break;
    }
    const double rounded = std::nearbyint(negative ? -value : value);  // halves to even
    constexpr double lo = std::numeric_limits<std::int16_t>::min();
    constexpr double hi = std::numeric_limits<std::int16_t>::max();
    // Clamped before the cast, so 40000 gives 32767.
    return static_cast<std::int16_t>(rounded < lo ? lo : (rounded > hi ? hi : rounded));
}

}  // namespace game

// The shuffle shown when the player registers: the 52 cards put into a random order and
// flashed two at a time along two diagonals that cross in the middle of the table, each face
// shown for a hundredth of a second and then covered by a back.
#pragma once

#include "player/table/card_library.h"

#include <cstdint>
#include <functional>
#include <span>

namespace table {

inline constexpr double kFlashSeconds = 0.01;

// A uniform random fraction r, 0 <= r < 1.
using UniformSource = std::function<double()>;

// A back design from a random fraction: 1 + Int(r * 6).
int BackDesignFrom(double r);

// Puts 1-52 into `deck` (positions 1-52 are deck[0]-deck[51]) by rejection: for each position a
// card 1 + Int(r * 52) is drawn, and drawn again for as long as it repeats a card already placed.
void RejectionShuffle(std::span<std::int16_t, 52> deck, const UniformSource& uniform);

struct FlashPoint {
    int x;
    int y;
    bool operator==(const FlashPoint&) const = default;
};
// Where deck position `position` (1-52) is flashed. For each odd i the pair i, i + 1 lies at
// y = 4i + 1, card i at x = round(1 + 1.2i), card i + 1 at x = round(65 - 1.2i).
FlashPoint FlashPosition(int position);

struct FlashClock {
    // Seconds on a monotonic clock.
    std::function<double()> now;
    // Waits about this long before the clock is read again; may return early.
    std::function<void(double seconds)> sleep;
};

// Flashes the deck: for each position in turn its face, drawn once when the clock has not yet
// passed start + 0.01 s at the first look, held until it has, then a back of `backDesign` at
// the same place. A face whose time is already over is not drawn; its back is.
void FlashDeck(CardLibrary& cards, std::span<const std::int16_t, 52> deck, int backDesign,
               const FlashClock& clock);

}  // namespace table

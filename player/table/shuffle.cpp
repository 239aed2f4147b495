/*
 * Builds and shows the registration shuffle: RejectionShuffle fills the deck with each card once,
 * and FlashDeck walks it in position order, showing each face at FlashPosition's point until its
 * clock deadline and then covering it with the back BackDesignFrom picked.
 */
#include "player/table/shuffle.h"

#include <algorithm>
#include <array>

namespace table {

int BackDesignFrom(double r) {
    // Int truncates toward zero, so r in [0, 1) gives 1 to kBackDesigns; the clamp keeps a stray r
    // inside that range.
    const int design = 1 + static_cast<int>(r * kBackDesigns);
    return design < 1 ? 1 : (design > kBackDesigns ? kBackDesigns : design);
}

void RejectionShuffle(std::span<std::int16_t, 52> deck, const UniformSource& uniform) {
    const int size = static_cast<int>(deck.size());
    // The cards drawn so far, by number: a draw of one of them is drawn again.
    std::array<bool, 53> drawn{};
    for (int i = 0; i < size; ++i) {
        for (;;) {
            // Held within 1-52 even if the source strays out of [0, 1).
            const int a = std::clamp(1 + static_cast<int>(uniform() * size), 1, size);
            if (!drawn[static_cast<size_t>(a)]) {
                drawn[static_cast<size_t>(a)] = true;
                deck[static_cast<size_t>(i)] = static_cast<std::int16_t>(a);
                break;
            }
        }
    }
}

FlashPoint FlashPosition(int position) {
    const int i = position % 2 == 1 ? position : position - 1;
    // round(1.2i) in whole numbers: 1.2i never ends in .5.
    const int shift = (12 * i + 5) / 10;
    const int x = position % 2 == 1 ? 1 + shift : 65 - shift;
    return {x, 4 * i + 1};
}

void FlashDeck(CardLibrary& cards, std::span<const std::int16_t, 52> deck, int backDesign,
               const FlashClock& clock) {
    for (int position = 1; position <= static_cast<int>(deck.size()); ++position) {
        const FlashPoint at = FlashPosition(position);
        const double end = clock.now() + kFlashSeconds;
        double now = clock.now();
        if (now < end) {
            cards.DrawCard(deck[static_cast<size_t>(position - 1)], at.x, at.y);
            while (now < end) {
                // With no sleep function the loop keeps reading the clock until the deadline
                // passes.
                if (clock.sleep) {
                    clock.sleep(end - now);
                }
                now = clock.now();
            }
        }
        cards.DrawBack(backDesign, at.x, at.y);
    }
}

}  // namespace table

// The odds of a draw: every set of replacements that the unseen cards can give a discard, the
// hands they make, and the discard whose hands are strongest on average.
//
// The unseen cards are the 47 that are not in the hand: what other players hold is unknown, so
// each of them is as likely to come as any other.
#pragma once

#include "common/poker/hand_eval.h"

#include <array>
#include <cstdint>
#include <vector>

namespace poker {

inline constexpr int kHandClasses = 7462;
inline constexpr long kAllHands = 2598960;  // five-card hands of one deck

// The place of a hand among all distinct strengths: 1 for the weakest (7-5-4-3-2), 7462 for a
// royal flush; equal hands share a place. 0 for kNoHand.
int ClassRank(HandValue value);
// The share of all five-card hands that are weaker than this one: 0 for the weakest, about
// 0.5 for a pair of sixes, 0.9999985 for a royal flush; 0 for kNoHand. The first call counts
// every hand once and keeps the table for the calls after it.
double ShareBeaten(HandValue value);

// Hand positions to replace: bit p (0-4) for position p.
using DiscardMask = unsigned;

struct DrawOdds {
    long draws = 0;                    // replacement sets, each as likely as the others
    long improved = 0;                 // draws that end in a higher category than the hand has now
    std::array<long, 9> byCategory{};  // draws ending in each HandCategory
    double meanClassRank = 0;          // the average ClassRank after the draw
    double meanShareBeaten = 0;        // the average ShareBeaten after the draw

    double ImproveChance() const { return draws ? double(improved) / double(draws) : 0.0; }
    double Chance(HandCategory c) const {
        return draws ? double(byCategory[static_cast<std::size_t>(c)]) / double(draws) : 0.0;
    }
};

// Every replacement of the positions in `discard` from the unseen cards. A hand that holds a
// card outside 1..52, or a card twice, has no odds (draws = 0).
DrawOdds OddsOfDraw(const Hand& hand, DiscardMask discard);

struct BestDiscard {
    DiscardMask discard = 0;
    DrawOdds odds;
};

// The discard of at most `maxCards` cards whose hands beat the most hands on average (the
// highest expected rank among all five-card hands, counted by how often each occurs);
// standing pat counts as a discard of none. Among equals, the one with fewer cards.
BestDiscard FindBestDiscard(const Hand& hand, int maxCards);

}  // namespace poker

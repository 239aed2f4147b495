// Sorting the player's hand by value: the lowest rank at the left, aces at the right.
#pragma once

#include <array>
#include <cstdint>

namespace table {

using FiveCards = std::array<std::int16_t, 5>;

// The sorting rank of a card number: 13 taken off while it is above 13, at most four times;
// then 1 (the ace) becomes 14. Cards 1-52 give 2-14; 0 gives 0.
int SortingRank(int card);
// 15 less the sorting rank: a deuce has key 13, an ace 1, no card (0) 15.
int SortKey(int card);

// Two passes over the five cards. First by card number from high to low, where a negative
// number is never picked and leaves a 0 instead. Then by key from high to low (rank from low to
// high), the first of equal keys first, where a card with a key of 0 or less (numbers above 66)
// is never picked and leaves a 0 at the end. For cards 0-52: the 0s first, then rising rank,
// equal ranks in falling card number.
FiveCards SortHand(const FiveCards& hand);

}  // namespace table

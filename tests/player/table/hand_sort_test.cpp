// Sorting the hand by value.
#include "player/table/hand_sort.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using table::FiveCards;

struct SortCase {
    const char* what;
    FiveCards hand;
    FiveCards sorted;
};

// Cards sort by rank from low to high, so an ace goes last and a 0 goes first. Among equal ranks
// the higher number comes first, as with 33 before 7 and 41, 28, 15, 2. A negative number is
// written back as 0. A number above 66 ranks above an ace and is written back as 0, so that 0 ends
// the hand.
const SortCase kCases[] = {
    {"two sevens, higher number first", {12, 5, 33, 40, 7}, {5, 33, 7, 12, 40}},
    {"ten to ace", {13, 1, 12, 11, 10}, {10, 11, 12, 13, 1}},
    {"four deuces and an ace", {2, 15, 28, 41, 1}, {41, 28, 15, 2, 1}},
    {"zeros first", {52, 0, 0, 3, 4}, {0, 0, 3, 4, 52}},
    {"five zeros", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {"already sorted", {5, 33, 7, 12, 40}, {5, 33, 7, 12, 40}},
    {"a negative becomes 0 and goes first", {-5, 10, 20, 30, 40}, {0, 30, 20, 10, 40}},
    {"two negatives", {-1, -32768, 3, 2, 1}, {0, 0, 2, 3, 1}},
    {"53 sorts as an ace", {53, 2, 1, 3, 4}, {2, 3, 4, 53, 1}},
    {"66 sorts as an ace, above 53", {53, 66, 14, 5, 6}, {5, 6, 66, 53, 14}},
    {"57 sorts as a five", {57, 6, 4, 13, 1}, {4, 57, 6, 13, 1}},
    {"above 66 leaves a 0 at the end", {67, 1, 2, 3, 4}, {2, 3, 4, 1, 0}},
    {"largest 16-bit number", {32767, 40, 0, 2, 52}, {0, 2, 52, 40, 0}},
    {"same card twice", {9, 9, 22, 22, 1}, {22, 22, 9, 9, 1}},
};

TEST(HandSort, Examples) {
    for (const SortCase& c : kCases) {
        EXPECT_EQ(table::SortHand(c.hand), c.sorted) << c.what;
    }
}

// For real cards the order depends only on the five numbers, and sorting twice changes nothing.
TEST(HandSort, OrderDependsOnlyOnTheCards) {
    for (const SortCase& c : kCases) {
        // Only hands of numbers 0..52 are checked, since out-of-range numbers are rewritten.
        if (std::any_of(c.hand.begin(), c.hand.end(), [](int n) { return n < 0 || n > 52; })) {
            continue;
        }
        FiveCards permuted = c.hand;
        // next_permutation visits every distinct ordering only when it starts from sorted order;
        // repeated numbers make fewer than 120.
        std::sort(permuted.begin(), permuted.end());
        do {
            EXPECT_EQ(table::SortHand(permuted), c.sorted) << c.what;
        } while (std::next_permutation(permuted.begin(), permuted.end()));
        // Sorting an already sorted hand must return it unchanged.
        EXPECT_EQ(table::SortHand(c.sorted), c.sorted) << c.what;
    }
}

// SortKey runs opposite to rank for real cards: deuce 13, king 2, ace 1. A 0 gets 15.
TEST(HandSort, RanksAndKeys) {
    EXPECT_EQ(table::SortingRank(1), 14);
    EXPECT_EQ(table::SortingRank(14), 14);
    EXPECT_EQ(table::SortingRank(2), 2);
    EXPECT_EQ(table::SortingRank(52), 13);
    EXPECT_EQ(table::SortingRank(0), 0);
    EXPECT_EQ(table::SortingRank(66), 14);
    EXPECT_EQ(table::SortingRank(67), 15);
    EXPECT_EQ(table::SortKey(2), 13);
    EXPECT_EQ(table::SortKey(13), 2);
    EXPECT_EQ(table::SortKey(1), 1);
    EXPECT_EQ(table::SortKey(0), 15);
}

}  // namespace

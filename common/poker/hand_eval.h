// Five-card poker hands: card numbers, a comparable strength value and a describing text.
//
// Card numbers: 1-13 clubs, 14-26 diamonds, 27-39 hearts, 40-52 spades; within each suit the
// ace, 2 to 10, jack, queen, king. 0 means no card.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace poker {

inline constexpr int kDeckSize = 52;
inline constexpr int kHandSize = 5;

using Hand = std::array<int, kHandSize>;

constexpr bool IsCard(int card) {
    return card >= 1 && card <= kDeckSize;
}
// 1 = ace, 2..10, 11 = jack, 12 = queen, 13 = king.
constexpr int CardRank(int card) {
    return (card - 1) % 13 + 1;
}
// 0 clubs, 1 diamonds, 2 hearts, 3 spades.
constexpr int CardSuit(int card) {
    return (card - 1) / 13;
}
// The rank as poker orders it: 2..13, and 14 for the ace.
constexpr int PokerRank(int card) {
    return CardRank(card) == 1 ? 14 : CardRank(card);
}

enum class HandCategory : std::uint8_t {
    kHighCard = 0,
    kOnePair,
    kTwoPair,
    kThreeOfAKind,
    kStraight,
    kFlush,
    kFullHouse,
    kFourOfAKind,
    kStraightFlush,
};

// A hand's strength: a greater value beats a smaller one and equal values split the pot.
// Bits 20-23 hold the category, bits 16-19 down to 0-3 the ranks that break ties (2..14, ace
// high) in order of significance: the straight's top card (5 for the wheel A-2-3-4-5), the
// rank of the four, the three or the pairs, then the kickers from the highest down.
using HandValue = std::uint32_t;
inline constexpr HandValue kNoHand = 0;  // a card outside 1..52; every real hand is above it

// Duplicate cards are not checked (a dealt hand never has any).
HandValue EvaluateHand(const Hand& cards) noexcept;

HandCategory CategoryOf(HandValue value);
// The tie-breaking ranks in order of significance (2..14), zero where unused.
std::array<int, 5> RanksOf(HandValue value);

// Words for the winner line: "a full house, kings over sevens", "a pair of aces",
// "a straight, nine high", "a flush, king high", "ace high". Empty for kNoHand.
QString DescribeHand(HandValue value);
// The same words as a name of their own, capitalised and without the article: "Full house,
// kings over sevens", "Pair of aces", "Royal flush", "Ace high". Empty for kNoHand.
QString HandName(HandValue value);
// The category alone: "Two pair", "Straight flush", "High card".
QString CategoryName(HandCategory category);

// "Queen of hearts", "10 of clubs"; for a number outside 1..52, "no card".
QString CardName(int card);
// Rank and suit symbol: "Q♥", "10♣", "A♠"; "?" outside 1..52.
QString CardShort(int card);

}  // namespace poker

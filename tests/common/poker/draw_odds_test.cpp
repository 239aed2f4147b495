#include "common/poker/draw_odds.h"

#include "poker_cards.h"

#include <gtest/gtest.h>

#include <cmath>

namespace poker_test {
namespace {

using poker::HandCategory;
using poker::OddsOfDraw;

// Positions "x..x." -> the mask of the x's.
poker::DiscardMask Marks(const char* pattern) {
    poker::DiscardMask m = 0;
    for (int p = 0; p < 5; ++p) {
        if (pattern[p] == 'x') {
            m |= 1u << p;
        }
    }
    return m;
}

// Hand-computed chances: the outs over the unseen cards, or the textbook figures for a draw of
// several cards.
TEST(DrawOdds, MatchHandComputedCases) {
    const struct {
        const char* hand;
        const char* discard;
        HandCategory category;  // the outcome counted
        long hits;              // draws ending in it
        long draws;
    } cases[] = {
        // One card to an open-ended straight: four nines and four fours.
        {"5c 6d 7h 8s Kc", "....x", HandCategory::kStraight, 8, 47},
        // ... and to an inside straight: only the four sixes.
        {"5c 7d 8h 9s Kc", "....x", HandCategory::kStraight, 4, 47},
        // One card to a four-flush (nothing straight about it): nine hearts left.
        {"2h 7h 9h Kh 4c", "....x", HandCategory::kFlush, 9, 47},
        // One card to an open-ended straight flush: two cards make it, six a plain straight,
        // seven a plain flush.
        {"5h 6h 7h 8h Kc", "....x", HandCategory::kStraightFlush, 2, 47},
        {"5h 6h 7h 8h Kc", "....x", HandCategory::kStraight, 6, 47},
        {"5h 6h 7h 8h Kc", "....x", HandCategory::kFlush, 7, 47},
        // Two pair drawing one: four cards fill the full house.
        {"Kc Kd 5h 5s 9c", "....x", HandCategory::kFullHouse, 4, 47},
        // Trips drawing two, C(47,2) = 1081 draws: quads with the last king and any of the 46
        // others; a full house from a pair of fives or nines (3 + 3) or of the ten ranks not
        // held (10 x 6).
        {"Kc Kd Kh 5s 9c", "...xx", HandCategory::kFourOfAKind, 46, 1081},
        {"Kc Kd Kh 5s 9c", "...xx", HandCategory::kFullHouse, 66, 1081},
        // Standing pat: one draw, the hand itself.
        {"Kc Kd Kh 5s 9c", ".....", HandCategory::kThreeOfAKind, 1, 1},
    };
    for (const auto& c : cases) {
        const auto odds = OddsOfDraw(H(c.hand), Marks(c.discard));
        EXPECT_EQ(odds.draws, c.draws) << c.hand << " " << c.discard;
        EXPECT_EQ(odds.byCategory[static_cast<size_t>(c.category)], c.hits)
            << c.hand << " " << c.discard << " category " << static_cast<int>(c.category);
    }
}

// A pair drawing three: the textbook 28.7% to improve, and its parts.
TEST(DrawOdds, PairDrawingThreeImprovesTwentyEightPointSevenPercent) {
    const auto odds = OddsOfDraw(H("Qc Qd 2h 6s 9c"), Marks("..xxx"));
    EXPECT_EQ(odds.draws, 16215);
    EXPECT_NEAR(odds.ImproveChance(), 0.2871, 0.0001);
    // Two pair 2,592; trips 1,854; full house 165; four of a kind 45 (of 16,215).
    EXPECT_EQ(odds.byCategory[static_cast<size_t>(HandCategory::kTwoPair)], 2592);
    EXPECT_EQ(odds.byCategory[static_cast<size_t>(HandCategory::kThreeOfAKind)], 1854);
    EXPECT_EQ(odds.byCategory[static_cast<size_t>(HandCategory::kFullHouse)], 165);
    EXPECT_EQ(odds.byCategory[static_cast<size_t>(HandCategory::kFourOfAKind)], 45);
    EXPECT_EQ(odds.improved, 2592 + 1854 + 165 + 45);
    long all = 0;
    for (long n : odds.byCategory) {
        all += n;
    }
    EXPECT_EQ(all, odds.draws);
}

TEST(DrawOdds, ImprovingMeansAHigherCategoryThanNow) {
    // A four-flush that draws one: the flush (9 cards) and a pair of a kept rank (three cards
    // left of each of the four) both improve it.
    const auto odds = OddsOfDraw(H("2h 7h 9h Kh 4c"), Marks("....x"));
    EXPECT_EQ(odds.improved, 9 + 12);
    // A pair that throws a kicker away improves only to two pair (three cards of each of the two
    // kept kickers) or trips (the two other queens); a better kicker is no improvement.
    const auto pair = OddsOfDraw(H("Qc Qd 2h 6s 9c"), Marks("....x"));
    EXPECT_EQ(pair.improved, 6 + 2);
}

TEST(DrawOdds, HandsWithBadCardsHaveNoOdds) {
    EXPECT_EQ(OddsOfDraw({0, 2, 3, 4, 5}, 1).draws, 0);
    EXPECT_EQ(OddsOfDraw({1, 2, 3, 4, 53}, 1).draws, 0);
    EXPECT_EQ(OddsOfDraw({7, 7, 3, 4, 5}, 1).draws, 0);  // a card twice
    EXPECT_EQ(poker::FindBestDiscard({7, 7, 3, 4, 5}, 3).odds.draws, 0);
}

TEST(DrawOdds, ClassRanksRunFromTheWeakestToTheRoyalFlush) {
    EXPECT_EQ(poker::ClassRank(poker::EvaluateHand(H("7c 5d 4h 3s 2c"))), 1);
    EXPECT_EQ(poker::ClassRank(poker::EvaluateHand(H("Ts Js Qs Ks As"))), poker::kHandClasses);
    EXPECT_EQ(poker::ClassRank(poker::EvaluateHand(H("Ac 2d 3h 4s 5c"))),
              poker::ClassRank(poker::EvaluateHand(H("5d 4c 3s 2h Ad"))));
    EXPECT_EQ(poker::ClassRank(poker::kNoHand), 0);
    // The share of hands beaten counts hands, not classes: the four royal flushes are the only
    // hands a royal flush does not beat, and nothing is below 7-5-4-3-2.
    EXPECT_DOUBLE_EQ(poker::ShareBeaten(poker::EvaluateHand(H("Ts Js Qs Ks As"))),
                     double(poker::kAllHands - 4) / double(poker::kAllHands));
    EXPECT_EQ(poker::ShareBeaten(poker::EvaluateHand(H("7c 5d 4h 3s 2c"))), 0.0);
    // Every hand's value is one of the table's classes: the rank finds it exactly.
    EXPECT_LT(poker::ClassRank(poker::EvaluateHand(H("Kc Kd Kh Ks Qc"))),
              poker::ClassRank(poker::EvaluateHand(H("Ac Ad Ah As 2c"))));
}

// The best discard: the one whose hands beat the most hands on average.
TEST(BestDiscard, KeepsWhatAPlayerWouldKeep) {
    const struct {
        const char* hand;
        int maxCards;
        const char* best;
    } cases[] = {
        {"Qc Qd 2h 6s 9c", 3, "..xxx"},  // a pair: draw three
        {"Kc Kd 5h 5s 9c", 3, "....x"},  // two pair: draw one
        {"Kc Kd Kh 5s 9c", 3, "...xx"},  // trips: draw two
        {"9c Td Jh Qs Kc", 3, "....."},  // a straight stands pat
        {"Ac Ad Ah As Kc", 3, "....."},  // so do four aces with the best kicker
        {"Ac Ad Ah As 2c", 3, "....x"},  // ... but a low kicker is worth changing
        {"Qc Qd 2h 6s 9c", 2, "..xx."},  // at most two: keep the pair and the best kicker
    };
    for (const auto& c : cases) {
        EXPECT_EQ(poker::FindBestDiscard(H(c.hand), c.maxCards).discard, Marks(c.best))
            << c.hand << " at most " << c.maxCards;
    }
}

}  // namespace
}  // namespace poker_test

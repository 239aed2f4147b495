#include "common/poker/hand_eval.h"

#include "poker_cards.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace poker_test {
namespace {

using poker::CategoryOf;
using poker::DescribeHand;
using poker::EvaluateHand;
using poker::HandCategory;

TEST(DealerCardNumbers, SuitsAndRanksFollowTheTableNumbering) {
    EXPECT_EQ(C("Ac"), 1);
    EXPECT_EQ(C("Kc"), 13);
    EXPECT_EQ(C("Ad"), 14);
    EXPECT_EQ(C("Ah"), 27);
    EXPECT_EQ(C("Ks"), 52);
    EXPECT_EQ(poker::CardRank(27), 1);
    EXPECT_EQ(poker::PokerRank(27), 14);
    EXPECT_EQ(poker::CardSuit(40), 3);
}

// Each hand beats the one before it.
TEST(DealerHandEval, KnownOrderingFromWeakestToStrongest) {
    const char* const ladder[] = {
        "2c 3d 4h 5s 7c",  // seven high, the weakest hand
        "2c 3d 4h 6s 7c",  // last kicker decides
        "2c 3d 5h 6s 7c",  // fourth kicker
        "2c 4d 5h 6s 7c",  // third
        "3c 4d 5h 6s 8c",  // eight high
        "9c Jd Qh Ks Ac",  // ace high, no straight
        "2c 2d 3h 4s 5c",  // a pair of twos
        "2c 2d 3h 4s 6c",  // pair kickers
        "2c 2d 7h 8s 9c",
        "3c 3d 2h 4s 5c",  // a higher pair beats any kickers
        "Ac Ad 2h 3s 4c",
        "Ac Ad Kh Qs Jc",  // aces with the best kickers
        "2c 2d 3h 3s 4c",  // two pair: the weakest
        "2c 2d 3h 3s 5c",  // kicker
        "2c 2d 4h 4s 3c",  // lower pair
        "3c 3d 4h 4s 2c",
        "2c 2d 5h 5s 3c",  // higher top pair beats higher second pair
        "Ac Ad Kh Ks Qc",
        "2c 2d 2h 3s 4c",  // three of a kind
        "2c 2d 2h 3s 5c", "2c 2d 2h As Kc", "3c 3d 3h 2s 4c", "Ac Ad Ah Ks Qc",
        "Ac 2d 3h 4s 5c",  // the wheel: a straight, five high
        "2c 3d 4h 5s 6c",  // six high
        "9c Td Jh Qs Kc",
        "Tc Jd Qh Ks Ac",  // ace high straight
        "2c 3c 4c 5c 7c",  // the weakest flush
        "2d 3d 4d 6d 7d",  // a flush compares all five ranks
        "2h 3h 5h 6h 7h", "9s Js Qs Ks As",
        "2c 2d 2h 3s 3c",  // full house: threes of the lower rank
        "2c 2d 2h As Ac",
        "3c 3d 3h 2s 2c",  // the three decide before the pair
        "Ac Ad Ah Ks Kc",
        "2c 2d 2h 2s 3c",  // four of a kind with kicker
        "2c 2d 2h 2s Ac", "3c 3d 3h 3s 2c", "Ac Ad Ah As Kc",
        "Ac 2c 3c 4c 5c",  // steel wheel: straight flush, five high
        "2d 3d 4d 5d 6d", "9h Th Jh Qh Kh",
        "Ts Js Qs Ks As",  // royal flush
    };
    poker::HandValue previous = poker::kNoHand;
    const char* previousText = "nothing";
    for (const char* text : ladder) {
        const poker::HandValue v = EvaluateHand(H(text));
        EXPECT_GT(v, previous) << text << " should beat " << previousText;
        previous = v;
        previousText = text;
    }
}

TEST(DealerHandEval, EqualHandsSplitWhateverTheSuitsAndOrder) {
    const std::pair<const char*, const char*> ties[] = {
        {"Ac Kd Qh Js 9c", "9d Jc Ah Qs Kh"},  // high card, reordered
        {"5c 5d Kh 9s 2c", "5h 5s 2d 9c Kd"},  // pair
        {"Ac 2d 3h 4s 5c", "5d 4c 3s 2h Ad"},  // wheel
        {"2h 5h 9h Jh Kh", "Kd Jd 9d 5d 2d"},  // flush
        {"Qc Qd 8h 8s 3c", "8c 3d Qh Qs 8d"},  // two pair
    };
    for (const auto& [a, b] : ties) {
        EXPECT_EQ(EvaluateHand(H(a)), EvaluateHand(H(b))) << a << " vs " << b;
    }
}

TEST(DealerHandEval, NoWrapAroundStraights) {
    // Q K A 2 3 is ace high, not a straight.
    EXPECT_EQ(CategoryOf(EvaluateHand(H("Qc Kd Ah 2s 3c"))), HandCategory::kHighCard);
    EXPECT_EQ(CategoryOf(EvaluateHand(H("Jc Qd Kh As 2c"))), HandCategory::kHighCard);
}

TEST(DealerHandEval, CardsOutsideTheDeckGiveNoHand) {
    EXPECT_EQ(EvaluateHand({0, 1, 2, 3, 4}), poker::kNoHand);
    EXPECT_EQ(EvaluateHand({1, 2, 3, 4, 53}), poker::kNoHand);
    EXPECT_EQ(EvaluateHand({1, 2, 3, 4, -1}), poker::kNoHand);
    EXPECT_TRUE(DescribeHand(poker::kNoHand).isEmpty());
}

// Over every five-card hand: how many fall in each category, and how many different strengths
// each category has (the textbook figures, 7,462 classes in all).
TEST(DealerHandEval, AllHandsFallIntoTheKnownCategoriesAndClasses) {
    std::map<HandCategory, long> hands;
    std::map<HandCategory, std::set<poker::HandValue>> classes;
    for (int a = 1; a <= 52; ++a)
        for (int b = a + 1; b <= 52; ++b)
            for (int c = b + 1; c <= 52; ++c)
                for (int d = c + 1; d <= 52; ++d)
                    for (int e = d + 1; e <= 52; ++e) {
                        const auto v = EvaluateHand({a, b, c, d, e});
                        ++hands[CategoryOf(v)];
                        classes[CategoryOf(v)].insert(v);
                    }
    const struct {
        HandCategory category;
        long hands;
        std::size_t classes;
    } expected[] = {
        {HandCategory::kStraightFlush, 40, 10},   {HandCategory::kFourOfAKind, 624, 156},
        {HandCategory::kFullHouse, 3744, 156},    {HandCategory::kFlush, 5108, 1277},
        {HandCategory::kStraight, 10200, 10},     {HandCategory::kThreeOfAKind, 54912, 858},
        {HandCategory::kTwoPair, 123552, 858},    {HandCategory::kOnePair, 1098240, 2860},
        {HandCategory::kHighCard, 1302540, 1277},
    };
    std::size_t allClasses = 0;
    for (const auto& e : expected) {
        EXPECT_EQ(hands[e.category], e.hands) << static_cast<int>(e.category);
        EXPECT_EQ(classes[e.category].size(), e.classes) << static_cast<int>(e.category);
        allClasses += classes[e.category].size();
    }
    EXPECT_EQ(allClasses, 7462u);
}

TEST(DealerHandEval, DescribesHandsForTheWinnerLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ts Js Qs Ks As", "a royal flush"},
        {"9h Th Jh Qh Kh", "a straight flush, king high"},
        {"Ac 2c 3c 4c 5c", "a straight flush, five high"},
        {"7c 7d 7h 7s Kc", "four of a kind, sevens"},
        {"Kc Kd Kh 7s 7c", "a full house, kings over sevens"},
        {"6c 6d 6h As Ac", "a full house, sixes over aces"},
        {"2h 5h 9h Jh Kh", "a flush, king high"},
        {"5c 6d 7h 8s 9c", "a straight, nine high"},
        {"Ac 2d 3h 4s 5c", "a straight, five high"},
        {"Tc Jd Qh Ks Ac", "a straight, ace high"},
        {"Qc Qd Qh 2s 9c", "three of a kind, queens"},
        {"8c 8d Ah As 3c", "two pair, aces and eights"},
        {"Ac Ad 5h 9s Jc", "a pair of aces"},
        {"2c 2d 5h 9s Jc", "a pair of twos"},
        {"Tc Td 5h 9s Jc", "a pair of tens"},
        {"Ac 4d 7h 9s Jc", "ace high"},
        {"2c 3d 4h 5s 7c", "seven high"},
    };
    for (const auto& [hand, text] : cases) {
        EXPECT_EQ(DescribeHand(EvaluateHand(H(hand))), QString::fromLatin1(text)) << hand;
    }
}

}  // namespace
}  // namespace poker_test

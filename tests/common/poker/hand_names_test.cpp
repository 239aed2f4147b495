/*
 * Checks the names the hand evaluator gives: ten five-card hands, one of each kind, are evaluated
 * and named by HandName, and five single cards are named by CardName in words and by CardShort as
 * rank plus suit symbol. Each table row pairs an input with its exact expected text, and each hand
 * row is printed with any failure so the broken case is visible.
 */
#include "common/poker/hand_eval.h"

#include "poker_cards.h"

#include <gtest/gtest.h>

namespace poker_test {
namespace {

TEST(HandNames, NameEachKindOfHand) {
    // The straight flush and straight rows run ace to five, so the ace counts low there and each
    // is named "five high".
    const std::pair<const char*, const char*> cases[] = {
        {"Ts Js Qs Ks As", "Royal flush"},
        {"Ac 2c 3c 4c 5c", "Straight flush, five high"},
        {"7c 7d 7h 7s Kc", "Four of a kind, sevens"},
        {"Qc Qd Qh 4s 4c", "Full house, queens over fours"},
        {"2h 5h 9h Jh Kh", "Flush, king high"},
        {"Ac 2d 3h 4s 5c", "Straight, five high"},
        {"Qc Qd Qh 2s 9c", "Three of a kind, queens"},
        {"Kc Kd 5h 5s 9c", "Two pair, kings and fives"},
        {"Ac Ad 5h 9s Jc", "Pair of aces"},
        {"Ac 4d 7h 9s Jc", "Ace high"},
    };
    for (const auto& [hand, name] : cases) {
        EXPECT_EQ(poker::HandName(poker::EvaluateHand(H(hand))), QString::fromUtf8(name)) << hand;
    }
    // kNoHand is named with an empty string rather than a hand kind.
    EXPECT_TRUE(poker::HandName(poker::kNoHand).isEmpty());
}

TEST(HandNames, NameCardsInWordsAndShort) {
    const struct {
        const char* card;
        const char* name;
        const char* brief;
    } cases[] = {
        {"Ac", "Ace of clubs", "A\u2663"},    {"Td", "10 of diamonds", "10\u2666"},
        {"Qh", "Queen of hearts", "Q\u2665"}, {"2s", "2 of spades", "2\u2660"},
        {"Ks", "King of spades", "K\u2660"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(poker::CardName(C(c.card)), QString::fromUtf8(c.name));
        EXPECT_EQ(poker::CardShort(C(c.card)), QString::fromUtf8(c.brief));
    }
    // Besides parsed cards, raw values are passed, and the expected results are fallback texts,
    // not a rank and a suit.
    EXPECT_EQ(poker::CardName(0), QStringLiteral("no card"));
    EXPECT_EQ(poker::CardShort(53), QStringLiteral("?"));
}

}  // namespace
}  // namespace poker_test

/*
 * Exercises CheckDealer, which compares the user's own cards (dealt, discarded, redealt, or
 * folded) with a flat table of every seat's final five cards and returns a verdict: a list of
 * problem texts, a one-line Summary, a longer Message and the seat where the user's hand was
 * found. Table and Kim build the same three-player game each time, and each case alters one thing
 * and expects one exact problem sentence among the verdict's problems. The clean game must come
 * out as "checked" with seat 2 and no message.
 */
#include "player/aids/dealer_check.h"

#include "poker_cards.h"

#include <gtest/gtest.h>

namespace {

using aids::CheckDealer;
using aids::FinalHands;
using aids::UserCards;
using poker_test::C;
using poker_test::H;

// Three players; the user is player 2, dealt Kc Kd 5h 9s 2c, throws 9s and 2c and gets 5s Qh.
FinalHands Table(const char* p1, const char* p2, const char* p3) {
    // Zero-initialised; seat r+1's k-th card goes to index r*5+k, so player 3's last card sits at
    // index 14.
    FinalHands f{};
    const poker::Hand rows[] = {H(p1), H(p2), H(p3)};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 5; ++k) {
            f[static_cast<size_t>(r * 5 + k)] = rows[r][static_cast<size_t>(k)];
        }
    }
    return f;
}

// Kim keeps Kc Kd 5h and draws 5s Qh for the thrown 9s and 2c.
UserCards Kim() {
    UserCards u;
    u.dealt = H("Kc Kd 5h 9s 2c");
    u.discarded = {C("9s"), C("2c")};
    u.redealt = H("Kc Kd 5h 5s Qh");
    return u;
}

TEST(DealerCheck, CatchesEachKindOfTampering) {
    const struct {
        const char* what;
        UserCards user;
        FinalHands hands;
        const char* problem;  // "" for a clean game
    } cases[] = {
        {"a clean game", Kim(), Table("Ac 3d 4h 8s Jc", "Kc Kd 5h 5s Qh", "7d 7h Td Js 6c"), ""},
        {"a kept card changed in the redeal",
         [] {
             auto u = Kim();
             // Kd is swapped for Ks among the kept cards, and the table agrees with this altered
             // redeal, so only the redeal itself is at fault.
             u.redealt = H("Kc Ks 5h 5s Qh");
             return u;
         }(),
         Table("Ac 3d 4h 8s Jc", "Kc Ks 5h 5s Qh", "7d 7h Td Js 6c"),
         "the redeal changed your kept K\u2666 into K\u2660"},
        {"a kept card changed in the final hands", Kim(),
         Table("Ac 3d 4h 8s Jc", "Kc Kd 5h 5s Qs", "7d 7h Td Js 6c"),
         "player 2's final hand is K\u2663 K\u2666 5\u2665 5\u2660 Q\u2660, but your cards are "
         "K\u2663 K\u2666 5\u2665 5\u2660 Q\u2665"},
        {"a replacement in the final hands that differs from the redeal", Kim(),
         Table("Ac 3d 4h 8s Jc", "Kc Kd 5h Ah Qh", "7d 7h Td Js 6c"),
         "player 2's final hand is K\u2663 K\u2666 5\u2665 A\u2665 Q\u2665, but your cards are "
         "K\u2663 K\u2666 5\u2665 5\u2660 Q\u2665"},
        {"a card twice", Kim(), Table("Ac 3d 4h 8s Jc", "Kc Kd 5h 5s Qh", "7d 7h Td Js Ac"),
         "A\u2663 appears in the hands of players 1 and 3"},
        {"a discarded card back in play", Kim(),
         Table("Ac 3d 4h 8s 9s", "Kc Kd 5h 5s Qh", "7d 7h Td Js 6c"),
         "your discarded 9\u2660 is in player 1's hand"},
        {"a number outside the deck", Kim(),
         [] {
             auto f = Table("Ac 3d 4h 8s Jc", "Kc Kd 5h 5s Qh", "7d 7h Td Js 6c");
             // 67 falls outside the card numbers, and index 14 is player 3's fifth card.
             f[14] = 67;
             return f;
         }(),
         "player 3's hand holds 67, which is no card"},
        {"a replacement that the user already held",
         [] {
             auto u = Kim();
             // The replacement 2c is the card Kim threw, so it was already in her dealt hand.
             u.redealt = H("Kc Kd 5h 2c Qh");
             return u;
         }(),
         Table("Ac 3d 4h 8s Jc", "Kc Kd 5h 2c Qh", "7d 7h Td Js 6c"),
         "the redeal replaced your 9\u2660 with 2\u2663, a card you were already dealt"},
        {"the user's hand missing", Kim(),
         Table("Ac 3d 4h 8s Jc", "2d 3c 4d 5d 6h", "7d 7h Td Js 6c"),
         "your cards K\u2663 K\u2666 5\u2665 5\u2660 Q\u2665 are not among the final hands"},
    };
    for (const auto& c : cases) {
        const auto v = CheckDealer(c.user, c.hands);
        // An empty problem string marks the clean game.
        if (*c.problem == '\0') {
            EXPECT_TRUE(v.ok()) << c.what << ": " << v.Summary().toStdString();
            EXPECT_EQ(v.Summary(), QStringLiteral("checked"));
            EXPECT_EQ(v.userSeat, 2);
            EXPECT_TRUE(v.Message().isEmpty());
        } else {
            // contains rather than equality: one tampering can raise several problems, and only
            // the expected one is checked.
            EXPECT_TRUE(v.problems.contains(QString::fromUtf8(c.problem)))
                << c.what << ": " << v.Summary().toStdString();
            EXPECT_TRUE(v.Summary().startsWith(QLatin1String("failed: "))) << c.what;
            EXPECT_TRUE(v.Message().startsWith(
                QStringLiteral("The dealer's final hands do not match what you were dealt: ")))
                << c.what;
        }
    }
}

TEST(DealerCheck, FoldedPlayersAndOnlookersAreCheckedForWhatTheyCanSee) {
    // Folded: the user's row is empty, which is right; the others are still checked.
    UserCards folded = Kim();
    // A folded user has no redeal and no discards, so only the other seats can be checked against
    // each other.
    folded.redealt.reset();
    folded.discarded.clear();
    folded.folded = true;
    // Player 2's row repeats player 1's five cards, giving one duplicate problem per card.
    EXPECT_TRUE(CheckDealer(folded, Table("Ac 3d 4h 8s Jc", "Ac 3d 4h 8s Jc", "7d 7h Td Js 6c"))
                    .problems.size() >= 5);  // five cards twice
    FinalHands withEmpty = Table("Ac 3d 4h 8s Jc", "Kc Kd 5h 5s Qh", "7d 7h Td Js 6c");
    // Indices 5 to 9 are player 2's row; all zeros there means an empty seat, which is expected
    // for a folder.
    for (int k = 5; k < 10; ++k) {
        withEmpty[static_cast<size_t>(k)] = 0;
    }
    EXPECT_TRUE(CheckDealer(folded, withEmpty).ok());
    // An onlooker: only the final hands themselves.
    EXPECT_TRUE(CheckDealer({}, withEmpty).ok());
    // A single zero inside player 1's otherwise full row is a hole, unlike the wholly empty row of
    // seat 2.
    withEmpty[3] = 0;  // a hand with a hole in it
    EXPECT_EQ(CheckDealer({}, withEmpty).Summary(),
              QStringLiteral("failed: player 1's hand lacks a card"));
}

}  // namespace

/*
 * Tests CheckFairDeck, which judges from one player's Sighting whether the revealed secret and
 * order match the dealer's commitment, whether the seeds went into the mix, and whether the cards
 * shown agree with the mixed deck. HonestGame builds one consistent three-seat game. Each case
 * changes a copy of its Sighting and compares the verdict's Summary, which joins every fault found
 * with "; ".
 */
#include "common/fairdeck/fair_check.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using fairdeck::Deck;
using fairdeck::FairVerdict;
using fairdeck::Sighting;

// An honest three-seat game seen by the player in seat 2: seat 1 stands pat, the user discards
// places 1 and 3, seat 3 folds.
struct HonestGame {
    // A 32-byte secret, the user's 16-byte seed in mine, another player's seed in theirs, and the
    // deck they mix into.
    QByteArray secret = QByteArray(32, char(0x5a));
    Deck order{};
    QByteArray mine = QByteArray(16, char(0x01));
    QByteArray theirs = QByteArray(16, char(0x7f));
    Deck deck{};

    // `swapped`: after committing, the dealer swaps the two cards of its order that the mix
    // brings to the first places of Ann and Kim.
    explicit HonestGame(bool swapped = false) {
        // The order is 1..52 with the first 20 cards reversed: still a permutation, but not the
        // ascending one.
        std::iota(order.begin(), order.end(), 1);
        std::reverse(order.begin(), order.begin() + 20);
        // The commitment is taken before any swap, so the swapped game reveals an order other than
        // the one it committed to.
        commitment = fairdeck::Commitment(secret, order);
        deck = fairdeck::MixedDeck(order, secret, {mine, theirs});
        if (swapped) {
            // Finds the cards that land at deck places 0 and 1, swaps them in the order, then
            // mixes again. The commitment is left unchanged.
            std::swap(*std::find(order.begin(), order.end(), deck[0]),
                      *std::find(order.begin(), order.end(), deck[1]));
            deck = fairdeck::MixedDeck(order, secret, {mine, theirs});
        }
    }
    QByteArray commitment;
    int At(int position) const { return deck[static_cast<size_t>(position)]; }
    // Each seat's five cards sit at the places DealPosition gives for a three-seat table.
    poker::Hand Dealt(int seat) const {
        poker::Hand h{};
        for (int k = 0; k < 5; ++k) {
            h[static_cast<size_t>(k)] = At(fairdeck::DealPosition(seat, k, 3));
        }
        return h;
    }
    Sighting Seen() const {
        Sighting s;
        s.commitment = commitment;
        s.revealSeen = true;
        s.secret = secret;
        s.order = order;
        // The seeds are listed in the opposite order to the mix, so the check must not depend on
        // list order.
        s.seeds = QList<QByteArray>{theirs, mine};
        s.seats = 3;
        s.names = {QStringLiteral("Ann"), QStringLiteral("Kim"), QStringLiteral("Lee")};
        // The user sits in seat 1, listed as Kim.
        s.dealt = Dealt(1);
        poker::Hand redealt = *s.dealt;
        // Places 0 and 2 are replaced by the first and second cards of seat 1's replacement block.
        redealt[0] = At(fairdeck::ReplacementPosition(1, 0, 3));
        redealt[2] = At(fairdeck::ReplacementPosition(1, 1, 3));
        s.redealt = redealt;
        const poker::Hand ann = Dealt(0);
        std::copy(ann.begin(), ann.end(), s.finals.begin());
        // Ann's final hand fills places 0-4 of finals and Kim's fills places 5-9.
        std::copy(redealt.begin(), redealt.end(), s.finals.begin() + 5);
        s.mySeed = mine;
        return s;
    }
};

TEST(FairCheck, AnHonestGameIsVerifiedAndEachCheatIsNamed) {
    // One honest game. Each case starts from a fresh Seen() copy.
    const HonestGame g;
    const struct {
        const char* what;
        std::function<void(Sighting&)> change;
        const char* summary;
    } cases[] = {
        {"honest", [](Sighting&) {}, "Fair deck: verified"},
        {"the order changed after the commitment, dealt and revealed as changed",
         [&](Sighting& s) { s = HonestGame(true).Seen(); },
         "Fair deck: failed: the revealed deck is not the one the dealer committed to"},
        {"the order changed after the commitment, the committed one revealed",
         [&](Sighting& s) {
             // Takes the swapped game's cards but keeps the honest secret and order, so the reveal
             // matches the commitment while the cards do not.
             const Sighting cheat = HonestGame(true).Seen();
             s.dealt = cheat.dealt;
             s.redealt = cheat.redealt;
             s.finals = cheat.finals;
         },
         // Kim's swapped card was discarded: only the deal shows it.
         "Fair deck: failed: your dealt cards are not the ones the deck gives; the final hand of "
         "Ann is not the one the deck gives"},
        {"the user's seed dropped from the mix and the list",
         [&](Sighting& s) { s.seeds = QList<QByteArray>{g.theirs}; },
         "Fair deck: failed: your seed was left out of the mix; your dealt cards are not the ones "
         "the deck gives; the final hand of Ann is not the one the deck gives; the final hand of "
         "Kim is not the one the deck gives"},
        {"another seed listed but left out of the mix",
         [&](Sighting& s) {
             // The user's seed is listed and the other seed is replaced, so the list names a seed
             // that never went into the mix.
             s.seeds = QList<QByteArray>{g.mine, QByteArray(16, char(0x22))};
         },
         "Fair deck: failed: your dealt cards are not the ones the deck gives; the final hand of "
         "Ann is not the one the deck gives; the final hand of Kim is not the one the deck gives"},
        {"a final hand with a card from outside its places",
         [&](Sighting& s) { s.finals[3] = g.At(51); },
         "Fair deck: failed: the final hand of Ann is not the one the deck gives"},
        {"replacements from another seat's block",
         [&](Sighting& s) {
             (*s.redealt)[0] = g.At(fairdeck::ReplacementPosition(0, 0, 3));
             // Kim's final hand carries the same wrong card, so the new-cards fault and Kim's
             // final-hand fault come together.
             s.finals[5] = (*s.redealt)[0];
         },
         "Fair deck: failed: your new cards are not the ones the deck gives; the final hand of "
         "Kim is not the one the deck gives"},
        {"replacements out of order",
         [&](Sighting& s) { std::swap((*s.redealt)[0], (*s.redealt)[2]); },
         "Fair deck: failed: your new cards are not the ones the deck gives"},
        {"a reused secret",
         [&](Sighting& s) {
             // The current secret also appears among the secrets of earlier games.
             s.earlierSecrets = {QByteArray(32, 'x'), g.secret};
         },
         "Fair deck: failed: the dealer used the same secret in an earlier game"},
        {"cards for an empty seat", [&](Sighting& s) { s.finals[27] = g.At(50); },
         "Fair deck: failed: cards are shown for seat 6, which nobody holds"},
        {"more seeds than players",
         [&](Sighting& s) {
             // One seat against two listed seeds. Clearing every card leaves the seed count as the
             // only fault.
             s.seats = 1;
             s.finals = {};
             s.dealt.reset();
             s.redealt.reset();
         },
         "Fair deck: failed: the reveal lists more seeds than there are players"},
        {"an order that is no deck",
         [&](Sighting& s) {
             Deck d = g.order;
             // A duplicated card means the order is not a permutation.
             d[0] = d[1];
             s.order = d;
         },
         "Fair deck: failed: the revealed order is not a deck of 52 different cards"},
        {"a reveal line missing", [&](Sighting& s) { s.order.reset(); },
         "Fair deck: failed: the dealer's reveal is incomplete or cannot be read"},
        {"not revealed yet",
         [&](Sighting& s) {
             // Only the commitment is kept: the dealer has committed, but no reveal has been seen.
             const QByteArray commitment = s.commitment;
             s = Sighting{};
             s.commitment = commitment;
         },
         "Fair deck: not revealed yet"},
        {"no commitment: nothing to say", [&](Sighting& s) { s = Sighting{}; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sighting s = g.Seen();
        c.change(s);
        const FairVerdict v = fairdeck::CheckFairDeck(s);
        // Only the summary text is compared, so wording and the order of faults are part of what
        // this pins.
        EXPECT_EQ(v.Summary().toStdString(), c.summary);
    }
}

TEST(FairCheck, SaysWhoseRandomnessWentIntoTheDeck) {
    HonestGame g;
    Sighting s = g.Seen();
    s.mySeed.clear();  // an onlooker, or a program that sent none
    EXPECT_EQ(fairdeck::CheckFairDeck(s).Summary().toStdString(),
              "Fair deck: verified, without your seed");

    // Nobody seeded: the committed order is still mixed, with the secret alone.
    g.deck = fairdeck::MixedDeck(g.order, g.secret, {});
    s = g.Seen();
    s.seeds = QList<QByteArray>{};
    s.mySeed.clear();
    const FairVerdict v = fairdeck::CheckFairDeck(s);
    EXPECT_EQ(v.state, FairVerdict::State::kVerified);
    EXPECT_FALSE(v.seeded);
    EXPECT_EQ(v.Summary().toStdString(), "Fair deck: committed, not player-seeded");
}

}  // namespace

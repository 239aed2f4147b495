/*
 * Checks the dealer's protocol helpers and its shuffle: the banner text, the two-digit card codes
 * in DEAL, REDEAL and HANDS lines, which names the table accepts, the winner announcement, and how
 * ShuffledDeck turns a RandomSource into a permutation of cards 1 to 52. Parsing is tried against
 * one kind of malformed input at a time. The shuffle is tried with seeded, system and stacked
 * sources, and one seeded deck is pinned so that any change to the draw order shows up.
 */
#include "common/dealercore/protocol.h"
#include "common/dealercore/random_source.h"
#include "common/fairdeck/uniform_draw.h"

#include "dealer_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace dealer_test {
namespace {

using dealercore::ParseCardCodes;

TEST(DealerBanner, IsThirtyCharactersWithANoBreakSpace) {
    const QString banner = dealercore::BannerText();
    EXPECT_EQ(banner.size(), 30);
    // Index 3 is the character right after the three asterisks. Comparing the UTF-8 bytes as well
    // pins how the no-break space is encoded on the wire.
    EXPECT_EQ(banner[3], QChar(0x00A0));
    EXPECT_EQ(banner.toUtf8(), QByteArray("***\xC2\xA0Tollivane Poker Dealer ***"));
    // An ordinary blank in its place is a different text.
    EXPECT_FALSE(banner.contains(QStringLiteral("*** Tollivane")));
}

TEST(DealerCardCodes, TwoZeroPaddedDigitsPerCard) {
    // Writing does no range check: 0 becomes "00", the same code an empty seat gets in the HANDS
    // line, and 52 becomes "52".
    EXPECT_EQ(dealercore::CardCodes(Hand{12, 5, 33, 40, 7}), QStringLiteral("1205334007"));
    EXPECT_EQ(dealercore::CardCodes(Hand{0, 52, 0, 1, 0}), QStringLiteral("0052000100"));
    EXPECT_EQ(dealercore::DealText(Hand{12, 25, 33, 40, 7}), QStringLiteral("DEAL1225334007"));
    EXPECT_EQ(dealercore::RedealText(Hand{12, 25, 33, 40, 7}), QStringLiteral("REDEAL1225334007"));
}

TEST(DealerCardCodes, ReadsExactlyTenDigits) {
    // Digit pairs are read without checking that they name a card, so "99" parses to 99. The robot
    // test below shows that a deal containing 99 is refused further up.
    EXPECT_EQ(ParseCardCodes(u"0005000007"), (Hand{0, 5, 0, 0, 7}));
    EXPECT_EQ(ParseCardCodes(u"9999999999"), (Hand{99, 99, 99, 99, 99}));
    // Each string fails for one reason: it is empty, nine or eleven characters long, has a blank,
    // a letter or a sign, or holds ten Unicode digits that are not ASCII 0-9.
    for (const char16_t* bad :
         {u"", u"000500000", u"00050000070", u"00050000 7", u"0005x00007", u"-005000007",
          u"\u0660\u0661\u0662\u0663\u0664"
          u"\u0665\u0666\u0667\u0668\u0669"}) {
        EXPECT_FALSE(ParseCardCodes(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    }
}

TEST(DealerHandsLine, SixtyDigitsWithZerosForEmptySeats) {
    // Value-initialised hands are all zeros, so seats 1, 3, 4 and 5 count as empty and each adds
    // ten zeros.
    std::array<Hand, dealercore::kMaxSeats> hands{};
    hands[0] = {1, 2, 3, 4, 5};
    hands[2] = {48, 49, 50, 51, 52};
    const QString line = dealercore::HandsLine(hands);
    // Six seats of ten digits give 60 digits, so kMaxSeats is six here; they follow the
    // six-character "HANDS " prefix.
    EXPECT_EQ(line, QStringLiteral("HANDS 0102030405") + QString(10, u'0') +
                        QStringLiteral("4849505152") + QString(30, u'0'));
    EXPECT_EQ(line.size(), 6 + 60);
}

TEST(DealerNames, ThoseThePlayersProgramWouldMisreadDoNotFit) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"Kim", true},
        {u"Player1", true},
        {u"dealer", true},
        {u"Dealer", true},
        {u"", false},
        {u"  ", false},
        {u"DEALER", false},
        {u"REDEAL", false},
        {u"HANDSOME", false},
        {u"Kim - Lee", false},
        {u"***\u00A0Tollivane Poker Dealer ***", false},
    };
    for (const auto& [name, fits] : cases) {
        // Upper-case DEALER and REDEAL, HANDSOME (it begins with HANDS), the " - " roster
        // separator and the banner itself are refused. Mixed-case "Dealer" fits, so the protocol
        // words are matched with case.
        EXPECT_EQ(dealercore::NameFitsTable(QString::fromUtf16(name)), fits)
            << QString::fromUtf16(name).toStdString();
    }
}

TEST(DealerWinnerLine, NamesWinnersAndSplitPots) {
    // An empty player list gives the fold line. When hands tie, every tied name is listed, joined
    // by commas and a final "and". Sam's straight is written high to low, so ranking goes by card
    // value, not by place in the hand.
    const struct {
        std::vector<dealercore::ShowdownHand> players;
        const char* line;
    } cases[] = {
        {{}, "Everyone folded, so nobody wins this hand."},
        {{{"Kim", H("Kc Kd Kh 7s 7c")}, {"Lee", H("Ac Ad Ah 2s 3c")}},
         "Kim wins with a full house, kings over sevens"},
        // Same pair: the kicker decides, no split.
        {{{"Kim", H("Ac Ad 9h 5s 3c")}, {"Lee", H("Ah As Th 5d 3d")}},
         "Lee wins with a pair of aces"},
        {{{"Kim", H("2h 5h 9h Jh Kh")}, {"Lee", H("2d 5d 9d Jd Kd")}, {"Sam", H("Ac Ad 2h 3s 4c")}},
         "Kim and Lee split the pot with a flush, king high"},
        {{{"Kim", H("5c 6d 7h 8s 9c")},
          {"Lee", H("5d 6c 7s 8h 9d")},
          {"Sam", H("9h 8c 7d 6s 5h")},
          {"Ann", H("Ac Ad 2h 3s 4c")}},
         "Kim, Lee and Sam split the pot with a straight, nine high"},
        {{{"Ann", H("Ac 4d 7h 9s Jc")}}, "Ann wins with ace high"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dealercore::WinnerLine(c.players), QString::fromLatin1(c.line));
    }
}

TEST(DealerShuffle, SeededDecksArePermutationsAndRepeat) {
    // Two sources built from seed 42 give the same deck and seed 43 gives a different one, so the
    // deck depends on nothing but the source.
    const auto a = dealercore::ShuffledDeck(dealercore::SeededRandomSource(42));
    const auto b = dealercore::ShuffledDeck(dealercore::SeededRandomSource(42));
    const auto c = dealercore::ShuffledDeck(dealercore::SeededRandomSource(43));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // A set of 52 cards whose smallest is 1 and largest is 52 shows the deck is a permutation of
    // 1..52, with no duplicate and no card 0.
    std::set<int> cards(a.begin(), a.end());
    EXPECT_EQ(cards.size(), 52u);
    EXPECT_EQ(*cards.begin(), 1);
    EXPECT_EQ(*cards.rbegin(), 52);
    // A fixed seed deals the same game on every build: a change here changes every replay.
    EXPECT_EQ(std::vector<int>(a.begin(), a.begin() + 10),
              (std::vector<int>{8, 26, 32, 28, 24, 27, 21, 16, 36, 17}));
}

TEST(DealerShuffle, SystemSourceGivesPermutations) {
    const auto source = dealercore::SystemRandomSource();
    // The same source object deals both decks, and the test expects it to advance between them
    // rather than repeat.
    const auto a = dealercore::ShuffledDeck(source);
    const auto b = dealercore::ShuffledDeck(source);
    EXPECT_EQ(std::set<int>(a.begin(), a.end()).size(), 52u);
    EXPECT_NE(a, b);  // equal by chance once in 52! tries
}

TEST(DealerShuffle, UniformBelowStaysInRangeAndSkipsTheBiasedLowWords) {
    // 2^32 % 52 == 48: words below 48 are drawn again, so the sequence 5, 47, 60 gives 60 % 52.
    std::vector<std::uint32_t> words = {5, 47, 60};
    std::size_t i = 0;
    // The lambda captures words and i by reference, so after the draw i tells how many words
    // rejection sampling read.
    dealercore::RandomSource scripted = [&] { return words[i++]; };
    EXPECT_EQ(fairdeck::UniformBelow(52, scripted), 8u);
    // Exactly three words were read: the two rejected ones and the accepted 60. The draw stops at
    // the first word it accepts.
    EXPECT_EQ(i, 3u);
    const auto seeded = dealercore::SeededRandomSource(1);
    // Bound 1 can only give 0. Each bound is drawn 200 times, and every result must lie in
    // 0..bound-1.
    for (std::uint32_t bound : {1u, 2u, 3u, 52u, 1000u}) {
        for (int k = 0; k < 200; ++k) {
            EXPECT_LT(fairdeck::UniformBelow(bound, seeded), bound);
        }
    }
}

TEST(DealerShuffle, StackedSourceDealsTheWantedDeck) {
    const std::vector<int> top = {52, 1, 27, 14, 40, 3};
    const auto deck = dealercore::ShuffledDeck(StackedSource(top));
    EXPECT_TRUE(std::equal(top.begin(), top.end(), deck.begin()));
    // The test expects the seventh card to be 2, the smallest card the stacked top leaves out.
    EXPECT_EQ(deck[6], 2);
    EXPECT_EQ(std::set<int>(deck.begin(), deck.end()).size(), 52u);
}

}  // namespace
}  // namespace dealer_test

/*
 * Tests the fair-deck building blocks: the commitment hash over a secret and an order, the mix key
 * made from the secret and the player seeds, the mixed deck, the places each seat is dealt and
 * draws replacements from, and the text lines that carry commitment, seeds, secret and order.
 * Fixed vectors pin the byte-level results. The line tests check that each line reads back as
 * written, that malformed lines are refused, and that no line can be taken for one of the dealer's
 * game lines.
 */
#include "common/fairdeck/fair_deck.h"

#include "player/game/dealer_messages.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using fairdeck::Deck;

// The bytes from, from + 1, ..., to - 1.
QByteArray Range(int from, int to) {
    QByteArray out;
    for (int b = from; b < to; ++b) {
        // The cast to char keeps the bit pattern of values above 127.
        out += static_cast<char>(b);
    }
    return out;
}

Deck Ascending() {
    Deck d{};
    std::iota(d.begin(), d.end(), 1);
    return d;
}

Deck FromDigits(const char* digits) {
    // Prefixes kOrderTag and parses the digits. The dereference relies on the digits being a valid
    // order.
    return *fairdeck::ReadOrder(QLatin1String(fairdeck::kOrderTag) + QLatin1String(digits));
}

const QByteArray kSecret = Range(0, 32);               // 00 01 ... 1f
const QByteArray kSeedA = Range(0xa0, 0xb0);           // a0 a1 ... af
const QByteArray kSeedB = QByteArray(16, char(0x11));  // 11 11 ... 11

// Worked out independently from the documented steps (Python's hashlib and hmac).
TEST(FairDeckVectors, CommitmentMixKeyAndDeckAreTheDocumentedOnes) {
    EXPECT_EQ(fairdeck::Commitment(kSecret, Ascending()).toHex(),
              "88eb02286ad6bbecd4f412fcfc8fe661f30f17aa8049ae22aeda5112877e7361");
    Deck descending{};
    // iota over reverse iterators fills the deck from 52 down to 1.
    std::iota(descending.rbegin(), descending.rend(), 1);
    EXPECT_EQ(fairdeck::Commitment(kSecret, descending).toHex(),
              "96ed5dc98ae67ea2bcc5f936275775a3cce2f1a2de35636af8a30815a6446824");

    // The seeds are mixed in ascending order, whatever order they came in.
    const QByteArray key = "aa6bb8068961a8bcf9882f5972d8838ed58b15dbe39971fb26f275cdb372b651";
    EXPECT_EQ(fairdeck::MixKey(kSecret, {kSeedA, kSeedB}).toHex(), key);
    EXPECT_EQ(fairdeck::MixKey(kSecret, {kSeedB, kSeedA}).toHex(), key);

    // 104 digits, one two-digit code for each of the 52 cards.
    EXPECT_EQ(fairdeck::MixedDeck(Ascending(), kSecret, {kSeedA, kSeedB}),
              FromDigits("321552514704070630121327453620113833140818024448431621261949400935174122"
                         "31292346254224340528503910033701"));
    // Even with no seeds, the secret alone mixes the ascending order.
    EXPECT_EQ(fairdeck::MixedDeck(Ascending(), kSecret, {}),
              FromDigits("023246200643412526103117423328472319074005370803441551042209245214363029"
                         "48164939502713381134453521011812"));
}

TEST(FairDeckDealing, EverySeatHasItsPlacesAndAReplacementBlockWithinTheDeck) {
    // The block is (52 - 5n) / n rounded down: for n = 3 that is 37 / 3 = 12, and for n = 6 it is
    // 22 / 6 = 3.
    const int blocks[] = {47, 21, 12, 8, 5, 3};
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(fairdeck::ReplacementBlock(n), blocks[n - 1]);
        std::vector<int> used(fairdeck::kCards, 0);
        for (int s = 0; s < n; ++s) {
            for (int k = 0; k < 5; ++k) {
                // at() throws for any position outside 0..51, so a place off the deck fails the
                // test.
                ++used.at(static_cast<size_t>(fairdeck::DealPosition(s, k, n)));
            }
            for (int i = 0; i < fairdeck::ReplacementBlock(n); ++i) {
                ++used.at(static_cast<size_t>(fairdeck::ReplacementPosition(s, i, n)));
            }
        }
        // No position is given twice, and every seat can draw at least three cards.
        EXPECT_EQ(*std::max_element(used.begin(), used.end()), 1);
        EXPECT_GE(fairdeck::ReplacementBlock(n), 3);
    }
    // Deal k for seat s is at k*n + s: 2*3 + 1 = 7.
    EXPECT_EQ(fairdeck::DealPosition(1, 2, 3), 7);          // round the table
    // 15 dealt cards plus seat 0's 12-card block put seat 1's block at 27.
    EXPECT_EQ(fairdeck::ReplacementPosition(1, 0, 3), 27);  // after the deal and seat 0's block
}

TEST(FairDeckLines, WriteAndReadBack) {
    const QByteArray commitment = fairdeck::Commitment(kSecret, Ascending());
    // The reader finds the line after a "Dealer: " prefix.
    EXPECT_EQ(
        fairdeck::ReadCommitment(QStringLiteral("Dealer: ") + fairdeck::CommitmentLine(commitment)),
        commitment);
    EXPECT_EQ(fairdeck::ReadSeed(QStringLiteral("ESP from Kim: ") + fairdeck::SeedLine(kSeedA)),
              kSeedA);
    EXPECT_EQ(fairdeck::ReadSecret(fairdeck::SecretLine(kSecret)), kSecret);
    EXPECT_EQ(fairdeck::ReadOrder(fairdeck::OrderLine(Ascending())), Ascending());
    // The seeds are written in ascending order, so 11... comes before a0... whatever order they
    // were given in.
    EXPECT_EQ(fairdeck::SeedsLine({kSeedA, kSeedB}),
              QStringLiteral("Fair deck seeds: 11111111111111111111111111111111 "
                             "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
    EXPECT_EQ(fairdeck::ReadSeeds(fairdeck::SeedsLine({kSeedA, kSeedB})),
              (QList<QByteArray>{kSeedB, kSeedA}));
    // "none" reads as an empty list, which is not the same as a failed read.
    EXPECT_EQ(fairdeck::ReadSeeds(QStringLiteral("Dealer: Fair deck seeds: none")),
              QList<QByteArray>{});

    const char* bad[] = {
        "Fair deck seed: a0a1",                                // too short
        "Fair deck seed: a0a1a2a3a4a5a6a7a8a9aaabacadaeafff",  // too long
        "Fair deck seed: g0a1a2a3a4a5a6a7a8a9aaabacadaeaf",    // not hex
        "fair deck seed: a0a1a2a3a4a5a6a7a8a9aaabacadaeaf",    // the tag is case-sensitive
        "Fair deck seeds: a0a1 zz",
        "Fair deck seeds: ",
        "Fair deck order: 0102",
    };
    // Each bad line must be refused by all three readers.
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        const QString l = QString::fromLatin1(line);
        EXPECT_FALSE(fairdeck::ReadSeed(l));
        EXPECT_FALSE(fairdeck::ReadSeeds(l));
        EXPECT_FALSE(fairdeck::ReadOrder(l));
    }
}

// The player program must never take a fair-deck line for one of the dealer's game lines.
TEST(FairDeckLines, NoRecogniserOfTheDealersLinesTakesThem) {
    // In hex every byte reads "99", so the secret line is all digits, like a run of card codes.
    QByteArray allNines(32, char(0x99));
    Deck order = Ascending();
    const QString host = QStringLiteral("Dealer");
    const QString marker = game::BuildDealerMarker();
    const QString texts[] = {
        fairdeck::CommitmentLine(fairdeck::Commitment(kSecret, order)),
        fairdeck::SeedLine(kSeedA),
        fairdeck::SecretLine(allNines),
        fairdeck::OrderLine(order),
        fairdeck::SeedsLine({kSeedA, kSeedB}),
        fairdeck::SeedsLine({}),
    };
    for (const QString& text : texts) {
        // As the dealer says it, as the dealer's ESP, and as the user's own ESP to the dealer.
        for (const QString& line :
             {host + QStringLiteral(": ") + text, QStringLiteral("ESP from Dealer: ") + text,
              QStringLiteral("ESP to Dealer: ") + text}) {
            SCOPED_TRACE(line.toStdString());
            EXPECT_FALSE(game::IsBannerLine(line, marker));
            EXPECT_FALSE(game::IsRosterLine(line, host));
            EXPECT_FALSE(game::IsDealLine(line, host));
            EXPECT_FALSE(game::IsRedealLine(line, host));
            EXPECT_FALSE(game::IsFinalHandsLine(line, host));
            // The text itself must not contain any word the recognisers look for.
            for (const char* word : {"DEAL", "HANDS", " - ", "Player"}) {
                EXPECT_FALSE(text.contains(QLatin1String(word))) << word;
            }
        }
    }
}

TEST(FairDeckRandom, SystemBytesAreFreshEachTime) {
    const QByteArray a = fairdeck::SystemRandomBytes(16), b = fairdeck::SystemRandomBytes(16);
    EXPECT_EQ(a.size(), 16);
    // Two 16-byte draws from the system source are expected to differ.
    EXPECT_NE(a, b);
}

}  // namespace

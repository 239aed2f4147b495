// The fair deck: before registration closes the dealer commits to a deck order and a secret;
// every player may add a seed of its own; the deck dealt is the committed order shuffled again
// by a generator that the secret and all seeds decide; after the final hands the dealer reveals
// the secret, the order and the seeds, so that every player can redo each step. The protocol,
// byte by byte, is in docs/fair-deck.md.
//
// None of the lines here holds "DEAL", "HANDS", "Player" or " - ": the player program's
// recognisers of the dealer's lines never take them for a deal, a roster line or the hands.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace fairdeck {

inline constexpr int kCards = 52;
inline constexpr int kSecretBytes = 32;  // 256 bits
inline constexpr int kSeedBytes = 16;    // 128 bits
inline constexpr int kHashBytes = 32;    // SHA-256

// Card numbers 1-52 in the order the deck is taken from the top.
using Deck = std::array<int, kCards>;

// True when the order holds each of the cards 1-52 once.
bool IsFullDeck(const Deck& order);

// SHA-256 over the 32 bytes of the secret followed by the 52 card numbers, one byte each.
QByteArray Commitment(const QByteArray& secret, const Deck& order);

// HMAC-SHA-256 keyed with the secret over the seeds in ascending byte order, 16 bytes each.
QByteArray MixKey(const QByteArray& secret, QList<QByteArray> seeds);

// The words of the deck generator: block i (0, 1, ...) is SHA-256(key || i as 4 bytes, big
// endian), read as eight 32-bit big-endian words.
class DeckGenerator {
public:
    explicit DeckGenerator(QByteArray key) : key_(std::move(key)) {}
    std::uint32_t Next();

private:
    QByteArray key_;
    QByteArray block_;
    std::uint32_t counter_ = 0;
    int pos_ = 8;
};

// The deck dealt: `order` shuffled by Fisher-Yates (Shuffle in uniform_draw.h: for i from 51
// down to 1, swap entries i and UniformBelow(i + 1)) with the words of the generator keyed by
// MixKey(secret, seeds).
Deck MixedDeck(const Deck& order, const QByteArray& secret, const QList<QByteArray>& seeds);

// --- The dealing order --------------------------------------------------------------------
// Seats 0..seats-1 in roster order, hand places 0..4. The deal goes round the table: place k
// of seat s is the deck's entry k * seats + s. After the deal every seat owns a block of
// ReplacementBlock(seats) entries, seat 0's first: a seat's i-th replacement (its discarded
// places taken in hand order) is entry 5 * seats + s * ReplacementBlock(seats) + i, whenever
// the discard arrives.
int DealPosition(int seat, int place, int seats);
int ReplacementBlock(int seats);  // (52 - 5 * seats) / seats: 21, 12, 8, 5, 3 for 2..6 seats
int ReplacementPosition(int seat, int index, int seats);

// --- The lines ----------------------------------------------------------------------------
// Said by the dealer after its banner, before registration closes.
QString CommitmentLine(const QByteArray& commitment);  // "Fair deck commitment: " + 64 hex
// Sent by ESP to the dealer after "I'm in".
QString SeedLine(const QByteArray& seed);  // "Fair deck seed: " + 32 hex
// Said by the dealer after the final hands.
QString SecretLine(const QByteArray& secret);  // "Fair deck secret: " + 64 hex
QString OrderLine(const Deck& order);          // "Fair deck order: " + 104 digits
QString SeedsLine(QList<QByteArray> seeds);    // "Fair deck seeds: " + hex, blank apart, or "none"

inline constexpr char kCommitmentTag[] = "Fair deck commitment: ";
inline constexpr char kSeedTag[] = "Fair deck seed: ";
inline constexpr char kSecretTag[] = "Fair deck secret: ";
inline constexpr char kOrderTag[] = "Fair deck order: ";
inline constexpr char kSeedsTag[] = "Fair deck seeds: ";

// The value after a tag anywhere in a line; nothing when the line lacks the tag or the value is
// not well formed (the hex in lower or upper case, exactly as long as it must be).
std::optional<QByteArray> ReadCommitment(QStringView line);
std::optional<QByteArray> ReadSeed(QStringView line);
std::optional<QByteArray> ReadSecret(QStringView line);
std::optional<Deck> ReadOrder(QStringView line);
std::optional<QList<QByteArray>> ReadSeeds(QStringView line);

// Fresh random bytes from the operating system (QRandomGenerator::system()).
QByteArray SystemRandomBytes(int count);

}  // namespace fairdeck

// The player program's check of a fair deck at the showdown: the reveal must match the
// commitment, the secret must be new, the user's seed must be in the mix, and the user's deal,
// replacements and every final hand must be the ones the mixed deck gives by the dealing order.
#pragma once

#include "common/fairdeck/fair_deck.h"
#include "common/poker/hand_eval.h"

#include <QStringList>

#include <vector>

namespace fairdeck {

// What the program saw of one game, from the dealer's last banner on.
struct Sighting {
    QByteArray commitment;  // empty: the dealer committed to nothing
    // The reveal, each line as read: nothing when the line is missing or cannot be read.
    bool revealSeen = false;  // any of the three lines was there
    std::optional<QByteArray> secret;
    std::optional<Deck> order;
    std::optional<QList<QByteArray>> seeds;

    int seats = 0;      // roster lines
    QStringList names;  // seat names, for the messages; "Player N" where missing
    std::optional<poker::Hand> dealt;
    std::optional<poker::Hand> redealt;
    std::array<int, 30> finals{};  // seats 1-6, five cards each; 0 for none

    QByteArray mySeed;                 // empty: the user sent none this game
    QList<QByteArray> earlierSecrets;  // secrets revealed in games seen before
};

struct FairVerdict {
    enum class State { kNoCommitment, kNotRevealed, kVerified, kFailed };
    State state = State::kNoCommitment;
    QStringList problems;     // why it failed
    bool seeded = false;      // some player's seed went into the mix
    bool seededByMe = false;  // the user's own seed did

    // "Fair deck: verified", "Fair deck: verified, without your seed", "Fair deck: committed,
    // not player-seeded", "Fair deck: not revealed yet", "Fair deck: failed: " + the problems;
    // empty without a commitment.
    QString Summary() const;
};

FairVerdict CheckFairDeck(const Sighting& seen);

}  // namespace fairdeck

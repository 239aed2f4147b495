// The honest-dealer check at the showdown: the user's final hand must be the dealt cards with
// the discarded ones replaced in their places, the replacements must be the redeal's, no card
// may show up twice (a discarded card included), and every card must be one of the 52.
#pragma once

#include "common/poker/hand_eval.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace aids {

// What the user was dealt and did, as the dealer's private messages and the discard gave it.
struct UserCards {
    std::optional<poker::Hand> dealt;    // the deal, in the dealt order
    std::vector<int> discarded;          // the card numbers sent in the discard
    std::optional<poker::Hand> redealt;  // the redeal, in the dealt order
    bool folded = false;
};

using FinalHands = std::array<int, 30>;  // players 1-6, five cards each; 0 for none

struct CheckVerdict {
    QStringList problems;  // empty when the game checks out
    // The seat (1-6) whose final hand is the user's, when one is.
    int userSeat = 0;

    bool ok() const { return problems.isEmpty(); }
    // "checked", or "failed: " and the problems.
    QString Summary() const;
    // What the window says about a game that failed; empty for a clean one.
    QString Message() const;
};

CheckVerdict CheckDealer(const UserCards& user, const FinalHands& hands);

}  // namespace aids

// A player's discard as the dealer reads it: "DISCARD" (any letter case) and five two-digit
// codes, blanks between them ignored, each the code of a card of the player's hand to throw
// away or 00, in any order. The dealer's answers to one that cannot be taken ask for it again.
#pragma once

#include "common/dealercore/protocol.h"

#include <QString>

#include <algorithm>
#include <optional>

namespace dealercore {

// The codes of a discard message, sorted ascending; nothing when what follows the word is not
// ten digits once blanks are removed.
std::optional<Hand> ReadDiscard(const QString& text);

// The answer refusing `codes` (sorted, as ReadDiscard gives them) for `hand` with at most
// `limit` cards: a code twice, a code not in the hand (the lowest such code named), or too many
// cards. Nothing when the discard can be taken.
std::optional<QString> DiscardRefusal(const Hand& codes, const Hand& hand, int limit);

// The hand after the discard: each discarded card, in hand order, replaced by the next of
// `replacement()`.
template <typename NextCard>
void ReplaceDiscarded(Hand& hand, const Hand& codes, NextCard&& replacement) {
    for (int& card : hand) {
        if (std::find(codes.begin(), codes.end(), card) != codes.end()) {
            card = replacement();
        }
    }
}

}  // namespace dealercore

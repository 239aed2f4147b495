/*
 * Checks a dealer's fair-deck reveal against what one player saw. CheckFairDeck stops early when
 * there is no commitment or reveal, or when the reveal cannot be read or is not a full deck.
 * Otherwise it recomputes the commitment, checks the seeds, rebuilds the mixed deck, and tests the
 * player's own dealt and redealt cards and every final hand shown against that deck's positions.
 * It collects every problem, and the verdict is verified only when none were found; Summary puts
 * the verdict into one line.
 */
#include "common/fairdeck/fair_check.h"

namespace fairdeck {

namespace {

QString SeatName(const Sighting& seen, int seat) {
    const QString name = seen.names.value(seat).trimmed();
    // A seat with no shown name is called by its one-based number, so seat 0 reads "player 1".
    return name.isEmpty() ? QStringLiteral("player %1").arg(seat + 1) : name;
}

// Whether `hand` is seat `seat`'s deal with some places replaced, in hand order, by the seat's
// replacement block.
bool FromDeck(const poker::Hand& hand, const Deck& deck, int seat, int seats) {
    int replaced = 0;
    for (int k = 0; k < poker::kHandSize; ++k) {
        // Each place either still holds its dealt card or takes the next unused replacement card
        // in turn: when places 1 and 3 were replaced, they must hold the block's first and second
        // cards, and more replaced places than the block holds fails.
        if (hand[static_cast<size_t>(k)] ==
            deck[static_cast<size_t>(DealPosition(seat, k, seats))]) {
            continue;
        }
        if (replaced >= ReplacementBlock(seats) ||
            hand[static_cast<size_t>(k)] !=
                deck[static_cast<size_t>(ReplacementPosition(seat, replaced, seats))]) {
            return false;
        }
        ++replaced;
    }
    return true;
}

bool IsDeal(const poker::Hand& hand, const Deck& deck, int seat, int seats) {
    for (int k = 0; k < poker::kHandSize; ++k) {
        if (hand[static_cast<size_t>(k)] !=
            deck[static_cast<size_t>(DealPosition(seat, k, seats))]) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString FairVerdict::Summary() const {
    switch (state) {
        case State::kNoCommitment:
            return {};
        case State::kNotRevealed:
            return QStringLiteral("Fair deck: not revealed yet");
        case State::kFailed:
            return QStringLiteral("Fair deck: failed: ") + problems.join(QStringLiteral("; "));
        case State::kVerified:
            break;
    }
    if (seededByMe) {
        return QStringLiteral("Fair deck: verified");
    }
    return seeded ? QStringLiteral("Fair deck: verified, without your seed")
                  : QStringLiteral("Fair deck: committed, not player-seeded");
}

FairVerdict CheckFairDeck(const Sighting& seen) {
    FairVerdict v;
    if (seen.commitment.isEmpty()) {
        return v;
    }
    if (!seen.revealSeen) {
        v.state = FairVerdict::State::kNotRevealed;
        return v;
    }
    // The state stays failed unless the problem list is still empty at the end.
    v.state = FairVerdict::State::kFailed;
    if (!seen.secret || !seen.order || !seen.seeds) {
        v.problems << QStringLiteral("the dealer's reveal is incomplete or cannot be read");
        return v;
    }
    // An order that is not 52 different cards ends the check here, since nothing after it could be
    // judged.
    if (!IsFullDeck(*seen.order)) {
        v.problems << QStringLiteral("the revealed order is not a deck of 52 different cards");
        return v;
    }
    if (Commitment(*seen.secret, *seen.order) != seen.commitment) {
        v.problems << QStringLiteral("the revealed deck is not the one the dealer committed to");
    }
    if (seen.earlierSecrets.contains(*seen.secret)) {
        v.problems << QStringLiteral("the dealer used the same secret in an earlier game");
    }
    v.seeded = !seen.seeds->isEmpty();
    // A player who sent no seed is never counted as seeded by it, and no complaint is made about a
    // missing seed.
    v.seededByMe = !seen.mySeed.isEmpty() && seen.seeds->contains(seen.mySeed);
    if (!seen.mySeed.isEmpty() && !v.seededByMe) {
        v.problems << QStringLiteral("your seed was left out of the mix");
    }
    if (seen.seats >= 1 && seen.seeds->size() > seen.seats) {
        v.problems << QStringLiteral("the reveal lists more seeds than there are players");
    }

    const int n = seen.seats;
    if (n < 1 || n > 6) {
        v.problems << QStringLiteral("the players could not be counted from the roster");
    } else {
        const Deck deck = MixedDeck(*seen.order, *seen.secret, *seen.seeds);
        if (seen.dealt) {
            // The player's seat is not known, so it is taken to be the first seat whose deal
            // positions give exactly the dealt hand; the redeal is then checked against that seat
            // alone.
            int mine = -1;
            for (int s = 0; s < n && mine < 0; ++s) {
                mine = IsDeal(*seen.dealt, deck, s, n) ? s : -1;
            }
            if (mine < 0) {
                v.problems << QStringLiteral("your dealt cards are not the ones the deck gives");
            } else if (seen.redealt && !FromDeck(*seen.redealt, deck, mine, n)) {
                v.problems << QStringLiteral("your new cards are not the ones the deck gives");
            }
        }
        // The final hands are six groups of five codes: an all-zero group is a folded or empty
        // seat and is skipped, and cards shown at a seat past the roster count are a problem.
        for (int s = 0; s < 6; ++s) {
            poker::Hand h{};
            bool any = false;
            for (int k = 0; k < poker::kHandSize; ++k) {
                h[static_cast<size_t>(k)] = seen.finals[static_cast<size_t>(s * 5 + k)];
                any = any || h[static_cast<size_t>(k)] != 0;
            }
            if (!any) {
                continue;
            }
            if (s >= n) {
                v.problems
                    << QStringLiteral("cards are shown for seat %1, which nobody holds").arg(s + 1);
            } else if (!FromDeck(h, deck, s, n)) {
                v.problems << QStringLiteral("the final hand of %1 is not the one the deck gives")
                                  .arg(SeatName(seen, s));
            }
        }
    }
    if (v.problems.isEmpty()) {
        v.state = FairVerdict::State::kVerified;
    }
    return v;
}

}  // namespace fairdeck

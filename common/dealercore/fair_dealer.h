// The dealer's side of the fair deck for one game (docs/fair-deck.md): a fresh secret and deck
// order committed to at the banner, the seats' seeds mixed in at the deal, and the reveal after
// the final hands.
#pragma once

#include "common/dealercore/random_source.h"
#include "common/dealercore/seating.h"
#include "common/fairdeck/fair_deck.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace dealercore {

class FairDealer {
public:
    // Draws a new secret (eight words of `random`, high byte first) and then a new order
    // (ShuffledDeck), forgets the last game's seeds and gives the commitment line to say.
    QString Commit(const RandomSource& random);
    // Only for testing the players' check: swaps the first and last cards of the committed
    // order, so that the deck dealt and revealed is not the one committed to.
    void SwapAfterCommitment();
    // The deck dealt: the order mixed with the seeds of the seats, each different seed once.
    fairdeck::Deck Mix(const std::vector<Seat>& seats);
    // The secret, the order and the seeds mixed in, in the order said.
    QStringList RevealLines() const;

private:
    QByteArray secret_;
    fairdeck::Deck order_{};
    QList<QByteArray> seeds_;
};

}  // namespace dealercore

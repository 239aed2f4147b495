/*
 * Holds one game's fair-deck state. Commit draws a new secret and a shuffled order and returns the
 * commitment line. Mix combines them with the seated players' distinct seeds to make the dealt
 * deck, and RevealLines states all three. Calls go Commit, then Mix, then RevealLines, because
 * each one reads what the one before it set.
 */
#include "common/dealercore/fair_dealer.h"

#include <utility>

namespace dealercore {

QString FairDealer::Commit(const RandomSource& random) {
    secret_.clear();
    for (int i = 0; i < fairdeck::kSecretBytes / 4; ++i) {
        const std::uint32_t w = random();
        // Each random word gives four bytes, high byte first.
        for (int shift = 24; shift >= 0; shift -= 8) {
            secret_ += static_cast<char>((w >> shift) & 0xff);
        }
    }
    order_ = ShuffledDeck(random);
    // Seeds are cleared here so a previous game's seeds never appear in this game's reveal.
    seeds_.clear();
    return fairdeck::CommitmentLine(fairdeck::Commitment(secret_, order_));
}

void FairDealer::SwapAfterCommitment() {
    std::swap(order_.front(), order_.back());
}

fairdeck::Deck FairDealer::Mix(const std::vector<Seat>& seats) {
    // A seed two players sent is one seed: it goes into the mix, and the reveal, once.
    seeds_.clear();
    for (const Seat& s : seats) {
        if (!s.seed.isEmpty() && !seeds_.contains(s.seed)) {
            seeds_ << s.seed;
        }
    }
    return fairdeck::MixedDeck(order_, secret_, seeds_);
}

QStringList FairDealer::RevealLines() const {
    return {fairdeck::SecretLine(secret_), fairdeck::OrderLine(order_),
            fairdeck::SeedsLine(seeds_)};
}

}  // namespace dealercore

/*
 * Ranks five-card hands among all possible hands and works out what a draw can give. Two lazily
 * built static tables hold the ranking: every distinct HandValue in ascending order, and, for each
 * one, how many of the 2,598,960 hands are weaker. ClassRank and ShareBeaten are lookups in these
 * tables. OddsOfDraw fills the discarded positions with every combination of unseen cards, and
 * FindBestDiscard runs it for each mask.
 */
#include "common/poker/draw_odds.h"

#include <algorithm>
#include <bit>

namespace poker {

namespace {

// Every distinct strength, weakest first. One hand for each multiset of ranks (no rank more
// than four times), with suits that make no flush, and a flush for each set of five ranks.
const std::vector<HandValue>& AllStrengths() {
    // The ranks r run as card numbers 1..13 in non-decreasing order, so each multiset of ranks
    // comes once; repeated ranks are lifted into later suits below.
    static const std::vector<HandValue> table = [] {
        std::vector<HandValue> values;
        values.reserve(8000);
        std::array<int, 5> r{};
        for (r[0] = 1; r[0] <= 13; ++r[0])
            for (r[1] = r[0]; r[1] <= 13; ++r[1])
                for (r[2] = r[1]; r[2] <= 13; ++r[2])
                    for (r[3] = r[2]; r[3] <= 13; ++r[3])
                        for (r[4] = r[3]; r[4] <= 13; ++r[4]) {
                            // The tuple is sorted, so equal ends mean all five share a rank.
                            if (r[0] == r[4]) {
                                continue;  // five of a kind
                            }
                            Hand plain{};
                            bool distinct = true;
                            for (int i = 0; i < 5; ++i) {
                                // The i-th card of a rank takes suit i: no two cards alike.
                                int copy = 0;
                                // Counts the equal ranks just before position i. For r =
                                // {3,3,7,9,9} the copies are 0,1,0,0,1, giving cards 3,16,7,9,22,
                                // and distinct turns false.
                                while (copy < i && r[static_cast<size_t>(i - copy - 1)] ==
                                                       r[static_cast<size_t>(i)]) {
                                    ++copy;
                                }
                                distinct = distinct && copy == 0;
                                plain[static_cast<size_t>(i)] =
                                    copy * 13 + r[static_cast<size_t>(i)];
                            }
                            // With no repeats every card is a club, so that hand serves as the
                            // flush or straight flush; moving the first card to diamonds gives the
                            // same ranks without a flush.
                            if (distinct) {
                                Hand flush{};
                                for (int i = 0; i < 5; ++i) {
                                    flush[static_cast<size_t>(i)] = r[static_cast<size_t>(i)];
                                }
                                values.push_back(EvaluateHand(flush));
                                plain[0] += 13;  // one card of another suit: no flush
                            }
                            values.push_back(EvaluateHand(plain));
                        }
        // Sorted for lower_bound and deduplicated, so a value's index is its class and ClassRank
        // is that index plus one.
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        return values;
    }();
    return table;
}

// For each class of AllStrengths(): how many of the 2,598,960 five-card hands are weaker.
const std::vector<std::uint32_t>& WeakerHands() {
    static const std::vector<std::uint32_t> table = [] {
        const auto& all = AllStrengths();
        // One extra slot in front shifts the tally so that the running sum, once the last slot is
        // dropped, counts hands strictly below each class: tallies 5 and 3 become {0,5,3}, then
        // {0,5,8}, then {0,5}.
        std::vector<std::uint32_t> count(all.size() + 1, 0);
        for (int a = 1; a <= kDeckSize; ++a)
            for (int b = a + 1; b <= kDeckSize; ++b)
                for (int c = b + 1; c <= kDeckSize; ++c)
                    for (int d = c + 1; d <= kDeckSize; ++d)
                        for (int e = d + 1; e <= kDeckSize; ++e) {
                            const HandValue v = EvaluateHand({a, b, c, d, e});
                            // Every real hand's value is in the table, so lower_bound lands on its
                            // own class.
                            ++count[static_cast<size_t>(
                                std::lower_bound(all.begin(), all.end(), v) - all.begin() + 1)];
                        }
        // count[i + 1] holds the hands of class i; sum them into the hands below class i.
        for (size_t i = 1; i < count.size(); ++i) {
            count[i] += count[i - 1];
        }
        count.pop_back();
        return count;
    }();
    return table;
}

}  // namespace

double ShareBeaten(HandValue value) {
    // Guarded because ClassRank gives 0 for kNoHand, which would index one slot before the table.
    if (value == kNoHand) {
        return 0;
    }
    return double(WeakerHands()[static_cast<size_t>(ClassRank(value) - 1)]) / double(kAllHands);
}

int ClassRank(HandValue value) {
    if (value == kNoHand) {
        return 0;
    }
    const auto& all = AllStrengths();
    return static_cast<int>(std::lower_bound(all.begin(), all.end(), value) - all.begin()) + 1;
}

DrawOdds OddsOfDraw(const Hand& hand, DiscardMask discard) {
    DrawOdds odds;
    // Card numbers 1..52 fit a 64-bit set, which also catches a card held twice.
    std::uint64_t held = 0;
    for (int c : hand) {
        if (!IsCard(c) || (held >> c & 1u) != 0) {
            return odds;
        }
        held |= std::uint64_t{1} << c;
    }
    const HandValue now = EvaluateHand(hand);
    const auto nowCategory = CategoryOf(now);
    std::array<int, kDeckSize> unseen{};
    int unseenCount = 0;
    for (int c = 1; c <= kDeckSize; ++c) {
        if ((held >> c & 1u) == 0) {
            unseen[static_cast<size_t>(unseenCount++)] = c;
        }
    }
    std::array<int, kHandSize> places{};
    int k = 0;
    // Bits above position 4 are ignored; k is how many cards are drawn.
    for (int p = 0; p < kHandSize; ++p) {
        if (discard >> p & 1u) {
            places[static_cast<size_t>(k++)] = p;
        }
    }
    const auto& strengths = AllStrengths();
    const auto& weaker = WeakerHands();
    double rankSum = 0;
    double beatenSum = 0;
    Hand h = hand;
    const auto count = [&](HandValue v) {
        ++odds.draws;
        const auto c = CategoryOf(v);
        ++odds.byCategory[static_cast<size_t>(c)];
        // Only a higher category counts, so drawing to a better pair does not.
        if (c > nowCategory) {
            ++odds.improved;
        }
        const auto i = std::lower_bound(strengths.begin(), strengths.end(), v) - strengths.begin();
        rankSum += static_cast<double>(i + 1);
        beatenSum += static_cast<double>(weaker[static_cast<size_t>(i)]);
    };
    // The k-card subsets of the unseen cards, as increasing index tuples.
    std::array<int, kHandSize> pick{};
    // Starts at the first subset {0,1,...,k-1}. With k = 0 the loop scores the hand once as it
    // stands, so standing pat gives draws = 1.
    for (int i = 0; i < k; ++i) {
        pick[static_cast<size_t>(i)] = i;
    }
    while (true) {
        for (int i = 0; i < k; ++i) {
            h[static_cast<size_t>(places[static_cast<size_t>(i)])] =
                unseen[static_cast<size_t>(pick[static_cast<size_t>(i)])];
        }
        count(EvaluateHand(h));
        int i = k - 1;
        // Finds the rightmost index below its highest value, unseenCount - k + i, bumps it and
        // resets those after it, giving subsets in lexicographic order. A five-card draw makes
        // C(47,5) = 1,533,939 draws.
        while (i >= 0 && pick[static_cast<size_t>(i)] == unseenCount - k + i) {
            --i;
        }
        if (i < 0) {
            break;
        }
        ++pick[static_cast<size_t>(i)];
        for (int j = i + 1; j < k; ++j) {
            pick[static_cast<size_t>(j)] = pick[static_cast<size_t>(j - 1)] + 1;
        }
    }
    // The loop ran at least once, so draws is not zero here.
    odds.meanClassRank = rankSum / static_cast<double>(odds.draws);
    odds.meanShareBeaten = beatenSum / static_cast<double>(odds.draws) / double(kAllHands);
    return odds;
}

BestDiscard FindBestDiscard(const Hand& hand, int maxCards) {
    BestDiscard best;
    bool found = false;
    // A negative maxCards tries no mask and returns the default, discard 0 with no draws.
    for (int cards = 0; cards <= std::min(maxCards, kHandSize); ++cards) {
        for (DiscardMask m = 0; m < (1u << kHandSize); ++m) {
            if (std::popcount(m) != cards) {
                continue;
            }
            const DrawOdds odds = OddsOfDraw(hand, m);
            // An invalid hand gives no draws for any mask, so the first mask settles it with an
            // empty result.
            if (odds.draws == 0) {
                return {};
            }
            // Strictly better only: fewer cards win a tie, since they come first.
            if (!found || odds.meanShareBeaten > best.odds.meanShareBeaten + 1e-12) {
                best = {m, odds};
                found = true;
            }
        }
    }
    return best;
}

}  // namespace poker

#include "player/table/hand_sort.h"

namespace table {

int SortingRank(int card) {
    int rank = card;
    for (int i = 0; i < 4 && rank > 13; ++i) {
        rank -= 13;
    }
    return rank == 1 ? 14 : rank;
}

int SortKey(int card) {
    return 15 - SortingRank(card);
}

FiveCards SortHand(const FiveCards& hand) {
    // First pass: by card number from high to low; among equal numbers the last position wins.
    FiveCards work = hand;
    FiveCards byNumber{};
    for (std::int16_t& slot : byNumber) {
        int best = 0;
        int chosen = -1;
        for (int p = 0; p < 5; ++p) {
            if (work[p] >= best) {
                best = work[p];
                chosen = p;
            }
        }
        slot = static_cast<std::int16_t>(best);
        if (chosen >= 0) {
            work[chosen] = 0;
        }
    }

    // Second pass: by key from high to low; among equal keys the first position wins.
    work = byNumber;
    std::array<int, 5> keys{};
    for (int p = 0; p < 5; ++p) {
        keys[p] = SortKey(byNumber[p]);
    }
    FiveCards result{};
    for (std::int16_t& slot : result) {
        int best = 0;
        int chosen = -1;
        for (int p = 0; p < 5; ++p) {
            if (keys[p] > best) {
                best = keys[p];
                chosen = p;
            }
        }
        if (chosen < 0) {
            slot = 0;
            continue;
        }
        slot = work[chosen];
        work[chosen] = 0;
        keys[chosen] = 0;
    }
    return result;
}

}  // namespace table

// The ranked list against a sorted array doing the same: the same elements in the same places
// after every insertion and removal, duplicates and a list built whole included.
#include "chat/client/ranked_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace client {
namespace {

using List = RankedList<int, std::less<int>>;

// Checks the size first, then every position; an ASSERT here leaves only this helper, so the first
// wrong element ends the comparison.
void ExpectSame(const List& list, const std::vector<int>& sorted) {
    ASSERT_EQ(list.size(), int(sorted.size()));
    for (int i = 0; i < list.size(); ++i) {
        ASSERT_EQ(list.At(i), sorted[i]) << "at " << i;
    }
}

TEST(RankedListTest, KeepsTheOrderAndThePositionsOfASortedArray) {
    // Covers Assign from empty, one, two and many elements.
    for (const int start : {0, 1, 2, 300}) {
        SCOPED_TRACE(start);
        // Seeding with the size makes each run repeat the same steps.
        std::mt19937 random(start);
        std::vector<int> sorted;
        for (int i = 0; i < start; ++i) {
            sorted.push_back(int(random() % 50));
        }
        std::sort(sorted.begin(), sorted.end());
        List list;
        list.Assign(sorted);
        ExpectSame(list, sorted);
        for (int step = 0; step < 2000; ++step) {
            // Values below 50 over 2000 steps force many duplicates, so the bounds are checked
            // among equal elements.
            const int value = int(random() % 50);  // many equal values
            const auto lower = std::lower_bound(sorted.begin(), sorted.end(), value);
            ASSERT_EQ(list.LowerBound(value), lower - sorted.begin());
            // About two steps in five take an element when any exist; the rest insert.
            if (!sorted.empty() && random() % 5 < 2) {
                const int at = int(random() % sorted.size());
                ASSERT_EQ(list.Take(at), sorted[at]);
                sorted.erase(sorted.begin() + at);
            } else {
                const auto upper = std::upper_bound(sorted.begin(), sorted.end(), value);
                // Insert must report the upper-bound place: into {3,3,5}, a new 3 lands at index
                // 2, after its equals.
                ASSERT_EQ(list.Insert(value), upper - sorted.begin());
                sorted.insert(upper, value);
            }
            // A full comparison every 100 steps; every step's returned positions are still
            // checked.
            if (step % 100 == 0) {
                ExpectSame(list, sorted);
            }
        }
        ExpectSame(list, sorted);
        // 1000 exceeds every stored value, so its lower bound is the end.
        EXPECT_EQ(list.LowerBound(1000), list.size());
        list.clear();
        EXPECT_TRUE(list.empty());
    }
}

}  // namespace
}  // namespace client

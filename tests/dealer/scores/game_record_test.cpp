// Placement and points of a finished game, and who a seat is.
#include "dealer/scores/game_record.h"
#include "tests/dealer/scores/store_fixture.h"

#include <QSet>

namespace scores_test {
namespace {

using scores::PointsFor;

// Checks how a finished game turns into placements and points, how a player's identity key is
// formed, and that game ids are random. For two to six seats, points depend only on the place and
// the number of seats. First place takes 10, last takes 0, and a folded seat gets 0 whatever its
// place. Game, At, Player and the hand constants such as kAces and kFlush come from the store
// fixture.
TEST(Points, FollowTheDocumentedTable) {
    const std::vector<std::vector<int>> table = {
        {10, 0}, {10, 5, 0}, {10, 7, 3, 0}, {10, 8, 5, 3, 0}, {10, 8, 6, 4, 2, 0}};
    for (size_t row = 0; row < table.size(); ++row) {
        const int seats = static_cast<int>(row) + 2;
        for (size_t p = 0; p < table[row].size(); ++p) {
            EXPECT_EQ(PointsFor(static_cast<int>(p) + 1, seats, false), table[row][p])
                << seats << " seats, place " << p + 1;
            // A folded seat scores nothing even when its shared place would earn points.
            EXPECT_EQ(PointsFor(static_cast<int>(p) + 1, seats, true), 0);
        }
    }
    // One seat alone earns nothing, even in first place.
    EXPECT_EQ(PointsFor(1, 1, false), 0);  // a lone player beats nobody
}

struct PlaceCase {
    const char* what;
    std::vector<Player> players;
    std::vector<int> places;
    std::vector<int> points;
};

// Seats are ranked by hand, and equal hands share a place. The next place is skipped, so two
// firsts are followed by a third. Folded seats share the place after the last showdown seat.
// Points use that shared place and the full seat count. In the split-pot case both flushes take
// 10, and kAces, third of four, takes 3.
TEST(PlaceSeats, PlacesByHandWithTiesSharedAndFoldsLast) {
    const std::vector<PlaceCase> cases = {
        {"plain order", {{"A", kAces}, {"B", kFlush}, {"C", kHighCard}}, {2, 1, 3}, {5, 10, 0}},
        {"split pot shares the win",
         {{"A", kFlush}, {"B", kFlush}, {"C", kAces}, {"D", kHighCard}},
         {1, 1, 3, 4},
         {10, 10, 3, 0}},
        {"folded seats share the place after the showdown",
         {{"A", kFlush, true}, {"B", kAces}, {"C", kQueens}, {"D", kHighCard, true}},
         {3, 1, 2, 3},
         {0, 10, 7, 0}},
        {"beating folded players counts",
         {{"A", kHighCard}, {"B", kFlush, true}, {"C", kFlush, true}},
         {1, 2, 2},
         {10, 0, 0}},
        {"everyone folded: nobody wins", {{"A", kFlush, true}, {"B", kAces, true}}, {1, 1}, {0, 0}},
    };
    for (const PlaceCase& c : cases) {
        // The game time is fixed because placement does not depend on it.
        const GameRecord g = Game("x", At("2025-01-01T00:00:00Z"), c.players);
        for (size_t i = 0; i < g.seats.size(); ++i) {
            EXPECT_EQ(g.seats[i].placement, c.places[i]) << c.what << ", seat " << i + 1;
            EXPECT_EQ(g.seats[i].points, c.points[i]) << c.what << ", seat " << i + 1;
        }
    }
}

// An account gives an "a:" key and, without one, the nick gives an "n:" key, both lowercased. So
// "KimBerly" becomes a:kimberly or n:kimberly, and an account and a nick spelled alike never
// collide.
TEST(Identity, AccountsAndNicksAreApartAndFoldedAsIrcDoes) {
    EXPECT_EQ(scores::Identity({}, "KimBerly"), "n:kimberly");
    EXPECT_EQ(scores::Identity("KimBerly", "Kim"), "a:kimberly");
    EXPECT_NE(scores::Identity("kim", "x"), scores::Identity({}, "kim"));
}

TEST(RandomGameId, IsFreshEachTime) {
    QSet<QString> ids;
    // 100 draws must each be 32 characters long and all differ.
    for (int i = 0; i < 100; ++i) {
        const QString id = scores::RandomGameId();
        EXPECT_EQ(id.size(), 32);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100);
}

}  // namespace
}  // namespace scores_test

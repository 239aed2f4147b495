// The SQL store on both engines: what a game leaves in the database, that a game counts once
// however often and by however many writers it is written, the standings and their order, the
// seasons, and the schema's upgrades.
#include "dealer/scores/schema.h"
#include "tests/dealer/scores/store_fixture.h"

#include <atomic>
#include <thread>

namespace scores_test {
namespace {

using scores::Rating;
using scores::Season;
using scores::Standing;

const QDateTime kSummer = At("2025-08-14T20:00:00Z");

// Builds a nick-only identity with an empty account, so it finds only players who had no account.
// A database fault fails the test through the expectation, and the caller still gets the empty
// optional.
std::optional<Standing> FindNick(scores::ScoreStore& store, const QString& nick,
                                 const QDateTime& now = kSummer) {
    const auto r = store.Find(scores::Identity({}, nick), nick, now);
    EXPECT_TRUE(r.ok);
    return r.value;
}

// Asks for five, the most `!top` shows, and keeps only the names in rank order.
QStringList TopNames(scores::ScoreStore& store, const QDateTime& now = kSummer) {
    const auto top = store.Top(5, now);
    EXPECT_TRUE(top.ok);
    QStringList names;
    for (const Standing& s : top.value) {
        names << s.name;
    }
    return names;
}

// PlaceSeats ranks the three seats, so Kim's flush takes placement 1 and 10 points, and folded Sam
// is placed last with nothing.
TEST_P(StoreTest, KeepsTheGameItsSeatsAndTheStandings) {
    auto store = MakeStore();
    const GameRecord g = Game(QStringLiteral("game-1"), kSummer,
                              {{"Kim", kFlush}, {"Lee", kAces}, {"Sam", kQueens, true}});
    ASSERT_TRUE(store->Record(g));
    EXPECT_TRUE(store->Health().keeping);

    const auto game = Rows(target(), "SELECT game_id, finished_at, channel, seats FROM games");
    ASSERT_EQ(game.size(), 1u);
    EXPECT_EQ(game[0][0].toString(), "game-1");
    EXPECT_EQ(game[0][1].toLongLong(), kSummer.toMSecsSinceEpoch());
    EXPECT_EQ(game[0][2].toString(), "#velmora");
    EXPECT_EQ(game[0][3].toInt(), 3);
    const auto seats = Rows(target(),
                            "SELECT seat, player, name, dealt_cards, final_cards, discards, folded,"
                            " placement, points FROM game_seats ORDER BY seat");
    ASSERT_EQ(seats.size(), 3u);
    // Columns are compared as strings, so integer and text columns match on either engine. The
    // cards are two digits each: dealt {1..5} gives "0102030405", and kFlush {1,3,5,7,9} gives
    // "0103050709". A nick-only identity is "n:" plus the lowercased nick.
    const QVariantList kim{1, "n:kim", "Kim", "0102030405", "0103050709", 2, 0, 1, 10};
    const QVariantList sam{3, "n:sam", "Sam", "0102030405", "1225294410", 2, 1, 3, 0};
    for (int c = 0; c < kim.size(); ++c) {
        EXPECT_EQ(seats[0][c].toString(), kim[c].toString()) << "column " << c;
        EXPECT_EQ(seats[2][c].toString(), sam[c].toString()) << "column " << c;
    }

    const auto k = FindNick(*store, "kIM");  // as IRC compares nicks
    ASSERT_TRUE(k);
    EXPECT_EQ(k->name, "Kim");
    EXPECT_EQ(k->games, 1);
    EXPECT_EQ(k->wins, 1);
    EXPECT_EQ(k->points, 10);
    EXPECT_EQ(k->rank, 1);
    EXPECT_EQ(poker::CategoryOf(k->bestHand), poker::HandCategory::kFlush);
    const auto s = FindNick(*store, "Sam");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->wins, 0);
    EXPECT_EQ(s->bestHand, poker::kNoHand);  // a folded hand is nobody's best
    // Lee's pair of aces places second, ahead of the folded Sam.
    EXPECT_EQ(TopNames(*store), (QStringList{"Kim", "Lee", "Sam"}));
    EXPECT_FALSE(FindNick(*store, "Nobody"));
}

// Two store objects and three writes of one game id must leave one game row and its two seat rows.
// Kim's game count of 1 is the check that would show a second count.
TEST_P(StoreTest, AGameWrittenAgainOrByASecondDealerCountsOnce) {
    const GameRecord g = Game("same", kSummer, {{"Kim", kFlush}, {"Lee", kAces}});
    auto first = MakeStore();
    auto second = MakeStore();
    ASSERT_TRUE(first->Record(g));
    ASSERT_TRUE(first->Record(g));
    ASSERT_TRUE(second->Record(g));
    EXPECT_EQ(Count(target(), "games"), 1);
    EXPECT_EQ(Count(target(), "game_seats"), 2);
    EXPECT_EQ(FindNick(*second, "Kim")->games, 1);
    EXPECT_EQ(FindNick(*second, "Lee")->points, 0);
}

// Kim wins whenever i % 3 is non-zero, which is 20 of the 30 games. At 10 points a win, that gives
// 200 points.
TEST_P(StoreTest, TwoWritersAtOnceCountEachGameOnce) {
    constexpr int kGames = 30;
    std::vector<GameRecord> games;
    for (int i = 0; i < kGames; ++i) {
        games.push_back(Game(QStringLiteral("g%1").arg(i), kSummer.addSecs(i),
                             {{"Kim", i % 3 ? kFlush : kHighCard}, {"Lee", kAces}}));
    }
    // Each writer has its own connection, made and used on its own thread, as two dealers would.
    auto write = [&](bool backwards) {
        scores::SqlScoreStore store(target(), Season::kQuarter);
        for (int i = 0; i < kGames; ++i) {
            // One writer goes forward and the other backward, so both reach the same games at once
            // somewhere in the middle.
            EXPECT_TRUE(store.Record(games[static_cast<size_t>(backwards ? kGames - 1 - i : i)]))
                << store.Health().problem.toStdString();
        }
    };
    std::thread a(write, false);
    std::thread b(write, true);
    a.join();
    b.join();
    EXPECT_EQ(Count(target(), "games"), kGames);
    EXPECT_EQ(Count(target(), "game_seats"), 2 * kGames);
    auto store = MakeStore();
    const auto kim = FindNick(*store, "Kim");
    ASSERT_TRUE(kim);
    EXPECT_EQ(kim->games, kGames);
    EXPECT_EQ(kim->wins, 20);
    EXPECT_EQ(kim->points, 200);
    // The stored rating must equal Rating computed from the final games and points, whatever order
    // the writes came in.
    EXPECT_DOUBLE_EQ(kim->rating, Rating(kGames, 200));
}

// Seven games cycle through the four tables as 0,1,2,3,0,1,2. Kim is always seat 0, so the
// expected points come from PlaceSeats rather than from a hand-written sum.
TEST_P(StoreTest, TheStoredRatingIsTheDocumentedOne) {
    auto store = MakeStore();
    int points = 0;
    const std::vector<std::vector<Player>> tables = {
        {{"Kim", kFlush}, {"Lee"}},
        {{"Kim", kAces}, {"Lee", kFlush}, {"Sam", kQueens}},
        {{"Kim", kQueens}, {"Lee", kAces}, {"Sam"}, {"Ann", kFlush}, {"Bob", kAces, true}},
        {{"Kim"}, {"Lee", kFlush, true}},
    };
    for (int i = 0; i < 7; ++i) {
        const GameRecord g = Game(QStringLiteral("r%1").arg(i), kSummer.addSecs(i),
                                  tables[static_cast<size_t>(i) % tables.size()]);
        // Summed before Record, from the same record the store is given.
        points += g.seats[0].points;
        ASSERT_TRUE(store->Record(g));
    }
    const auto kim = FindNick(*store, "Kim");
    ASSERT_TRUE(kim);
    EXPECT_EQ(kim->games, 7);
    EXPECT_EQ(kim->points, points);
    EXPECT_DOUBLE_EQ(kim->rating, Rating(7, points));
}

// One win in one game puts Ann below Kim, Cid, Dee and Lee. The rank depends on more than the
// share of games won.
TEST_P(StoreTest, RanksBySteadinessAndShowsFiveAtMost) {
    auto store = MakeStore();
    int n = 0;
    auto play = [&](const std::vector<Player>& players) {
        ASSERT_TRUE(store->Record(Game(QStringLiteral("p%1").arg(++n), kSummer, players)));
    };
    // Ann wins one game of one; Kim wins nine of ten against Lee; the rest play each other.
    play({{"Ann", kFlush}, {"Bob"}});
    for (int i = 0; i < 10; ++i) {
        play({{"Kim", i < 9 ? kFlush : kHighCard}, {"Lee", kAces}});
    }
    for (int i = 0; i < 4; ++i) {
        play({{"Cid", kAces}, {"Dee", kQueens}, {"Eve"}});
    }
    EXPECT_EQ(TopNames(*store), (QStringList{"Kim", "Cid", "Dee", "Lee", "Ann"}));
    const auto bob = FindNick(*store, "Bob");
    ASSERT_TRUE(bob);
    // Seven players took part (Ann, Bob, Kim, Lee, Cid, Dee, Eve), so Bob is last.
    EXPECT_EQ(bob->rank, 7);  // below Eve: both have nothing, Eve played more
    const auto top = store->Top(5, kSummer);
    // Ranks shown by Top must run 1, 2, 3 and so on without gaps, and Find must give each player
    // the same rank that Top gives.
    for (size_t i = 0; i < top.value.size(); ++i) {
        EXPECT_EQ(top.value[i].rank, static_cast<int>(i) + 1);
        const auto same = FindNick(*store, top.value[i].name);
        EXPECT_EQ(same->rank, top.value[i].rank) << top.value[i].name.toStdString();
    }
}

// Old beats Kim in the game named spring, Kim beats Lee in july, and Lee beats Ann in august. The
// season chosen decides which of these games count.
TEST_P(StoreTest, RanksWithinTheSeasonAndLeavesOutThoseLongGone) {
    const QDateTime spring = At("2025-05-20T12:00:00Z");
    const QDateTime july = At("2025-07-02T12:00:00Z");
    {
        auto writer = MakeStore();
        // The writer is closed at the end of this block, before stores with other seasons read the
        // same database.
        ASSERT_TRUE(writer->Record(Game("spring", spring, {{"Old", kFlush}, {"Kim"}})));
        ASSERT_TRUE(writer->Record(Game("july", july, {{"Kim", kFlush}, {"Lee"}})));
        ASSERT_TRUE(writer->Record(Game("august", kSummer, {{"Lee", kFlush}, {"Ann"}})));
    }
    struct Case {
        Season season;
        QStringList top;
        int kimGames;
    };
    // For the quarter season, the games named july and august count. For the month season, only
    // august counts. With no season, all three count, so Kim's games are 1, 0 and 2.
    for (const Case& c :
         {Case{Season::kQuarter, {"Lee", "Kim", "Ann"}, 1}, Case{Season::kMonth, {"Lee", "Ann"}, 0},
          Case{Season::kNone, {"Kim", "Lee", "Old", "Ann"}, 2}}) {
        auto store = MakeStore(c.season);
        EXPECT_EQ(TopNames(*store), c.top) << static_cast<int>(c.season);
        const auto kim = FindNick(*store, "Kim");
        // Under the month season Kim has no row at all, which counts as 0 games.
        EXPECT_EQ(kim ? kim->games : 0, c.kimGames) << static_cast<int>(c.season);
    }
    // Without seasons, a player not seen for a season's length keeps the games but no rank.
    auto store = MakeStore(Season::kNone);
    const QDateTime november = At("2025-11-01T12:00:00Z");
    // Only Lee and Ann played in the latest game. Kim and Old last played long before, so they
    // drop out of the top.
    EXPECT_EQ(TopNames(*store, november), (QStringList{"Lee", "Ann"}));
    const auto old = FindNick(*store, "Old", november);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->games, 1);
    // A rank of 0 stands for unranked, while the player's games stay counted.
    EXPECT_EQ(old->rank, 0);
}

TEST_P(StoreTest, AnIdentityKeepsItsGamesUnderANewNick) {
    auto store = MakeStore();
    // The account is given as "kimberly" and then as "Kimberly". Both seats must land on one
    // identity, so accounts compare without case.
    ASSERT_TRUE(store->Record(Game("a1", kSummer, {{"Kim", kFlush, false, "kimberly"}, {"Lee"}})));
    ASSERT_TRUE(store->Record(
        Game("a2", kSummer.addSecs(60), {{"Kimmy", kFlush, false, "Kimberly"}, {"Lee"}})));
    // The account's two games, under the latest nick; asked by the old nick, nobody.
    const auto byAccount = store->Find(scores::Identity("KIMBERLY", "x"), "x", kSummer);
    ASSERT_TRUE(byAccount.ok && byAccount.value);
    EXPECT_EQ(byAccount.value->games, 2);
    EXPECT_EQ(byAccount.value->name, "Kimmy");
    const auto byNick = FindNick(*store, "kimmy");
    ASSERT_TRUE(byNick);
    // An account identity is "a:" plus the lowercased account.
    EXPECT_EQ(byNick->identity, "a:kimberly");
    EXPECT_FALSE(FindNick(*store, "Kim"));
    // A nick of the same spelling as an account is somebody else.
    ASSERT_TRUE(store->Record(Game("a3", kSummer.addSecs(120), {{"kimberly"}, {"Lee", kFlush}})));
    EXPECT_EQ(FindNick(*store, "kimberly")->games, 1);
}

TEST_P(StoreTest, UpgradesTheSchemaInOrderAndAllOrNothing) {
    using scores::SchemaStep;
    // Migrate needs the dialect that matches the engine under test.
    auto dialect = [this] {
        return GetParam() == Engine::kSqlite ? scores::Dialect::kSqlite
                                             : scores::Dialect::kPostgres;
    };
    auto step = [](const char* table) {
        return SchemaStep{{QStringLiteral("CREATE TABLE %1 (x INTEGER)").arg(table)}};
    };
    auto store = MakeStore();
    // Retry opens the connection and brings the schema up to date before the test uses it
    // directly.
    ASSERT_TRUE(store->Retry());
    QSqlDatabase db = QSqlDatabase::database(store->ConnectionName(), false);
    ASSERT_EQ(scores::SchemaVersion(db), static_cast<int>(scores::ScoreSchema().size()));
    const std::vector<SchemaStep> two = {step("one"), step("two")};
    const std::vector<SchemaStep> four = {
        step("one"), step("two"), step("three"),
        SchemaStep{{"CREATE TABLE four (x INTEGER)", "INSERT INTO three (x) VALUES (3)"}}};
    QString problem;
    QSqlError error;
    // A database of its own version 0, brought to 2, then 4: each step once.
    ASSERT_TRUE(scores::Exec(db, "DROP TABLE schema_version"));
    ASSERT_TRUE(scores::Migrate(db, dialect(), two, &problem, &error)) << problem.toStdString();
    // Only steps three and four may run here. Running one or two again would fail on CREATE TABLE,
    // and the single row in table three shows that step four's insert ran once.
    ASSERT_TRUE(scores::Migrate(db, dialect(), four, &problem, &error)) << problem.toStdString();
    EXPECT_EQ(scores::SchemaVersion(db), 4);
    EXPECT_EQ(Rows(target(), "SELECT x FROM three").size(), 1u);
    // A step that fails leaves no trace of the steps before it in the same upgrade.
    std::vector<SchemaStep> broken = four;
    broken.push_back(step("five"));
    // The sixth step inserts into a missing table. Its failure must also roll back step five in
    // the same upgrade.
    broken.push_back(SchemaStep{{"INSERT INTO nowhere (x) VALUES (1)"}});
    EXPECT_FALSE(scores::Migrate(db, dialect(), broken, &problem, &error));
    EXPECT_TRUE(problem.contains("version 6")) << problem.toStdString();
    EXPECT_EQ(scores::SchemaVersion(db), 4);
    EXPECT_FALSE(scores::Exec(db, "SELECT x FROM five"));
    // A database newer than the steps is refused and left as it is.
    bool newer = false;
    // The database is at 4 and these steps reach only 2, so Migrate reports a newer database
    // through the flag and changes nothing.
    EXPECT_FALSE(scores::Migrate(db, dialect(), two, &problem, &error, &newer));
    EXPECT_TRUE(newer);
    EXPECT_EQ(scores::SchemaVersion(db), 4);
}

TEST_P(StoreTest, DealersStartingAtOnceMakeTheSchemaOnce) {
    constexpr int kDealers = 4;
    std::vector<std::thread> dealers;
    std::atomic<int> opened = 0;
    for (int i = 0; i < kDealers; ++i) {
        // Each thread opens its own store, so all four race to create the schema on a database
        // that does not have one yet.
        dealers.emplace_back([&, i] {
            scores::SqlScoreStore store(target(), Season::kQuarter);
            if (store.Record(
                    Game(QStringLiteral("start%1").arg(i), kSummer, {{"Kim", kFlush}, {"Lee"}}))) {
                ++opened;
            } else {
                ADD_FAILURE() << store.Health().problem.toStdString();
            }
        });
    }
    for (std::thread& t : dealers) {
        t.join();
    }
    EXPECT_EQ(opened, kDealers);
    const auto version = Rows(target(), "SELECT version FROM schema_version");
    ASSERT_EQ(version.size(), 1u);
    // Exactly one version row, at the full schema's length, shows that the schema was made once.
    EXPECT_EQ(version[0][0].toInt(), static_cast<int>(scores::ScoreSchema().size()));
    EXPECT_EQ(FindNick(*MakeStore(), "Kim")->games, kDealers);
}

// Every StoreTest case runs once per engine, and EngineName gives each run a readable suffix.
INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         EngineName);

// The answer to !top reads the index from its top, not every player: SQLite's plan says so.
TEST(SqliteStorePlan, TopAndRankUseTheRatingIndex) {
    // Uses a directory of its own and not the fixture, so this runs only on SQLite.
    QTemporaryDir dir;
    DatabaseTarget t;
    t.path = dir.filePath("scores.sqlite");
    scores::SqlScoreStore store(t, Season::kQuarter);
    ASSERT_TRUE(store.Retry());
    QSqlDatabase db = QSqlDatabase::database(store.ConnectionName(), false);
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare("EXPLAIN QUERY PLAN " + scores::SqlScoreStore::TopStatement()));
    // The three values fill the statement's placeholders in order.
    q.addBindValue("2025-Q3");
    q.addBindValue(0);
    q.addBindValue(5);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    QString plan;
    while (q.next()) {
        // Column 3 of SQLite's EXPLAIN QUERY PLAN output holds the detail text for each step.
        plan += q.value(3).toString() + "\n";
    }
    EXPECT_TRUE(plan.contains("standings_by_rating")) << plan.toStdString();
    // A temporary B-tree in the plan means SQLite sorts the rows itself instead of reading them in
    // index order.
    EXPECT_FALSE(plan.contains("TEMP B-TREE")) << plan.toStdString();
}

}  // namespace
}  // namespace scores_test

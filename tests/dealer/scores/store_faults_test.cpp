// Faults of the database never reach a game: the store keeps the games in memory, says once
// that scores are not being kept, and writes them all when the database is back; a damaged
// SQLite file is moved aside, never overwritten; a database of a newer dealer is left alone.
#include "dealer/scores/schema.h"
#include "tests/dealer/scores/store_fixture.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace scores_test {
namespace {

using scores::Season;

const QDateTime kSummer = At("2025-08-14T20:00:00Z");

GameRecord Numbered(int n) {
    return Game(QStringLiteral("fault-%1").arg(n), kSummer.addSecs(n),
                {{"Kim", kFlush}, {"Lee", kAces}});
}

int KimsGames(scores::ScoreStore& store) {
    const auto kim = store.Find(scores::Identity({}, "Kim"), "Kim", kSummer);
    return kim.ok && kim.value ? kim.value->games : -1;
}

// A fault, two games played meanwhile, and the end of the fault: every game written once, and
// exactly two lines for the log (not kept, kept again). `before` games are written first.
void ExpectKeptThroughFault(scores::SqlScoreStore& store, int before,
                            const std::function<void()>& breakIt,
                            const std::function<void()>& mendIt) {
    for (int n = 1; n <= before; ++n) {
        ASSERT_TRUE(store.Record(Numbered(n))) << store.Health().problem.toStdString();
    }
    store.TakeNotices();
    breakIt();
    EXPECT_FALSE(store.Record(Numbered(before + 1)));
    EXPECT_FALSE(store.Record(Numbered(before + 2)));
    EXPECT_FALSE(store.Retry());
    const scores::StoreHealth down = store.Health();
    EXPECT_FALSE(down.keeping);
    EXPECT_EQ(down.waiting, 2);
    EXPECT_FALSE(down.problem.isEmpty());
    EXPECT_FALSE(store.Top(5, kSummer).ok);
    QStringList notices = store.TakeNotices();
    ASSERT_EQ(notices.size(), 1) << notices.join("\n").toStdString();
    EXPECT_TRUE(notices[0].startsWith("Scores are not being kept: ")) << notices[0].toStdString();

    mendIt();
    EXPECT_TRUE(store.Retry()) << store.Health().problem.toStdString();
    EXPECT_TRUE(store.Health().keeping);
    EXPECT_EQ(store.Health().waiting, 0);
    EXPECT_EQ(store.TakeNotices(), QStringList{"Scores are kept again."});
    EXPECT_EQ(KimsGames(store), before + 2);
}

// Faults of one engine.
class SqliteFaultTest : public StoreTest {};
class PostgresFaultTest : public StoreTest {};

TEST_P(SqliteFaultTest, AFolderThatCannotBeMadeKeepsTheGamesUntilItCan) {
    // A file where the dealer's folder should be: no permission is needed to block it, so this
    // holds for root too.
    const QString folder = QFileInfo(target().path).absolutePath();
    auto store = MakeStore();
    ExpectKeptThroughFault(
        *store, 0,
        [&] {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
            QFile f(folder);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        },
        [&] { ASSERT_TRUE(QFile::remove(folder)); });
}

TEST_P(SqliteFaultTest, AFullDatabaseKeepsTheGameUntilThereIsRoom) {
    auto store = MakeStore();
    ASSERT_TRUE(store->Record(Numbered(1)));
    store->TakeNotices();
    {
        // The file may not grow by another page on this connection: SQLite answers as on a full
        // disk once the pages it has are filled.
        QSqlDatabase db = QSqlDatabase::database(store->ConnectionName(), false);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("PRAGMA max_page_count = 1"));
    }
    int n = 1;
    while (store->Record(Numbered(++n))) {
        ASSERT_LT(n, 500) << "the database never filled";
    }
    EXPECT_FALSE(store->Health().keeping);
    EXPECT_EQ(store->Health().waiting, 1);
    EXPECT_TRUE(store->Health().problem.contains("full")) << store->Health().problem.toStdString();
    EXPECT_EQ(store->TakeNotices().size(), 1);
    // The store gave up the connection; the next one has room again.
    EXPECT_TRUE(store->Retry()) << store->Health().problem.toStdString();
    EXPECT_EQ(KimsGames(*store), n);
    EXPECT_EQ(store->TakeNotices(), QStringList{"Scores are kept again."});
}

TEST_P(PostgresFaultTest, StoppedThenStartedGetsEveryGame) {
    auto store = MakeStore();
    ExpectKeptThroughFault(
        *store, 1, [&] { ASSERT_TRUE(cluster_->Stop()); },
        [&] {
            QString why;
            ASSERT_TRUE(cluster_->Start(&why)) << why.toStdString();
        });
}

TEST_P(StoreTest, ADatabaseOfANewerDealerIsLeftAlone) {
    {
        auto store = MakeStore();
        ASSERT_TRUE(store->Record(Numbered(1)));
        QSqlDatabase db = QSqlDatabase::database(store->ConnectionName(), false);
        ASSERT_TRUE(scores::Exec(db, "UPDATE schema_version SET version = 99"));
    }
    auto store = MakeStore();
    EXPECT_FALSE(store->Record(Numbered(2)));
    EXPECT_TRUE(store->Health().problem.contains("newer")) << store->Health().problem.toStdString();
    EXPECT_EQ(Count(target(), "games"), 1);
    if (GetParam() == Engine::kSqlite) {
        EXPECT_TRUE(
            QDir(QFileInfo(target().path).absolutePath()).entryList({"*damaged*"}).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, SqliteFaultTest, ::testing::Values(Engine::kSqlite), EngineName);
INSTANTIATE_TEST_SUITE_P(Engine, PostgresFaultTest, ::testing::Values(Engine::kPostgres),
                         EngineName);

TEST(SqliteDamage, ABogusFileIsMovedAsideAndANewOneBegun) {
    QTemporaryDir dir;
    DatabaseTarget t;
    t.path = dir.filePath("scores.sqlite");
    const QByteArray bogus =
        QByteArray("these are not the scores you are looking for\n").repeated(200);
    {
        QFile f(t.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bogus);
    }
    scores::SqlScoreStore store(t, Season::kQuarter);
    ASSERT_TRUE(store.Record(Numbered(1))) << store.Health().problem.toStdString();
    EXPECT_EQ(KimsGames(store), 1);

    const QStringList aside = QDir(dir.path()).entryList({"scores.sqlite.damaged-*"});
    ASSERT_EQ(aside.size(), 1) << aside.join(" ").toStdString();
    QFile kept(dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bogus);  // as it was, byte for byte
    // One line for the log, and no fault: the scores were kept all along.
    const QStringList notices = store.TakeNotices();
    ASSERT_EQ(notices.size(), 1) << notices.join("\n").toStdString();
    EXPECT_TRUE(notices[0].contains("damaged") && notices[0].contains(aside[0]))
        << notices[0].toStdString();
    EXPECT_TRUE(store.Health().keeping);
}

}  // namespace
}  // namespace scores_test

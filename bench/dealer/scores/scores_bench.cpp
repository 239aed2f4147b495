// The score store on SQLite: writing one finished game of six seats (a transaction with the
// game, its seats and the standings of three periods), and the reads behind !top and !stats over
// a file of 100,000 games by 2,000 players; each beside its floor, one row written or read.
#include "dealer/scores/game_record.h"
#include "dealer/scores/sql_score_store.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

using scores::GameRecord;

const QDateTime kStart = QDateTime::fromString("2025-07-01T00:00:00Z", Qt::ISODate);

GameRecord RandomGame(std::mt19937& random, int number, int players, int seats) {
    GameRecord g;
    g.gameId = QStringLiteral("bench-%1").arg(number);
    g.finishedAt = kStart.addSecs(number * 60);
    g.channel = QStringLiteral("#velmora");
    std::vector<int> deck(52);
    std::iota(deck.begin(), deck.end(), 1);
    std::shuffle(deck.begin(), deck.end(), random);
    for (int s = 0; s < seats; ++s) {
        scores::SeatRecord seat;
        const int who = static_cast<int>(random() % static_cast<unsigned>(players));
        seat.name = QStringLiteral("Player%1").arg(who);
        seat.identity = scores::Identity({}, seat.name);
        for (int k = 0; k < 5; ++k) {
            seat.dealt[k] = seat.final[k] = deck[static_cast<size_t>(s * 5 + k)];
        }
        seat.folded = random() % 5 == 0;
        g.seats.push_back(seat);
    }
    scores::PlaceSeats(g.seats);
    return g;
}

void BM_WriteGame(benchmark::State& state) {
    QTemporaryDir dir;
    scores::DatabaseTarget t;
    t.path = dir.filePath("scores.sqlite");
    scores::SqlScoreStore store(t, scores::Season::kQuarter);
    std::mt19937 random(1);
    int n = 0;
    for (int i = 0; i < 200; ++i) {  // a file with some history
        store.Record(RandomGame(random, n++, 50, 6));
    }
    for (auto _ : state) {
        state.PauseTiming();
        const GameRecord g = RandomGame(random, n++, 50, 6);
        state.ResumeTiming();
        if (!store.Record(g)) {
            state.SkipWithError(store.Health().problem.toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_WriteGame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a write: one row in a transaction of its own, on a connection set up as the
// store's (WAL, synchronous NORMAL).
void BM_FloorOneRowTransaction(benchmark::State& state) {
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "floor");
        db.setDatabaseName(dir.filePath("floor.sqlite"));
        db.open();
        QSqlQuery q(db);
        q.exec("PRAGMA journal_mode=WAL");
        q.exec("PRAGMA synchronous=NORMAL");
        q.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        QSqlQuery insert(db);
        insert.prepare("INSERT INTO t (v) VALUES (?)");
        for (auto _ : state) {
            q.exec("BEGIN IMMEDIATE");
            insert.addBindValue(QStringLiteral("x"));
            insert.exec();
            q.exec("COMMIT");
        }
    }
    QSqlDatabase::removeDatabase("floor");
}
BENCHMARK(BM_FloorOneRowTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

// One file of 100,000 games, made once for the benchmarks that read it. The file is made with
// syncing off: how it was written does not change how it reads.
class Filled {
public:
    static Filled& Get() {
        static Filled f;
        return f;
    }
    scores::SqlScoreStore& store() { return *store_; }

private:
    Filled() {
        t_.path = dir_.filePath("scores.sqlite");
        store_ = std::make_unique<scores::SqlScoreStore>(t_, scores::Season::kNone);
        store_->Retry();
        QSqlQuery(QSqlDatabase::database(store_->ConnectionName(), false))
            .exec("PRAGMA synchronous=OFF");
        std::mt19937 random(7);
        for (int i = 0; i < 100000; ++i) {
            store_->Record(RandomGame(random, i, 2000, 2 + i % 5));
        }
    }
    QTemporaryDir dir_;
    scores::DatabaseTarget t_;
    std::unique_ptr<scores::SqlScoreStore> store_;
};

void BM_TopOf100000Games(benchmark::State& state) {
    scores::SqlScoreStore& store = Filled::Get().store();
    const QDateTime now = kStart.addDays(60);
    for (auto _ : state) {
        const auto top = store.Top(5, now);
        if (!top.ok || top.value.size() != 5) {
            state.SkipWithError("no top five");
            break;
        }
        benchmark::DoNotOptimize(top.value.data());
    }
}
BENCHMARK(BM_TopOf100000Games)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StatsOf100000Games(benchmark::State& state) {
    scores::SqlScoreStore& store = Filled::Get().store();
    const QDateTime now = kStart.addDays(60);
    int who = 0;
    for (auto _ : state) {
        const QString nick = QStringLiteral("Player%1").arg(who++ % 2000);
        const auto found = store.Find(scores::Identity({}, nick), nick, now);
        if (!found.ok || !found.value) {
            state.SkipWithError("a player not found");
            break;
        }
        benchmark::DoNotOptimize(found.value->rank);
    }
}
BENCHMARK(BM_StatsOf100000Games)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a read: one standing by its key, on the same file and connection.
void BM_FloorOneRowRead(benchmark::State& state) {
    scores::SqlScoreStore& store = Filled::Get().store();
    QSqlQuery q(QSqlDatabase::database(store.ConnectionName(), false));
    q.setForwardOnly(true);
    q.prepare("SELECT name, rating FROM standings WHERE period = ? AND player = ?");
    int who = 0;
    for (auto _ : state) {
        q.addBindValue(QStringLiteral("all"));
        q.addBindValue(QStringLiteral("n:player%1").arg(who++ % 2000));
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(1).toDouble());
    }
}
BENCHMARK(BM_FloorOneRowRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

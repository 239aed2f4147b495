// The score store on Qt SQL: SQLite (WAL mode; the file and its folder made on first use) or
// PostgreSQL.
//
// Each game is written once, in one transaction with its seats and the standings it changes:
// the game's row goes in with ON CONFLICT DO NOTHING, and only a game that went in adds its
// seats and counts in the standings, so a retry, or a second dealer writing the same game, never
// counts it twice.
//
// Faults never reach the game: a game that cannot be written (no server, no folder, a full disk,
// a lock held too long) waits in memory, at most kMaxWaiting of them, the oldest given up first;
// the connection is dropped and made again on the next Record or Retry, which write the waiting
// games in order. Health turns to not keeping once per fault, and back once they are written;
// each turn leaves one line in TakeNotices. A SQLite file that is not a database, or a damaged
// one, is moved aside as FILE.damaged-YYYYMMDD-HHMMSS (with its -wal and -shm files) and a new
// one begun; it is never overwritten.
//
// A store belongs to the thread that made it, as its Qt SQL connection does.
#pragma once

#include "dealer/scores/database_url.h"
#include "dealer/scores/ranking.h"
#include "dealer/scores/schema.h"
#include "dealer/scores/score_store.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <deque>
#include <memory>

namespace scores {

class SqlScoreStore final : public ScoreStore {
public:
    static constexpr int kMaxWaiting = 10000;

    SqlScoreStore(DatabaseTarget target, Season season);
    ~SqlScoreStore() override;
    SqlScoreStore(const SqlScoreStore&) = delete;
    SqlScoreStore& operator=(const SqlScoreStore&) = delete;

    bool Record(const GameRecord& game) override;
    bool Retry() override;
    Read<std::optional<Standing>> Find(const QString& identity, const QString& name,
                                       const QDateTime& now) override;
    Read<std::vector<Standing>> Top(int count, const QDateTime& now) override;
    StoreHealth Health() const override { return health_; }
    Season SeasonOf() const override { return season_; }
    QStringList TakeNotices() override;

    // The query behind Top: period, ranked since, count.
    static QString TopStatement();

    // The Qt SQL connection while it is open (tests inject faults through it).
    QString ConnectionName() const { return connection_; }
    bool IsOpen() const { return open_; }

private:
    bool Open();
    bool OpenOnce(bool* damaged);
    void Close();
    bool Flush();
    bool WriteGame(const GameRecord& game, QSqlError* error);
    bool Prepare(QSqlError* error);
    void Down(const QString& problem);
    void Up();
    // SQLite's answer for a file that is no database, or a damaged one.
    bool IsDamage(const QSqlError& error) const;
    bool MoveAside();
    Read<std::optional<Standing>> FindIn(const QString& period, const QString& column,
                                         const QString& key, const QDateTime& now);
    bool RankOf(Standing* s, const QString& period, qint64 since);
    Dialect dialect() const {
        return target_.kind == DatabaseTarget::Kind::kSqlite ? Dialect::kSqlite
                                                             : Dialect::kPostgres;
    }

    DatabaseTarget target_;
    Season season_;
    QString connection_;
    bool open_ = false;
    std::unique_ptr<QSqlQuery> insertGame_;
    std::unique_ptr<QSqlQuery> insertSeat_;
    std::unique_ptr<QSqlQuery> addStanding_;
    std::deque<GameRecord> waiting_;
    StoreHealth health_;
    QStringList notices_;
};

}  // namespace scores

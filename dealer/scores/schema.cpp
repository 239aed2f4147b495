/*
 * Defines the score database's schema steps and the transaction helpers that Migrate and the SQL
 * store share. Migrate opens one write transaction and, on PostgreSQL, takes an advisory lock held
 * until that transaction ends. It then makes and reads the one-row schema_version table, runs
 * every step the recorded version lacks, and records the new version before committing. Any
 * failure after BEGIN rolls everything back. BeginWrite, Commit and Rollback are also what the
 * store uses around each game it writes.
 */
#include "dealer/scores/schema.h"

#include <QSqlQuery>
#include <QVariant>

namespace scores {

namespace {

// Any 64-bit number that no other program using the same PostgreSQL would take for its lock.
constexpr qint64 kMigrationLock = 0x56656c6d53636f72;  // "VelmScor"

}  // namespace

// Built once, on the first call, and returned by reference. The list holds one step, so Migrate
// brings a database to version 1. A step's index plus one is the version it produces, so a new
// step goes at the end; inserting one would renumber steps that databases have already run.
const std::vector<SchemaStep>& ScoreSchema() {
    // Times are milliseconds since the epoch (UTC); cards are two digits each, as in the deal;
    // hand values as poker::EvaluateHand gives them. One text for both engines.
    static const std::vector<SchemaStep> steps = {
        {{
            QStringLiteral("CREATE TABLE games ("
                           " game_id TEXT PRIMARY KEY,"
                           " finished_at BIGINT NOT NULL,"
                           " channel TEXT NOT NULL,"
                           " seats INTEGER NOT NULL)"),
            QStringLiteral("CREATE INDEX games_by_time ON games (finished_at)"),
            QStringLiteral("CREATE TABLE game_seats ("
                           " game_id TEXT NOT NULL REFERENCES games (game_id),"
                           " seat INTEGER NOT NULL,"
                           " player TEXT NOT NULL,"
                           " name TEXT NOT NULL,"
                           " dealt_cards TEXT NOT NULL,"
                           " final_cards TEXT NOT NULL,"
                           " discards INTEGER NOT NULL,"
                           " folded INTEGER NOT NULL,"
                           " placement INTEGER NOT NULL,"
                           " points INTEGER NOT NULL,"
                           " hand_value INTEGER NOT NULL,"
                           " PRIMARY KEY (game_id, seat))"),
            QStringLiteral("CREATE INDEX game_seats_by_player ON game_seats (player)"),
            // Each player's figures in each period (ranking.h), kept up to date with every game
            // written, so that answers read a few rows instead of every game.
            QStringLiteral("CREATE TABLE standings ("
                           " period TEXT NOT NULL,"
                           " player TEXT NOT NULL,"
                           " name TEXT NOT NULL,"
                           " name_key TEXT NOT NULL,"
                           " games INTEGER NOT NULL,"
                           " wins INTEGER NOT NULL,"
                           " points INTEGER NOT NULL,"
                           " rating DOUBLE PRECISION NOT NULL,"
                           " best_hand INTEGER NOT NULL,"
                           " last_seen BIGINT NOT NULL,"
                           " PRIMARY KEY (period, player))"),
            QStringLiteral("CREATE INDEX standings_by_rating"
                           " ON standings (period, rating DESC, games DESC, player)"),
            QStringLiteral("CREATE INDEX standings_by_name ON standings (period, name_key)"),
        }},
    };
    return steps;
}

bool Exec(QSqlDatabase& db, const QString& statement, QSqlError* error) {
    QSqlQuery q(db);
    if (q.exec(statement)) {
        return true;
    }
    if (error) {
        *error = q.lastError();
    }
    return false;
}

// BEGIN IMMEDIATE is SQLite's form that takes the write lock at once; PostgreSQL needs only a
// plain BEGIN.
bool BeginWrite(QSqlDatabase& db, Dialect dialect, QSqlError* error) {
    return Exec(
        db,
        dialect == Dialect::kSqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"),
        error);
}

bool Commit(QSqlDatabase& db, QSqlError* error) {
    if (Exec(db, QStringLiteral("COMMIT"), error)) {
        return true;
    }
    // Rolling back here means callers need not after a failed COMMIT; Migrate relies on this by
    // not calling its fail() after Commit.
    Rollback(db);
    return false;
}

void Rollback(QSqlDatabase& db) {
    Exec(db, QStringLiteral("ROLLBACK"));
}

// Returns 0 both when the query fails (a missing table, with *error set) and when the table has no
// row.
int SchemaVersion(QSqlDatabase& db, QSqlError* error) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT version FROM schema_version"))) {
        if (error) {
            *error = q.lastError();
        }
        return 0;
    }
    return q.next() ? q.value(0).toInt() : 0;
}

bool Migrate(QSqlDatabase& db, Dialect dialect, const std::vector<SchemaStep>& steps,
             QString* problem, QSqlError* errorOut, bool* newer) {
    QSqlError local;
    // Points at a local error when the caller gave none, so each later step can write *error
    // without a check.
    QSqlError* error = errorOut ? errorOut : &local;
    if (newer) {
        *newer = false;
    }
    if (!BeginWrite(db, dialect, error)) {
        *problem = QStringLiteral("cannot start a transaction: %1").arg(error->text());
        return false;
    }
    // Every failure after BEGIN goes through here, so nothing a step did survives: the rollback
    // undoes it together with the version row.
    auto fail = [&](const QString& what) {
        *problem = what;
        Rollback(db);
        return false;
    };
    // The lock comes before schema_version is read, so a second dealer waits here and then reads
    // the version the first one committed instead of running the same steps again.
    if (dialect == Dialect::kPostgres &&
        !Exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kMigrationLock), error)) {
        return fail(QStringLiteral("cannot lock the schema: %1").arg(error->text()));
    }
    if (!Exec(
            db,
            QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"),
            error)) {
        return fail(QStringLiteral("cannot make the schema table: %1").arg(error->text()));
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT version FROM schema_version"))) {
        *error = q.lastError();
        return fail(QStringLiteral("cannot read the schema's version: %1").arg(error->text()));
    }
    int version = 0;
    // An empty table is a database no step has touched: it gets its single row, at version 0,
    // which the UPDATE below raises.
    if (q.next()) {
        version = q.value(0).toInt();
    } else if (!Exec(db, QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"),
                     error)) {
        return fail(QStringLiteral("cannot record the schema's version: %1").arg(error->text()));
    }
    q.finish();
    const int latest = static_cast<int>(steps.size());
    // A version above the number of steps means a newer program migrated this database, so nothing
    // is touched.
    if (version > latest) {
        if (newer) {
            *newer = true;
        }
        return fail(QStringLiteral("the score database has schema version %1, newer than this "
                                   "dealer's %2; run a newer dealer")
                        .arg(version)
                        .arg(latest));
    }
    // steps[v] takes version v to v + 1: a database at 0 with one step runs steps[0] and ends at
    // 1; one already at 1 runs nothing.
    for (int v = version; v < latest; ++v) {
        for (const QString& statement : steps[static_cast<size_t>(v)].statements) {
            if (!Exec(db, statement, error)) {
                return fail(QStringLiteral("cannot bring the schema to version %1: %2")
                                .arg(v + 1)
                                .arg(error->text()));
            }
        }
    }
    // Skipped when no step ran, so an up-to-date database only reads inside its transaction.
    if (version != latest &&
        !Exec(db, QStringLiteral("UPDATE schema_version SET version = %1").arg(latest), error)) {
        return fail(QStringLiteral("cannot record the schema's version: %1").arg(error->text()));
    }
    if (!Commit(db, error)) {
        *problem = QStringLiteral("cannot commit the schema: %1").arg(error->text());
        return false;
    }
    return true;
}

}  // namespace scores

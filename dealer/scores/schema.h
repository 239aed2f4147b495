// The score database's tables, and bringing a database up to them.
//
// Version n of the schema is the result of steps 1..n, in order; the version a database has is
// in its table schema_version. Migrate applies the steps it lacks inside one transaction, so a
// failure leaves the database as it was. Two dealers starting at once on one PostgreSQL take
// turns (an advisory lock held until the transaction ends); on SQLite the write lock taken at
// the transaction's start does the same.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <vector>

namespace scores {

enum class Dialect { kSqlite, kPostgres };

// The statements that take the schema from the previous version to the next.
struct SchemaStep {
    QStringList statements;
};

// The score database's steps, oldest first.
const std::vector<SchemaStep>& ScoreSchema();

// Runs one statement; on failure sets *error (when given) and returns false.
bool Exec(QSqlDatabase& db, const QString& statement, QSqlError* error = nullptr);
// Starts a transaction that writes: on SQLite it takes the write lock at once, so that it waits
// for another writer (the busy timeout) instead of failing half-way.
bool BeginWrite(QSqlDatabase& db, Dialect dialect, QSqlError* error);
// Ends it; a failed COMMIT is rolled back.
bool Commit(QSqlDatabase& db, QSqlError* error);
void Rollback(QSqlDatabase& db);

// The version recorded in the database; 0 for one without the table.
int SchemaVersion(QSqlDatabase& db, QSqlError* error = nullptr);

// Brings the database to version steps.size(). False, with *problem saying why, when a step
// fails (nothing is changed) or the database is newer than `steps` (then *newer is set).
bool Migrate(QSqlDatabase& db, Dialect dialect, const std::vector<SchemaStep>& steps,
             QString* problem, QSqlError* error, bool* newer = nullptr);

}  // namespace scores

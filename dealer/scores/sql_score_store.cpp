/*
 * Keeps finished games in SQLite or PostgreSQL through Qt's SQL module, and queues in memory each
 * game that cannot be written yet. Record and Retry both end in Flush. Flush opens the connection
 * when needed (migrating the schema and preparing three statements) and writes the waiting games
 * oldest first, each in its own transaction. It then marks the store up or down. A damaged SQLite
 * file, met on opening or writing, is renamed aside and a new one begun. Changes of health and
 * moved files become notices, held until TakeNotices.
 */
#include "dealer/scores/sql_score_store.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include <utility>

namespace scores {

namespace {

constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

// Qt names database connections per process; the counter gives each store its own name, so two
// stores never share or remove each other's connection.
QString NewConnectionName() {
    static QAtomicInteger<int> next = 0;
    return QStringLiteral("velmora-scores-%1").arg(next.fetchAndAddRelaxed(1));
}

// Each card is written as two zero-padded decimal digits: cards 7 and 12 give "0712".
QString Cards(const poker::Hand& hand) {
    QString s;
    for (const int card : hand) {
        s += QStringLiteral("%1").arg(card, 2, 10, QLatin1Char('0'));
    }
    return s;
}

// The rating after one more game, from the row's figures before it: the same operations, in the
// same order, as Rating(), so the stored value equals it.
QString RatingUpdate() {
    // The SQL for g = games + 1 as a floating-point value, written out wherever it appears. For a
    // row with 1 game and 3 points, then a game worth 2 points: 5 / 2 × 8 / (8 + 20.0) ≈ 0.714,
    // which is Rating(2, 5).
    const QString g = QStringLiteral("CAST(standings.games + 1 AS DOUBLE PRECISION)");
    return QStringLiteral(
               "CAST(standings.points + excluded.points AS DOUBLE PRECISION) / %1"
               " * (%1 * %1 * %1) / (%1 * %1 * %1 + CAST(%2 AS DOUBLE PRECISION))")
        .arg(g, QString::number(kDamping, 'f', 1));
}

}  // namespace

SqlScoreStore::SqlScoreStore(DatabaseTarget target, Season season)
    : target_(std::move(target)), season_(season), connection_(NewConnectionName()) {}

SqlScoreStore::~SqlScoreStore() {
    Close();
}

// --- Connecting ---------------------------------------------------------------------------

bool SqlScoreStore::Open() {
    if (open_) {
        return true;
    }
    bool damaged = false;
    if (OpenOnce(&damaged)) {
        return true;
    }
    // Once aside, the damaged file is out of the way: a new one is begun at once. Each step
    // that fails has said why.
    if (!damaged || !MoveAside()) {
        return false;
    }
    // Only one new file is tried; any other failure has already been reported by OpenOnce.
    if (OpenOnce(&damaged)) {
        return true;
    }
    if (damaged) {
        Down(QStringLiteral("%1 is still damaged after a new file was begun")
                 .arg(QDir::toNativeSeparators(target_.path)));
    }
    return false;
}

// When the failure is a damaged SQLite file, this sets *damaged instead of reporting it and leaves
// moving the file to the caller; every other failure goes through Down.
bool SqlScoreStore::OpenOnce(bool* damaged) {
    *damaged = false;
    const bool sqlite = target_.kind == DatabaseTarget::Kind::kSqlite;
    const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        Down(sqlite
                 ? QStringLiteral("Qt's SQLite driver is missing (Debian: libqt6sql6-sqlite)")
                 : QStringLiteral("Qt's PostgreSQL driver is missing (Debian: libqt6sql6-psql)"));
        return false;
    }
    if (sqlite) {
        const QFileInfo file(target_.path);
        if (!QDir().mkpath(file.absolutePath())) {
            Down(QStringLiteral("cannot make the folder %1")
                     .arg(QDir::toNativeSeparators(file.absolutePath())));
            return false;
        }
    }
    QString problem;
    QSqlError error;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection_);
        if (sqlite) {
            db.setDatabaseName(target_.path);
            // A second dealer's write waits for this one's instead of failing.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        } else {
            db.setHostName(target_.host);
            db.setPort(target_.port);
            db.setUserName(target_.user);
            db.setDatabaseName(target_.database);
            db.setPassword(QString::fromUtf8(target_.password));
            db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        }
        ok = db.open();
        if (!ok) {
            error = db.lastError();
            problem = QStringLiteral("cannot open %1: %2").arg(target_.Describe(), error.text());
        }
        // WAL: readers never wait for the writer, and a write is one append to the log. NORMAL
        // syncs at checkpoints only: a crash of the machine may lose the latest games, never
        // damage the file.
        if (ok && sqlite) {
            ok = Exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), &error) &&
                 Exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), &error) &&
                 Exec(db, QStringLiteral("PRAGMA foreign_keys=ON"), &error);
            if (!ok) {
                problem = QStringLiteral("cannot use %1: %2").arg(target_.Describe(), error.text());
            }
        }
        // PostgreSQL's notices (a table that is there already) are no news for the log.
        if (ok && !sqlite) {
            ok = Exec(db, QStringLiteral("SET client_min_messages TO WARNING"), &error);
            if (!ok) {
                problem = QStringLiteral("cannot use %1: %2").arg(target_.Describe(), error.text());
            }
        }
        if (ok) {
            ok = Migrate(db, dialect(), ScoreSchema(), &problem, &error);
        }
    }
    if (ok) {
        open_ = true;
        ok = Prepare(&error);
        if (!ok) {
            problem = QStringLiteral("cannot prepare the statements: %1").arg(error.text());
        }
    }
    if (!ok) {
        Close();
        *damaged = IsDamage(error);
        if (!*damaged) {
            Down(problem);
        }
        return false;
    }
    return true;
}

// The three statements stay prepared for the life of the connection and are bound afresh for each
// game in WriteGame.
bool SqlScoreStore::Prepare(QSqlError* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    insertGame_ = std::make_unique<QSqlQuery>(db);
    insertSeat_ = std::make_unique<QSqlQuery>(db);
    addStanding_ = std::make_unique<QSqlQuery>(db);
    // A game already in games is skipped, not an error; WriteGame then adds nothing for it, so no
    // game is counted twice.
    const bool ok =
        insertGame_->prepare(QStringLiteral(
            "INSERT INTO games (game_id, finished_at, channel, seats) VALUES (?, ?, ?, ?)"
            " ON CONFLICT (game_id) DO NOTHING")) &&
        insertSeat_->prepare(QStringLiteral(
            "INSERT INTO game_seats (game_id, seat, player, name, dealt_cards, final_cards,"
            " discards, folded, placement, points, hand_value)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) &&
        addStanding_->prepare(
            QStringLiteral(
                "INSERT INTO standings (period, player, name, name_key, games, wins, points,"
                " rating, best_hand, last_seen) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"
                " ON CONFLICT (period, player) DO UPDATE SET"
                " games = standings.games + 1,"
                " wins = standings.wins + excluded.wins,"
                " points = standings.points + excluded.points,"
                " rating = %1,"
                " best_hand = CASE WHEN excluded.best_hand > standings.best_hand"
                "   THEN excluded.best_hand ELSE standings.best_hand END,"
                " name = CASE WHEN excluded.last_seen >= standings.last_seen"
                "   THEN excluded.name ELSE standings.name END,"
                " name_key = CASE WHEN excluded.last_seen >= standings.last_seen"
                "   THEN excluded.name_key ELSE standings.name_key END,"
                " last_seen = CASE WHEN excluded.last_seen > standings.last_seen"
                "   THEN excluded.last_seen ELSE standings.last_seen END")
                .arg(RatingUpdate()));
    if (!ok) {
        // The && chain stops at the first statement that fails, so the first error found set is
        // its error.
        for (QSqlQuery* q : {insertGame_.get(), insertSeat_.get(), addStanding_.get()}) {
            if (q->lastError().isValid()) {
                *error = q->lastError();
                break;
            }
        }
    }
    return ok;
}

void SqlScoreStore::Close() {
    // The queries hold the connection, so they go first, before it is closed and removed.
    insertGame_.reset();
    insertSeat_.reset();
    addStanding_.reset();
    if (QSqlDatabase::contains(connection_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    open_ = false;
}

bool SqlScoreStore::IsDamage(const QSqlError& error) const {
    if (target_.kind != DatabaseTarget::Kind::kSqlite) {
        return false;
    }
    bool number = false;
    // The low byte of an extended SQLite code is its primary code, so plain and extended
    // corruption codes both match; a code that is not a number is never damage.
    const int code = error.nativeErrorCode().toInt(&number) & 0xff;
    return number && (code == kSqliteCorrupt || code == kSqliteNotADatabase);
}

bool SqlScoreStore::MoveAside() {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = QStringLiteral("%1.damaged-%2").arg(target_.path, stamp);
    // If the stamped name is taken, -2, -3 and so on are appended until a name is free.
    for (int n = 2; QFileInfo::exists(aside); ++n) {
        aside = QStringLiteral("%1.damaged-%2-%3").arg(target_.path, stamp).arg(n);
    }
    if (!QFile::rename(target_.path, aside)) {
        Down(QStringLiteral("%1 is damaged and cannot be moved aside; it is left as it is")
                 .arg(QDir::toNativeSeparators(target_.path)));
        return false;
    }
    // SQLite's WAL and shared-memory files go with the main file so the new database does not pick
    // them up; a failed rename of either is not reported.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString companion = target_.path + QLatin1String(suffix);
        if (QFileInfo::exists(companion)) {
            QFile::rename(companion, aside + QLatin1String(suffix));
        }
    }
    notices_ << QStringLiteral("The score file %1 was damaged: moved it to %2 and began a new one")
                    .arg(QDir::toNativeSeparators(target_.path), QDir::toNativeSeparators(aside));
    return true;
}

// --- Health -------------------------------------------------------------------------------

void SqlScoreStore::Down(const QString& problem) {
    // Only the change from kept to not kept is announced; later failures only replace the problem
    // text.
    const bool wasKeeping = health_.keeping;
    health_.keeping = false;
    health_.problem = problem;
    health_.waiting = static_cast<int>(waiting_.size());
    if (wasKeeping) {
        notices_ << QStringLiteral(
                        "Scores are not being kept: %1. Games wait in memory and "
                        "are written when the database can be reached again.")
                        .arg(problem);
    }
}

void SqlScoreStore::Up() {
    // Announced only when the store was down, so each write of a healthy store adds no notice.
    if (!health_.keeping) {
        notices_ << QStringLiteral("Scores are kept again.");
    }
    health_.keeping = true;
    health_.problem.clear();
    health_.waiting = 0;
}

QStringList SqlScoreStore::TakeNotices() {
    return std::exchange(notices_, {});
}

// --- Writing ------------------------------------------------------------------------------

bool SqlScoreStore::Record(const GameRecord& game) {
    // Only a game that counts is queued, but Flush runs either way, so any Record also retries the
    // games already waiting.
    if (game.Counts()) {
        waiting_.push_back(game);
        // Once more than kMaxWaiting wait, the oldest are dropped first, each one counted in
        // dropped.
        while (static_cast<int>(waiting_.size()) > kMaxWaiting) {
            waiting_.pop_front();
            ++health_.dropped;
        }
    }
    return Flush();
}

bool SqlScoreStore::Retry() {
    return Flush();
}

bool SqlScoreStore::Flush() {
    if (!Open()) {
        health_.waiting = static_cast<int>(waiting_.size());
        return false;
    }
    // A game leaves the queue only after its transaction has committed, so a failure leaves it at
    // the front for the next try.
    while (!waiting_.empty()) {
        QSqlError error;
        if (WriteGame(waiting_.front(), &error)) {
            waiting_.pop_front();
            continue;
        }
        const bool damaged = IsDamage(error);
        Close();
        // A damaged file met while writing is moved aside and the same game is tried again on the
        // new file.
        if (damaged && MoveAside() && Open()) {
            continue;
        }
        // Damage that could not be handled has already been reported by MoveAside or Open.
        if (!damaged) {
            Down(QStringLiteral("cannot write to %1: %2").arg(target_.Describe(), error.text()));
        }
        health_.waiting = static_cast<int>(waiting_.size());
        return false;
    }
    Up();
    return true;
}

bool SqlScoreStore::WriteGame(const GameRecord& game, QSqlError* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!BeginWrite(db, dialect(), error)) {
        return false;
    }
    auto fail = [&](QSqlQuery& q) {
        *error = q.lastError();
        Rollback(db);
        return false;
    };
    const qint64 at = game.finishedAt.toMSecsSinceEpoch();
    QSqlQuery& g = *insertGame_;
    g.addBindValue(game.gameId);
    g.addBindValue(at);
    g.addBindValue(game.channel);
    g.addBindValue(static_cast<int>(game.seats.size()));
    if (!g.exec()) {
        return fail(g);
    }
    // Zero rows means the game was already stored; its seats and standings are then left alone, so
    // nothing is counted twice.
    if (g.numRowsAffected() == 1) {
        // Each seat is added to every period the game counts in, whatever season this store ranks
        // by.
        const QStringList periods = PeriodKeys(game.finishedAt);
        for (int i = 0; i < static_cast<int>(game.seats.size()); ++i) {
            const SeatRecord& s = game.seats[static_cast<size_t>(i)];
            const auto value = static_cast<qint64>(FinalValue(s));
            QSqlQuery& q = *insertSeat_;
            // Seats are numbered from 1 in the order of game.seats.
            for (const QVariant& v :
                 {QVariant(game.gameId), QVariant(i + 1), QVariant(s.identity), QVariant(s.name),
                  QVariant(Cards(s.dealt)), QVariant(Cards(s.final)), QVariant(s.discards),
                  QVariant(s.folded ? 1 : 0), QVariant(s.placement), QVariant(s.points),
                  QVariant(value)}) {
                q.addBindValue(v);
            }
            if (!q.exec()) {
                return fail(q);
            }
            const bool won = !s.folded && s.placement == 1;
            for (const QString& period : periods) {
                QSqlQuery& a = *addStanding_;
                for (const QVariant& v :
                     {QVariant(period), QVariant(s.identity), QVariant(s.name),
                      QVariant(NameKey(s.name)), QVariant(won ? 1 : 0), QVariant(s.points),
                      QVariant(Rating(1, s.points)), QVariant(value), QVariant(at)}) {
                    a.addBindValue(v);
                }
                if (!a.exec()) {
                    return fail(a);
                }
            }
        }
    }
    // Commit rolls back on its own failure, so a failed write leaves none of the game behind.
    return Commit(db, error);
}

}  // namespace scores

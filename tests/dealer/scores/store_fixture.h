// What the store's tests share: a database of each engine for each test (SQLite in a temporary
// folder, PostgreSQL in the binary's private cluster), games made from a few named hands, and a
// look at the rows as written.
#pragma once

#include "dealer/scores/game_record.h"
#include "dealer/scores/sql_score_store.h"
#include "tests/dealer/scores/postgres_cluster.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace scores_test {

using scores::DatabaseTarget;
using scores::GameRecord;
using scores::SeatRecord;

enum class Engine { kSqlite, kPostgres };

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::kSqlite ? "Sqlite" : "Postgres";
}

// Final hands that rank as their names say.
inline constexpr poker::Hand kFlush{1, 3, 5, 7, 9};         // clubs A 3 5 7 9
inline constexpr poker::Hand kAces{1, 14, 29, 44, 10};      // pair of aces
inline constexpr poker::Hand kHighCard{2, 17, 32, 47, 12};  // queen high
inline constexpr poker::Hand kQueens{12, 25, 29, 44, 10};   // pair of queens

struct Player {
    Player(QString n, poker::Hand f = kHighCard, bool fold = false, QString a = {})
        : nick(std::move(n)), final(f), folded(fold), account(std::move(a)) {}
    QString nick;
    poker::Hand final;
    bool folded;
    QString account;
};

inline QDateTime At(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// A game placed as PlaceSeats places it; every seat was dealt 01..05 and threw two away.
inline GameRecord Game(const QString& id, const QDateTime& at, const std::vector<Player>& players) {
    GameRecord g;
    g.gameId = id;
    g.finishedAt = at;
    g.channel = QStringLiteral("#velmora");
    for (const Player& p : players) {
        SeatRecord s;
        s.identity = scores::Identity(p.account, p.nick);
        s.name = p.nick;
        s.dealt = {1, 2, 3, 4, 5};
        s.final = p.final;
        s.discards = 2;
        s.folded = p.folded;
        g.seats.push_back(s);
    }
    scores::PlaceSeats(g.seats);
    return g;
}

// The rows a query gives, each as its columns, through a connection of the test's own.
inline std::vector<QVariantList> Rows(const DatabaseTarget& t, const QString& sql) {
    std::vector<QVariantList> rows;
    const QString name = QStringLiteral("test-look");
    {
        const bool sqlite = t.kind == DatabaseTarget::Kind::kSqlite;
        QSqlDatabase db = QSqlDatabase::addDatabase(
            sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        if (sqlite) {
            db.setDatabaseName(t.path);
        } else {
            db.setHostName(t.host);
            db.setPort(t.port);
            db.setUserName(t.user);
            db.setPassword(QString::fromUtf8(t.password));
            db.setDatabaseName(t.database);
        }
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i) {
                row << q.value(i);
            }
            rows.push_back(row);
        }
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

inline qint64 Count(const DatabaseTarget& t, const QString& table) {
    const auto rows = Rows(t, QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return rows.empty() ? -1 : rows.front().front().toLongLong();
}

// A fresh database of the test's engine: target() names it, MakeStore opens a store on it.
class StoreTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::kSqlite) {
            ASSERT_TRUE(dir_.isValid());
            target_.kind = DatabaseTarget::Kind::kSqlite;
            target_.path = dir_.filePath(QStringLiteral("data/velmora-dealer/scores.sqlite"));
            return;
        }
        QString why;
        cluster_ = PostgresCluster::Shared(&why);
        if (!cluster_) {
            GTEST_SKIP() << why.toStdString();
        }
        ASSERT_TRUE(cluster_->Start(&why)) << why.toStdString();
        target_.kind = DatabaseTarget::Kind::kPostgres;
        target_.host = cluster_->host();
        target_.port = cluster_->port();
        target_.user = QString::fromLatin1(PostgresCluster::kUser);
        target_.password = PostgresCluster::kPassword;
        target_.database = cluster_->NewDatabase(&why);
        ASSERT_FALSE(target_.database.isEmpty()) << why.toStdString();
    }

    std::unique_ptr<scores::SqlScoreStore> MakeStore(
        scores::Season season = scores::Season::kQuarter) {
        return std::make_unique<scores::SqlScoreStore>(target_, season);
    }
    const DatabaseTarget& target() const { return target_; }

    QTemporaryDir dir_;
    DatabaseTarget target_;
    PostgresCluster* cluster_ = nullptr;
};

}  // namespace scores_test

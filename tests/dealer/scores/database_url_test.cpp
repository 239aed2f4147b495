// What --database takes, and the default file.
#include "dealer/scores/database_url.h"

#include <gtest/gtest.h>

namespace scores {
namespace {

TEST(DatabaseUrl, TakesSqliteAndPostgresqlTargets) {
    QString error;
    const auto file = ParseDatabaseUrl("sqlite:/srv/poker/scores.sqlite", &error);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, DatabaseTarget::Kind::kSqlite);
    EXPECT_EQ(file->path, "/srv/poker/scores.sqlite");

    struct Case {
        const char* url;
        const char* user;
        const char* host;
        int port;
        const char* database;
    };
    for (const Case& c :
         {Case{"postgresql://dealer@db.example.org/poker", "dealer", "db.example.org", 5432,
               "poker"},
          Case{"postgresql://dealer@127.0.0.1:6543/poker", "dealer", "127.0.0.1", 6543, "poker"},
          Case{"postgres://dealer@%2Frun%2Fpostgresql/poker", "dealer", "/run/postgresql", 5432,
               "poker"}}) {
        const auto t = ParseDatabaseUrl(c.url, &error);
        ASSERT_TRUE(t) << c.url << ": " << error.toStdString();
        EXPECT_EQ(t->kind, DatabaseTarget::Kind::kPostgres);
        EXPECT_EQ(t->user, c.user);
        EXPECT_EQ(t->host, c.host);
        EXPECT_EQ(t->port, c.port);
        EXPECT_EQ(t->database, c.database);
        EXPECT_TRUE(t->password.isEmpty());
    }
}

TEST(DatabaseUrl, RefusesWhatItCannotTakeAndSaysWhy) {
    struct Case {
        const char* url;
        const char* says;
    };
    // Each message must contain the given word: a port above 65535 names "port", and an unknown
    // scheme or a bare path shows the accepted sqlite:PATH form.
    for (const Case& c :
         {Case{"sqlite:", "path"}, Case{"postgresql://dealer:secret@db/poker", "password-file"},
          Case{"postgresql://db/poker", "USER@HOST"}, Case{"postgresql://dealer@db", "USER@HOST"},
          Case{"postgresql://dealer@db:99999/poker", "port"},
          Case{"mysql://dealer@db/poker", "sqlite:PATH"},
          Case{"/srv/scores.sqlite", "sqlite:PATH"}}) {
        QString error;
        EXPECT_FALSE(ParseDatabaseUrl(c.url, &error)) << c.url;
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << c.url << ": " << error.toStdString();
    }
}

TEST(DatabaseUrl, TheDefaultFileIsInTheDataFolder) {
    // XDG_DATA_HOME is saved and written back so later tests in the binary see the value they
    // started with.
    const QByteArray was = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/velmora-data-home");
    // The default file is $XDG_DATA_HOME/velmora-dealer/scores.sqlite.
    EXPECT_EQ(DefaultScoresPath(), "/tmp/velmora-data-home/velmora-dealer/scores.sqlite");
    qputenv("XDG_DATA_HOME", was);
}

TEST(DatabaseUrl, DescriptionsNeverHoldThePassword) {
    DatabaseTarget t;
    t.kind = DatabaseTarget::Kind::kPostgres;
    t.user = "dealer";
    t.host = "db";
    t.database = "poker";
    t.password = "secret";
    // Describe fills in port 5432 when none was set and shows user@host:port/database with no
    // password.
    EXPECT_EQ(t.Describe(), "dealer@db:5432/poker");
}

}  // namespace
}  // namespace scores

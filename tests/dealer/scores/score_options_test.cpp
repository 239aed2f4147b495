// The dealer's score options taken together.
#include "dealer/scores/score_options.h"

#include <gtest/gtest.h>

namespace scores {
namespace {

// Checks ScoreSettingsFrom, which turns the parsed score arguments into settings or an error
// message. Empty arguments keep scores in the default SQLite file, by quarter. --no-scores turns
// keeping off, and MakeScoreStore then makes no store. Options that contradict each other are
// refused, with the message naming the option at fault.
TEST(ScoreOptions, DefaultsToTheFileInTheDataFolderByQuarter) {
    QString error;
    const auto s = ScoreSettingsFrom({}, &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_TRUE(s->keep);
    EXPECT_EQ(s->target.kind, DatabaseTarget::Kind::kSqlite);
    EXPECT_EQ(s->target.path, DefaultScoresPath());
    EXPECT_EQ(s->season, Season::kQuarter);
}

TEST(ScoreOptions, TakeADatabaseItsPasswordAndASeason) {
    ScoreArguments a;
    a.database = "postgresql://dealer@db/poker";
    // The password arrives apart from the URL, since a URL holding one is refused.
    a.password = QByteArray("secret");
    a.season = "month";
    QString error;
    const auto s = ScoreSettingsFrom(a, &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_EQ(s->target.kind, DatabaseTarget::Kind::kPostgres);
    EXPECT_EQ(s->target.password, "secret");
    EXPECT_EQ(s->season, Season::kMonth);

    ScoreArguments none;
    none.noScores = true;
    // A season is still checked and accepted when scores are off.
    none.season = "none";
    const auto off = ScoreSettingsFrom(none, &error);
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->keep);
    EXPECT_EQ(MakeScoreStore(*off), nullptr);
}

TEST(ScoreOptions, RefuseWhatCannotGoTogether) {
    struct Case {
        ScoreArguments arguments;
        const char* says;
    };
    // A password is refused both with an explicit SQLite file and with the default, which is also
    // SQLite. Both messages mention PostgreSQL.
    ScoreArguments noScoresWithFile;
    noScoresWithFile.noScores = true;
    noScoresWithFile.database = "sqlite:/tmp/x.sqlite";
    ScoreArguments passwordForFile;
    passwordForFile.database = "sqlite:/tmp/x.sqlite";
    passwordForFile.password = QByteArray("secret");
    ScoreArguments passwordForDefault;
    passwordForDefault.password = QByteArray("secret");
    ScoreArguments year;
    year.season = "year";
    ScoreArguments badUrl;
    badUrl.database = "mysql://x@y/z";
    for (const Case& c :
         {Case{noScoresWithFile, "--no-scores"}, Case{passwordForFile, "PostgreSQL"},
          Case{passwordForDefault, "PostgreSQL"}, Case{year, "--season"},
          Case{badUrl, "--database"}}) {
        QString error;
        EXPECT_FALSE(ScoreSettingsFrom(c.arguments, &error)) << c.says;
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
        // Whichever option was wrong, the message must never echo the password given.
        EXPECT_FALSE(error.contains("secret"));
    }
}

}  // namespace
}  // namespace scores

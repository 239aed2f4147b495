// The lines the dealer says for !stats, !rank and !top, and reading the commands.
#include "dealer/scores/answers.h"
#include "dealer/scores/score_command.h"

#include <gtest/gtest.h>

namespace scores {
namespace {

// Checks the exact wording of the !stats, !rank and !top answers and how ParseScoreCommand reads
// command text. Every expectation is measured against kSummer, a mid-August 2025 UTC time, so the
// season labels come out as 2025 Q3 or August 2025. A Read can take three shapes. {true, value} is
// a read that found a standing. {true, nullopt} is a read that found nothing. A
// default-constructed Read is a failed read, which all three lines answer with the same apology.
// The third AnswerContext field, when false, adds a notice that scores are not being kept.
const QDateTime kSummer = QDateTime::fromString("2025-08-14T20:00:00Z", Qt::ISODate);

// The rating 6.94 is set directly rather than derived from the counts, and every line prints it
// with one decimal, as 6.9.
Standing Kim() {
    Standing s;
    s.identity = "n:kim";
    s.name = "Kim";
    s.games = 12;
    s.wins = 5;
    s.points = 84;
    s.rating = 6.94;
    s.rank = 2;
    return s;
}

// Wraps s as a read that succeeded and found a standing.
Read<std::optional<Standing>> Found(const Standing& s) {
    return {true, s};
}

TEST(Answers, StatsRankAndTopLines) {
    const AnswerContext quarter{Season::kQuarter, kSummer, true};
    Standing kim = Kim();
    EXPECT_EQ(StatsLine("kim", Found(kim), quarter),
              "Kim: 12 games, 5 wins, 84 points, rank 2 in 2025 Q3 (rating 6.9)");
    kim.bestHand = poker::EvaluateHand({1, 14, 27, 5, 18});  // aces full of fives
    EXPECT_EQ(StatsLine("kim", Found(kim), quarter),
              "Kim: 12 games, 5 wins, 84 points, rank 2 in 2025 Q3 (rating 6.9); best hand: "
              "Full house, aces over fives");
    EXPECT_EQ(RankLine("kim", Found(kim), quarter), "Kim: rank 2 in 2025 Q3 (rating 6.9)");

    // With every count at 1 the words turn singular (game, win, point). Season::kNone drops the
    // "in PERIOD" part that the quarter lines carry.
    Standing one = Kim();
    one.games = one.wins = one.points = 1;
    EXPECT_EQ(StatsLine("Kim", Found(one), AnswerContext{Season::kNone, kSummer, true}),
              "Kim: 1 game, 1 win, 1 point, rank 2 (rating 6.9)");
    // Rank 0 reads as not ranked. Under the endless season the line then gives the days since the
    // player was last seen instead of a rating.
    one.rank = 0;
    EXPECT_EQ(RankLine("Kim", Found(one), AnswerContext{Season::kNone, kSummer, true}),
              "Kim: not ranked (not seen for 91 days)");

    Standing lee = Kim();
    lee.name = "Lee";
    lee.rating = 3.25;
    lee.rank = 2;
    kim.rank = 1;
    // Ratings are rounded to one decimal, so Lee's 3.25 shows as 3.3. The list follows the order
    // of the given standings, numbered by their rank fields.
    EXPECT_EQ(TopLine({true, {kim, lee}}, AnswerContext{Season::kMonth, kSummer, true}),
              "Top in August 2025: 1. Kim 6.9, 2. Lee 3.3");
    // An empty but successful read is not an error: it gets its own sentence, still naming the
    // period.
    EXPECT_EQ(TopLine({true, {}}, quarter), "Top in 2025 Q3: nobody has played yet.");
}

TEST(Answers, UnknownUnreadableAndNotKept) {
    const AnswerContext quarter{Season::kQuarter, kSummer, true};
    EXPECT_EQ(StatsLine("Zed", {true, std::nullopt}, quarter), "No games for Zed in 2025 Q3.");
    EXPECT_EQ(RankLine("Zed", {true, std::nullopt}, AnswerContext{Season::kNone, kSummer, true}),
              "No games for Zed yet.");
    // The same sentence answers a failed read for all three commands, whatever the season.
    const QString unreadable = "Scores cannot be read right now; please ask again later.";
    EXPECT_EQ(StatsLine("Kim", {}, quarter), unreadable);
    EXPECT_EQ(RankLine("Kim", {}, quarter), unreadable);
    EXPECT_EQ(TopLine({}, quarter), unreadable);
    // Scores not being kept does not stop the answer; the notice is appended at the end of the
    // line.
    const AnswerContext waiting{Season::kQuarter, kSummer, false};
    EXPECT_TRUE(StatsLine("Kim", Found(Kim()), waiting)
                    .endsWith("(Scores are not being kept right now; the latest games wait.)"));
    EXPECT_TRUE(TopLine({true, {Kim()}}, waiting).contains("not being kept"));
}

TEST(Answers, NeverSayWhatPlayersProgramsReadAsTheTable) {
    const AnswerContext quarter{Season::kQuarter, kSummer, true};
    // An unknown name is repeated only when it could not pass for a deal or a roster entry.
    for (const char* name : {"xDEALx", "HANDS", "Tollivane Poker Dealer"}) {
        const QString line = StatsLine(name, {true, std::nullopt}, quarter);
        // The fallback sentence names nobody, so it cannot be mistaken for one of those lines.
        EXPECT_EQ(line, "No games for that name.") << name;
    }
}

TEST(Answers, StayWithinOneIrcLine) {
    std::vector<Standing> many;
    // kTopCount names of 60 two-byte é characters each are far more than one line can hold in
    // UTF-8. TopLine must therefore cut the list short and mark the cut with an ellipsis (U+2026).
    for (int i = 1; i <= kTopCount; ++i) {
        Standing s = Kim();
        s.name = QString(60, QChar(u'é')) + QString::number(i);
        s.rank = i;
        many.push_back(s);
    }
    const QString top = TopLine({true, many}, AnswerContext{Season::kQuarter, kSummer, false});
    // The limit is in bytes, not characters, so the check measures the UTF-8 form.
    EXPECT_LE(top.toUtf8().size(), kMaxLineBytes);
    EXPECT_TRUE(top.startsWith("Top in 2025 Q3: 1. ")) << top.toStdString();
    EXPECT_TRUE(top.endsWith(QChar(0x2026)));
}

TEST(ScoreCommands, ReadTheThreeCommands) {
    struct Case {
        const char* text;
        std::optional<ScoreCommand::Kind> kind;
        const char* nick;
    };
    // The command word is matched case-insensitively, and surrounding spaces are ignored. Only the
    // first word after !stats or !rank becomes the nick. !top ignores any name. A longer word such
    // as !topper, a missing "!" and empty text all give no command.
    for (const Case& c : {Case{"!stats", ScoreCommand::Kind::kStats, ""},
                          Case{"  !STATS   Kim  ", ScoreCommand::Kind::kStats, "Kim"},
                          Case{"!rank Lee and more", ScoreCommand::Kind::kRank, "Lee"},
                          Case{"!top", ScoreCommand::Kind::kTop, ""},
                          Case{"!top Kim", ScoreCommand::Kind::kTop, ""},
                          Case{"!topper", std::nullopt, ""}, Case{"stats Kim", std::nullopt, ""},
                          Case{"I'm in", std::nullopt, ""}, Case{"", std::nullopt, ""}}) {
        const auto parsed = ParseScoreCommand(QString::fromUtf8(c.text));
        ASSERT_EQ(parsed.has_value(), c.kind.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->kind, *c.kind) << c.text;
            EXPECT_EQ(parsed->nick, QString::fromUtf8(c.nick)) << c.text;
        }
    }
}

}  // namespace
}  // namespace scores

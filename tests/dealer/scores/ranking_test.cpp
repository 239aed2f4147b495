// The rating's damping, and the periods a game counts in.
#include "dealer/scores/ranking.h"

#include <gtest/gtest.h>

namespace scores {
namespace {

// Checks the rating formula, the period keys and labels a game time falls into, the cutoff for
// stale players, and the season names the option accepts. At parses an ISO 8601 time and keeps any
// offset. The period cases show that keys are taken from the UTC time.
QDateTime At(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

TEST(Rating, DampsFewGamesAndApproachesTheAverage) {
    EXPECT_EQ(Rating(0, 0), 0.0);
    // The expected values fit the average points times g³/(g³+20). One game of 10 gives 10·1/21,
    // and two games averaging 10 give 10·8/28.
    EXPECT_NEAR(Rating(1, 10), 10.0 / 21, 1e-12);
    EXPECT_NEAR(Rating(2, 20), 10.0 * 8 / 28, 1e-12);
    EXPECT_NEAR(Rating(100, 500), 5.0, 0.001);
    // One lucky win does not outrank a steady record; a few more wins do.
    EXPECT_LT(Rating(1, 10), Rating(20, 60));
    EXPECT_LT(Rating(3, 30), Rating(20, 120));
    // Five games averaging 10 (about 8.6) beat twenty averaging 6 (about 6.0), while three
    // averaging 10 (about 5.7) do not.
    EXPECT_GT(Rating(5, 50), Rating(20, 120));
    // More games of one average never rank lower.
    for (int g = 1; g < 50; ++g) {
        EXPECT_LT(Rating(g, 5 * g), Rating(g + 1, 5 * (g + 1)));
    }
}

TEST(Periods, QuarterMonthAndAllTimeInUtc) {
    struct Case {
        const char* time;
        const char* quarter;
        const char* month;
    };
    for (const Case& c : {Case{"2025-01-01T00:00:00Z", "2025-Q1", "2025-01"},
                          Case{"2025-03-31T23:59:59Z", "2025-Q1", "2025-03"},
                          Case{"2025-04-01T00:30:00+02:00", "2025-Q1", "2025-03"},
                          Case{"2025-12-31T12:00:00Z", "2025-Q4", "2025-12"}}) {
        const QDateTime t = At(c.time);
        EXPECT_EQ(PeriodKey(Season::kQuarter, t), QLatin1String(c.quarter)) << c.time;
        EXPECT_EQ(PeriodKey(Season::kMonth, t), QLatin1String(c.month)) << c.time;
        EXPECT_EQ(PeriodKey(Season::kNone, t), "all");
        // A game counts in all three periods at once, listed as all time, then quarter, then
        // month.
        EXPECT_EQ(PeriodKeys(t), (QStringList{"all", c.quarter, c.month}));
    }
    const QDateTime t = At("2025-08-14T20:00:00Z");
    EXPECT_EQ(PeriodLabel(Season::kQuarter, t), "2025 Q3");
    EXPECT_EQ(PeriodLabel(Season::kMonth, t), "August 2025");
    EXPECT_EQ(PeriodLabel(Season::kNone, t), "all time");
}

TEST(Periods, OnlyTheEndlessSeasonLeavesOutPlayersByTime) {
    const QDateTime now = At("2025-08-14T20:00:00Z");
    // A cutoff of 0 means nobody is left out by time. Only kNone cuts at now minus
    // kStaleAfterDays, in milliseconds since the epoch.
    EXPECT_EQ(RankedSince(Season::kQuarter, now), 0);
    EXPECT_EQ(RankedSince(Season::kMonth, now), 0);
    EXPECT_EQ(RankedSince(Season::kNone, now), now.addDays(-kStaleAfterDays).toMSecsSinceEpoch());
}

TEST(Seasons, AreNamedAsTheOptionTakesThem) {
    EXPECT_EQ(SeasonNamed("quarter"), Season::kQuarter);
    EXPECT_EQ(SeasonNamed("month"), Season::kMonth);
    EXPECT_EQ(SeasonNamed("none"), Season::kNone);
    // Any other name, such as "year", gives no season.
    EXPECT_EQ(SeasonNamed("year"), std::nullopt);
}

}  // namespace
}  // namespace scores

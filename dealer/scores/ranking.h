// How players are ranked, and over which stretch of time.
//
// A player's rating is the average points per game (game_record.h) damped by the number of
// games g:
//
//     rating = points / g × g³ / (g³ + kDamping)
//
// With kDamping = 20 a single lucky win counts for less than half of its worth (g = 2: 0.29 of
// the average, g = 3: 0.57, g = 5: 0.86, g = 10: 0.98), so a newcomer climbs within a handful
// of games and a few games cannot outrank a long record of the same average.
//
// Seasons: every game counts in three periods at once, the whole time ("all"), its calendar
// quarter ("2025-Q3") and its month ("2025-07"), all in UTC. A dealer ranks over the period that
// holds the present time in the season it was given (--season quarter|month|none); so a new
// season starts everyone afresh, and a player not seen this season is left out of the ranking.
// With no seasons, a player not seen for kStaleAfterDays is left out instead (the games stay).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace scores {

inline constexpr double kDamping = 20.0;
inline constexpr int kStaleAfterDays = 91;

double Rating(int games, int points);

enum class Season { kQuarter, kMonth, kNone };

// "quarter", "month", "none"; nothing for any other word.
std::optional<Season> SeasonNamed(const QString& word);

// The period of `season` that holds `time`: "2025-Q3", "2025-07" or "all".
QString PeriodKey(Season season, const QDateTime& time);
// The keys of every period a game finished at `time` counts in.
QStringList PeriodKeys(const QDateTime& time);
// How an answer names the period: "2025 Q3", "July 2025", "all time".
QString PeriodLabel(Season season, const QDateTime& time);

// Players last seen before this time (milliseconds since the epoch, UTC) are left out of the
// ranking of the period that holds `now`.
qint64 RankedSince(Season season, const QDateTime& now);

}  // namespace scores

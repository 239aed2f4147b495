// The dealer's answers to !stats, !rank and !top: one line each, from the values the store read.
//
//   !stats [NICK]  "Kim: 12 games, 5 wins, 84 points, rank 2 in 2025 Q3 (rating 6.9); best
//                   hand: Full house, kings over sevens"
//   !rank [NICK]   "Kim: rank 2 in 2025 Q3 (rating 6.9)"
//   !top           "Top in 2025 Q3: 1. Kim 6.9, 2. Lee 5.2, 3. Sam 4.0" (the ratings, kTopCount
//                   players at most)
//
// A player without games gets "No games for Kim in 2025 Q3.", a read that failed says so, and
// while games wait in memory the line adds that scores are not being kept. Lines stay under
// kMaxLineBytes of UTF-8, and none holds what the players' programs would read as a deal, the
// final hands or a roster entry: a name that would is not repeated.
#pragma once

#include "dealer/scores/score_store.h"

#include <QString>

#include <optional>
#include <vector>

namespace scores {

inline constexpr int kTopCount = 5;
inline constexpr int kMaxLineBytes = 400;

struct AnswerContext {
    Season season = Season::kQuarter;
    QDateTime now;        // picks the period
    bool keeping = true;  // false: games wait in memory
};

QString StatsLine(const QString& asked, const Read<std::optional<Standing>>& found,
                  const AnswerContext& context);
QString RankLine(const QString& asked, const Read<std::optional<Standing>>& found,
                 const AnswerContext& context);
QString TopLine(const Read<std::vector<Standing>>& top, const AnswerContext& context);
// The answer of a dealer that keeps no scores (--no-scores).
QString NoScoresLine();

}  // namespace scores

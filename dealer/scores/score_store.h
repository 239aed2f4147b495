// Where finished games are kept and players' standings read from, behind one small interface:
// the SQL store (sql_score_store.h) on SQLite or PostgreSQL, or nothing at all (--no-scores).
//
// A store never holds up a game: Record takes the game whatever the database's state, and a
// game that cannot be written now waits in memory until a later Record or Retry writes it.
// Health says whether games are being kept; answers are read from the database only.
#pragma once

#include "common/poker/hand_eval.h"
#include "dealer/scores/game_record.h"
#include "dealer/scores/ranking.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace scores {

// A player's figures in one period (ranking.h).
struct Standing {
    QString identity;
    QString name;  // the nick of the player's latest game
    int games = 0;
    int wins = 0;
    int points = 0;
    double rating = 0.0;
    int rank = 0;  // 1 = best; 0: left out of the ranking (not seen for too long)
    poker::HandValue bestHand = poker::kNoHand;
    QDateTime lastSeen;
};

// A read that may fail: `ok` false when the database could not be read.
template <typename T>
struct Read {
    bool ok = false;
    T value{};
};

struct StoreHealth {
    bool keeping = true;  // false: games wait in memory, or there is no database
    QString problem;      // why not, for the log and the answers
    int waiting = 0;      // games kept in memory for a later write
    int dropped = 0;      // games given up because too many waited
};

class ScoreStore {
public:
    virtual ~ScoreStore() = default;

    // Keeps the game (a game that ranks nobody is ignored). Returns whether it and every game
    // waiting before it are now written.
    virtual bool Record(const GameRecord& game) = 0;
    // Writes the games waiting in memory, if the database can now be reached; true when none
    // waits any more.
    virtual bool Retry() = 0;
    // The standing in the period that holds `now` of the player with this identity, or failing
    // that of the player whose latest nick was `name`; an empty value: no games there.
    virtual Read<std::optional<Standing>> Find(const QString& identity, const QString& name,
                                               const QDateTime& now) = 0;
    // The best `count` players of the period that holds `now`, best first.
    virtual Read<std::vector<Standing>> Top(int count, const QDateTime& now) = 0;
    virtual StoreHealth Health() const = 0;
    // The season the store ranks by, for the answers' words.
    virtual Season SeasonOf() const = 0;
    // Lines for the dealer's log since the last call: a change of health, a file moved aside.
    virtual QStringList TakeNotices() { return {}; }
};

}  // namespace scores

// Follows a game as the window plays it and works out what the aids show: the user's hand and
// its name, the showdown with every hand named and the winners, the honest-dealer check, and
// the history line written when a game has been seen to its end. It only reads the game.
#pragma once

#include "aids/dealer_check.h"
#include "aids/history_file.h"
#include "game/game.h"
#include "poker/draw_odds.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <vector>

namespace aids {

// The moves the window forwards, after the game has handled them.
enum class Move {
    kRegister,
    kGetPlayers,
    kGetCards,
    kNewCards,
    kMark,
    kDiscard,
    kSort,
    kFold,
    kShowAll
};

struct SeatResult {
    int seat = 0;  // 1-6
    QString name;  // from the roster, else "Player N"
    poker::Hand cards{};
    poker::HandValue value = poker::kNoHand;  // kNoHand: folded, empty or unreadable
    bool winner = false;
    bool mine = false;
};

struct Showdown {
    std::vector<SeatResult> seats;  // the seats the table shows, in order
    QStringList winners;
    QString winningHand;  // in words
    CheckVerdict check;
    bool played = false;  // the user had cards in this game
};

class TableWatch {
public:
    explicit TableWatch(const game::Game& game, QString historyPath = DefaultHistoryPath(),
                        std::function<QDateTime()> now = {});

    void After(Move move);

    // The user's hand while it is on the table (after Get Cards or New Cards), in its order.
    std::optional<poker::Hand> Hand() const;
    // The marked positions, bit p for position p.
    poker::DiscardMask Marks() const;
    // True between Get Cards and Discard: the marks are a discard still to come.
    bool Choosing() const;
    // The last showdown seen, until the next Register.
    const std::optional<Showdown>& showdown() const { return showdown_; }
    // Why the last history line could not be written; empty when it was.
    const QString& historyError() const { return historyError_; }
    const QString& historyPath() const { return historyPath_; }

private:
    void TakeShowdown();
    QString SeatName(int seat) const;

    const game::Game& game_;
    QString historyPath_;
    std::function<QDateTime()> now_;
    QString dealLine_;  // the deal the discard below belongs to
    std::vector<int> discarded_;
    bool folded_ = false;
    std::optional<Showdown> showdown_;
    QString recordedKey_;  // the game last written to the history
    QString historyError_;
};

}  // namespace aids

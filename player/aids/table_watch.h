// Follows a game as the window plays it and works out what the aids show: the user's hand and
// its name, the showdown with every hand named and the winners, the honest-dealer check, and
// the history line written when a game has been seen to its end. It only reads the game.
#pragma once

#include "common/fairdeck/fair_check.h"
#include "common/poker/draw_odds.h"
#include "player/aids/dealer_check.h"
#include "player/aids/history_file.h"
#include "player/game/game.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <vector>

namespace aids {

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
    fairdeck::FairVerdict fair;  // kNoCommitment when the dealer committed to nothing
    bool played = false;         // the user had cards in this game
};

class TableWatch {
public:
    explicit TableWatch(const game::Game& game, QString historyPath = DefaultHistoryPath(),
                        std::function<QDateTime()> now = {});

    // Follows a move the game has made: Register, once its registration has gone out, begins a
    // new game; Discard notes the cards thrown, Fold the fold, Show All takes the showdown; the
    // other moves change nothing here.
    void After(game::Move move);

    // The line to send the dealer by ESP after "I'm in", once: the user's own fair-deck seed,
    // when the dealer has committed to its deck since its last banner. Empty otherwise.
    QString TakeSeedLine();
    // Where the seeds come from (tests give fixed bytes); the system's random source otherwise.
    void SetRandomBytes(std::function<QByteArray(int)> randomBytes) {
        randomBytes_ = std::move(randomBytes);
    }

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
    // The dealer of the last game the user played to its end: from the history when the watch
    // was made, then from each game it writes there. Empty when there is none.
    const QString& lastDealer() const { return lastDealer_; }

private:
    void TakeShowdown();
    QString SeatName(int seat) const;
    // The fair-deck check from the lines after the dealer's last banner.
    fairdeck::FairVerdict CheckFairDeck(const UserCards& user, const FinalHands& finals,
                                        const QString& handsLine);

    const game::Game& game_;
    QString historyPath_;
    std::function<QDateTime()> now_;
    QString dealLine_;  // the deal the discard below belongs to
    std::vector<int> discarded_;
    bool folded_ = false;
    std::optional<Showdown> showdown_;
    QString recordedKey_;  // the game last written to the history
    std::function<QByteArray(int)> randomBytes_;
    QByteArray commitment_;  // the commitment seen at Register, and the seed sent for it
    QByteArray mySeed_;
    QString seedLine_;  // still to be sent
    // Secrets revealed in the games seen so far, each with the game it belongs to.
    std::vector<std::pair<QString, QByteArray>> secrets_;
    QString historyError_;
    QString lastDealer_;
};

}  // namespace aids

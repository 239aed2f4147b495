// Which game button the dealer's newest lines call for: the banner (Register), the roster (Get
// Players), a deal (Get Cards), a redeal (New Cards), the final hands (Show All), and a time
// limit the dealer announced ("within 120 seconds"), the dealer refusing the user's discard, and
// the dealer leaving the locale. The lines
// are judged as the handlers judge them, sender checks included, so a deal that another avatar
// sends raises nothing.
#pragma once

#include "player/game/game_buttons.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace game {

struct TurnCue {
    enum class Kind { Button, TimeLimit, DealerLeft, DiscardRefused };
    Kind kind = Kind::Button;
    Move turn = Move::Register;  // the button, for Kind::Button
    int seconds = 0;             // for Kind::TimeLimit
    QString dealer;              // for a banner: the dealer's name it gives

    bool operator==(const TurnCue&) const = default;
};

// The cues in `newLines`, oldest first. `host` is the dealer's name the handlers would use. A
// banner line of the dealer's (of anyone's while `host` is empty) calls for Register and names
// the dealer for the lines after it; another avatar's banner calls for nothing.
std::vector<TurnCue> RecogniseTurns(const QStringList& newLines, QStringView host,
                                    QStringView marker);

// The seconds of "within N second(s)" in the text; nothing when it holds no such limit.
std::optional<int> AnnouncedLimit(QStringView text);

// What the cues mean for the buttons: the ones whose message has come and that the user has
// not clicked since, and the time limit that is running. Pure state; the window shows it.
class TurnBoard {
public:
    // Takes the cues of newly arrived lines; `now` in seconds on a steady clock. Returns the
    // buttons that became due with these lines (empty when none did).
    std::vector<Move> Take(const std::vector<TurnCue>& cues, double now);
    // The user clicked the button of `turn`: it is no longer due, and a limit it ends stops.
    void Clicked(Move turn);
    // Discard or Fold: the discard's time limit no longer concerns the user, unless the dealer
    // refuses the discard and asks for it again: then the same limit runs on.
    void DiscardDone();
    // Stops the running limit (it was announced before the program began to watch).
    void StopLimit() { deadline_.reset(); }
    // Why the last limit stopped before its time ("dealer left"); empty while one runs, and
    // once a new game or limit begins.
    const QString& StoppedWhy() const { return stoppedWhy_; }

    bool Due(Move turn) const;
    // Whole seconds left of the running limit (rounded up), and what it is for; nothing when no
    // limit runs or it has run out.
    std::optional<int> SecondsLeft(double now) const;
    // "to register" or "to discard".
    const QString& LimitFor() const { return limitFor_; }
    // The dealer's name from the last banner seen; empty before any.
    const QString& dealer() const { return dealer_; }

private:
    bool due_[kMoveCount] = {};
    std::optional<double> deadline_;
    std::optional<double> discardDeadline_;  // kept from Discard until the game's next step
    QString limitFor_;
    QString stoppedWhy_;
    QString dealer_;
    std::optional<Move> last_;  // the last button the dealer's lines called for
};

}  // namespace game

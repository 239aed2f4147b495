// The turn alert: follows the chat as it grows and, when the dealer's message that a game button
// reads has come for this user, marks that button with a bold frame (its caption and enabled
// state stay as they are), asks for attention when the window is not active, and counts down a
// time limit the dealer announced. The same layer draws the keyboard focus visibly.
#pragma once

#include "player/chatlink/transcript_watch.h"
#include "player/game/game.h"
#include "player/game/turn_cues.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace app {

class MarkLayer;
class CountdownBox;

class TurnAlert : public QObject {
    Q_OBJECT
public:
    // `busy` is true while a click is being handled: the chat is not read meanwhile. Listens to
    // the game's moves from now on: build it after the window's own controls listen.
    TurnAlert(QWidget* window, const game::Game& game,
              std::unique_ptr<chatlink::TranscriptWatch> watch, std::function<bool()> busy);
    ~TurnAlert() override;

    // Reads the chat every `every` while the alert is on (zero: only when CheckNow is called).
    void Start(std::chrono::milliseconds every);
    void Stop();
    // The setting: off stops the reading, the marks and the countdown.
    void SetEnabled(bool on);
    // While no chat client runs there is nothing to read: PauseReads stops the reads on the timer
    // until ResumeReads (a click still reads the chat).
    void PauseReads();
    void ResumeReads();
    bool readsPaused() const { return paused_; }
    bool enabled() const { return enabled_; }

    // Reads the lines that came since the last read and marks what they call for. Skipped while
    // `busy`.
    void CheckNow();
    // The buttons' states changed: the marks follow them.
    void ButtonsChanged();

    // The chat link is down (or the client is out of the locale): a running countdown shows
    // that it stopped, and why; it goes on when the link is back.
    void SetLinkDown(bool down);

    // Runs after each read that brought lines, once they have been looked at.
    std::function<void()> onLinesRead;

    // Seconds on a steady clock; tests replace it.
    void SetClock(std::function<double()> now) { now_ = std::move(now); }

    // Whether the button of that object name carries the mark now.
    bool Marked(const QString& button) const;
    // "57 s" and "left to discard" while a limit runs; empty otherwise.
    QString CountdownText() const;
    // How often the window asked for attention.
    int attentionRequests() const { return attentionRequests_; }
    const game::TurnBoard& board() const { return board_; }
    QWidget* countdown() const;

private:
    // After a game button's move was made: its mark goes.
    void AfterMove(game::Move move);
    // Hands the lines that came to the board: read from the chat, or only those a click read.
    void Check(bool read);
    void Tick();
    void UpdateCountdownTimer();

    QWidget* window_;
    const game::Game& game_;
    std::unique_ptr<chatlink::TranscriptWatch> watch_;
    std::function<bool()> busy_;
    std::function<double()> now_;
    game::TurnBoard board_;
    QTimer readTimer_;
    QTimer countdownTimer_;
    MarkLayer* layer_ = nullptr;
    CountdownBox* countdown_ = nullptr;
    std::chrono::milliseconds every_{0};
    bool enabled_ = true;
    bool paused_ = false;
    bool firstRead_ = true;
    bool linkDown_ = false;
    quint64 clickReadsSeen_ = 0;  // the game's click reads counted at the last check
    int attentionRequests_ = 0;
};

}  // namespace app

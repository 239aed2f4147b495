// RodirEdozaz, the game window: the card table, the game buttons, the dealer's name, the
// Stay on Top box and the Help button, and the hidden controls that hold the chat text, the
// transcript lines and the roster. Each click is forwarded to the game; whenever the game
// signals a change, the controls show its state.
#pragma once

#include "player/app/help_windows.h"
#include "player/app/keyboard_play.h"
#include "player/app/link_watch.h"
#include "player/chatlink/link_session.h"
#include "player/game/game.h"
#include "player/table/card_surface.h"

#include <QLabel>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace app {

class KeyboardPlay;
class TableAids;
class TableReader;
class TurnAlert;

// A control that is never shown and only holds text.
class HiddenTextBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    chatlink::ChatText text;  // a view of the game's text: mirroring it copies nothing

protected:
    void paintEvent(QPaintEvent*) override;
};

// A list box that is never shown and only holds its entries.
class HiddenListBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    chatlink::ChatLines entries;  // a view of the game's lines
};

class RodirEdozaz : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        table::CardLibrary* cards = nullptr;    // draws on surface
        table::CardSurface* surface = nullptr;  // the table's drawing surface
        chatlink::ChatLink* link = nullptr;
        // Shows a message to the user (application title, OK only). Tests record it; empty:
        // a message box owned by the window.
        std::function<void(const QString&)> showMessage;
        // Pauses between repeated sends while the chat client is busy.
        std::function<void(std::chrono::milliseconds)> pause;
        game::Game::Environment environment;
        // How often the turn alert reads the chat; zero: only when asked (tests).
        std::chrono::milliseconds watchEvery{0};
        // The link's socket: while no chat client runs, the alert stops reading and waits for it
        // to appear there (LinkSocketWatch). Empty: the alert reads on regardless.
        QString linkSocket;
    };

    explicit RodirEdozaz(Parts parts);
    ~RodirEdozaz() override;

    // Start-up after the card library is ready: the settings folder, the game's own start-up
    // (the chat link, the dealer's banner, the phase, the back design), centring, the settings
    // file, the working size, Stay on Top.
    void StartUp();

    // Clears the table to its background and draws it again for the current phase: what the
    // window does whenever it is exposed after being hidden, minimised or covered.
    void RepaintTable();

    game::Game& game() { return *game_; }
    chatlink::LinkSession& link() { return *session_; }
    const WatchedLink& watchedLink() const { return *watched_; }
    LinkMark* linkMark() const { return mark_; }
    // Waits for a chat client while none runs; null without Parts::linkSocket.
    LinkSocketWatch* linkSocketWatch() const { return socketWatch_; }
    HelpWindows& helpWindows() { return help_; }
    TableAids& aids() { return *aids_; }
    TurnAlert& turnAlert() { return *alert_; }
    KeyboardPlay& keyboard() { return *keyboard_; }
    TableReader& tableReader() { return *reader_; }
    PlaySettings& playSettings() { return playSettings_; }
    bool stayOnTop() const;

    // The settings file's full name.
    QString SettingsPath() const;

    // Called once, after the window's first paint.
    void SetFirstPaintHandler(std::function<void()> handler) { firstPaint_ = std::move(handler); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The game buttons from game::GameButtons, the other controls as designed.
    void BuildControls();
    // A click on a game button: the game plays it, then the messages it left are shown.
    void Press(game::Move move);
    // A click on discard box `index`.
    void Mark(int index);
    // After the game played a click: a move that was not made is told, and the table drawn
    // again.
    void ShowMove(game::Game::Outcome outcome);
    // Copies the game's control state onto the widgets.
    void ShowControls();
    void ApplyStayOnTop(bool onTop);
    void ShutDown();
    void ShowPendingMessages();

    Parts parts_;
    std::unique_ptr<WatchedLink> watched_;
    std::unique_ptr<chatlink::LinkSession> session_;
    std::unique_ptr<game::Game> game_;
    HelpWindows help_;
    std::unique_ptr<TableAids> aids_;
    PlaySettings playSettings_;
    TableReader* reader_ = nullptr;
    TurnAlert* alert_ = nullptr;
    KeyboardPlay* keyboard_ = nullptr;
    LinkMark* mark_ = nullptr;
    LinkSocketWatch* socketWatch_ = nullptr;
    bool inHandler_ = false;
    bool shutDown_ = false;
    QStringList pendingMessages_;
    std::function<void()> firstPaint_;

    std::array<QPushButton*, game::kMoveCount> buttons_{};  // the game buttons, by MoveIndex
    QPushButton* Help = nullptr;
    QCheckBox* StayOnTop = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* HostName = nullptr;
    std::array<QCheckBox*, game::kHandSize> DiscardThisCard{};
    std::array<QLabel*, game::kTableRows> PlayerNam{};
    QLabel* AllPlayers = nullptr;
    QLabel* NumPlayers = nullptr;
    HiddenListBox* ChatList = nullptr;
    HiddenListBox* List2 = nullptr;
    HiddenTextBox* WorldText = nullptr;
};

}  // namespace app

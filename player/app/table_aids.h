// The table's aids in the game window: a strip of a few words in the table's empty corner
// (below the name labels, above the Discard button), a tooltip on every card and name, and
// the Table and History windows, opened with Ctrl+T and Ctrl+H or the table's context menu.
// They follow the game through its signals and read it, telling it only the dealer of the user's
// last game, from the history. The one thing sent from here is the user's fair-deck seed, by ESP
// to the dealer right after "I'm in", when the dealer committed to its deck (docs/fair-deck.md).
#pragma once

#include "player/aids/table_watch.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>
#include <vector>

class QLabel;
class QWidget;

namespace app {

class TableWindow;
class HistoryWindow;

class TableAids : public QObject {
    Q_OBJECT
public:
    // The strip's room: under the sixth name label, above the chat link's mark.
    static QRect StripRoom() { return QRect(140, 271, 92, 38); }
    // The chat link's mark: the strip's last line, above the Discard button.
    static QRect LinkMarkRoom() { return QRect(140, 309, 92, 12); }

    // Listens to `game` from now on: build the aids after the window's own controls listen.
    TableAids(QWidget* window, game::Game& game, QString historyPath = aids::DefaultHistoryPath());
    ~TableAids() override;

    void ShowTableWindow();
    void ShowHistoryWindow();
    void CloseWindows();

    const aids::TableWatch& watch() const { return watch_; }
    aids::TableWatch& watch() { return watch_; }
    QLabel* strip() const { return strip_; }
    QWidget* tableWindow() const;
    QWidget* historyWindow() const;
    // The strip's lines as it shows them.
    QString StripText() const;
    // Who else claims to deal, as the strip says it ("⚠ Also dealing: Mallory") and as the Table
    // window says it in full; empty when only one avatar said the banner at Register.
    static QString ClaimsBrief(const game::Game& game);
    static QString ClaimsInFull(const game::Game& game);
    // The tooltip for a point of the game window; empty where there is none.
    QString ToolTipAt(const QPoint& pos) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After a click on a game button has been handled and the controls show it.
    void AfterMove(game::Move move, game::Game::Outcome outcome);
    // Sends the fair-deck seed the watch asked for, if any.
    void SendSeed();
    void Refresh();
    // The strip's lines, fullest first, each choice shorter than the one before: the first
    // that fits is shown. At the showdown the winner and the winning hand are in every choice;
    // a warning that others claim to deal leads every choice.
    std::vector<QStringList> StripChoices() const;
    std::vector<QStringList> StripGameChoices() const;

    QWidget* window_;
    game::Game& game_;
    aids::TableWatch watch_;
    QLabel* strip_ = nullptr;
    QPointer<TableWindow> table_;
    QPointer<HistoryWindow> history_;
};

}  // namespace app

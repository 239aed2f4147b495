// The Table window (the hand, the odds of the marked discard, the best discard on request, the
// showdown with every hand named and the dealer check) and the History window (the games seen
// to their end, with totals). Both are modeless and only read what they show.
#pragma once

#include "player/aids/table_watch.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableWidget;

namespace app {

class TableWindow : public QWidget {
    Q_OBJECT
public:
    // `owner`: the game window, which the window manager keeps it above.
    TableWindow(const aids::TableWatch& watch, const game::Game& game, QWidget* owner = nullptr);

    // Shows the current state of the table again; a best discard shown for another hand or
    // other marks is dropped.
    void Refresh();
    QString Text() const;

signals:
    void historyRequested();

private:
    void SuggestDiscard();

    const aids::TableWatch& watch_;
    const game::Game& game_;
    QLabel* text_ = nullptr;
    QPushButton* suggest_ = nullptr;
    QString suggestion_;  // the best discard, once asked for
    poker::Hand suggestedFor_{};
};

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(QString path, QWidget* owner = nullptr);

    // Reads the history file again.
    void Reload();
    QString TotalsText() const;
    QString NoticeText() const;
    int Rows() const;

private:
    QString path_;
    QLabel* totals_ = nullptr;
    QLabel* notice_ = nullptr;
    QTableWidget* list_ = nullptr;
};

// "K♣ K♦ 5♥ 9♠ 2♣"
QString CardsText(const std::vector<int>& cards);

}  // namespace app

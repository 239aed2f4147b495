// The card table in words, for screen readers: a focusable, invisible control over the table
// whose accessible description says what the table shows ("Your hand: 10 of hearts, marked;
// Ace of diamonds; ..."), the roster, and at the showdown every player's hand and its name.
// Each change is announced to assistive technology.
#pragma once

#include "player/aids/table_watch.h"

#include <QWidget>

namespace app {

// What the table shows, in words.
QString DescribeTable(const game::Game& game, const aids::TableWatch& watch);

class TableReader : public QWidget {
    Q_OBJECT
public:
    // Lies over the table's cards in `window`; it draws nothing and lets the mouse through. Reads
    // the table again whenever the game changes: build it after the aids, whose watch it reads.
    TableReader(QWidget* window, const game::Game& game, const aids::TableWatch& watch);

    // Reads the table again and announces it when it changed.
    void Refresh();
    const QString& text() const { return text_; }

signals:
    // The table's words changed: sent with the accessibility event that announces them.
    void announced(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const game::Game& game_;
    const aids::TableWatch& watch_;
    QString text_;
};

}  // namespace app

/*
 * Two dialogs over the aids. TableWindow rebuilds one rich-text label from scratch on each
 * Refresh: claims first, then either the showdown with final hands, both checks and any history
 * error (at game over), or the user's hand with the odds of the marked discard and any suggestion,
 * or a placeholder. HistoryWindow rereads the history file on Reload and shows totals and notices
 * above a table of records, newest first. Both are deleted when closed and close on Escape;
 * CardsText gives both their card lists.
 */
#include "player/app/aids_windows.h"

#include "player/app/table_aids.h"

#include "common/poker/draw_odds.h"
#include "player/app/layout.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// 0.1234 gives "12.3%".
QString Percent(double share) {
    return QString::number(share * 100.0, 'f', 1) + QLatin1Char('%');
}

std::vector<int> Vector(const poker::Hand& h) {
    return std::vector<int>(h.begin(), h.end());
}

// The label shows rich text, so names and messages are escaped; a name holding "<" would otherwise
// be read as markup.
QString Escaped(const QString& s) {
    return s.toHtmlEscaped();
}

}  // namespace

// Short card names joined by spaces; no cards give an empty text.
QString CardsText(const std::vector<int>& cards) {
    QStringList names;
    for (int c : cards) {
        names << poker::CardShort(c);
    }
    return names.join(QLatin1Char(' '));
}

TableWindow::TableWindow(const aids::TableWatch& watch, const game::Game& game, QWidget* owner)
    : QWidget(owner, Qt::Dialog), watch_(watch), game_(game) {
    setObjectName(QStringLiteral("TableWindow"));
    setWindowTitle(QStringLiteral("Table - Rodir Edozaz"));
    setWindowIcon(ApplicationIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("TableText"));
    text_->setTextFormat(Qt::RichText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setMinimumWidth(380);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text_, 1);
    auto* buttons = new QHBoxLayout;
    suggest_ = new QPushButton(QStringLiteral("Suggest a discard"), this);
    suggest_->setObjectName(QStringLiteral("SuggestDiscard"));
    auto* history = new QPushButton(QStringLiteral("History..."), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(suggest_);
    buttons->addStretch(1);
    buttons->addWidget(history);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(suggest_, &QPushButton::clicked, this, &TableWindow::SuggestDiscard);
    connect(history, &QPushButton::clicked, this, &TableWindow::historyRequested);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    // Fills the text at once so the window never opens blank.
    Refresh();
}

// Does nothing without a hand on the table. Bits of the best discard map to positions as in Marks.
// The text is kept with the hand it was made for, and Refresh drops it once the hand changes; the
// user's marks are left alone.
void TableWindow::SuggestDiscard() {
    const auto hand = watch_.Hand();
    if (!hand) {
        return;
    }
    // Three is the most a six-player game allows and what most dealers allow.
    const poker::BestDiscard best = poker::FindBestDiscard(*hand, 3);
    std::vector<int> thrown;
    for (int p = 0; p < poker::kHandSize; ++p) {
        if (best.discard >> p & 1u) {
            thrown.push_back((*hand)[static_cast<size_t>(p)]);
        }
    }
    suggestion_ =
        (thrown.empty()
             ? QStringLiteral("<b>Best discard</b> (at most 3 cards): stand pat")
             : QStringLiteral("<b>Best discard</b> (at most 3 cards): %1").arg(CardsText(thrown))) +
        QStringLiteral(
            ", %1 to improve; on average the hand then beats %2 of all hands. "
            "Nothing is marked for you.")
            .arg(Percent(best.odds.ImproveChance()), Percent(best.odds.meanShareBeaten));
    suggestedFor_ = *hand;
    Refresh();
}

QString TableWindow::Text() const {
    return text_->text();
}

// Built from scratch on every call, so nothing shown earlier lingers.
void TableWindow::Refresh() {
    QString html;
    if (const QString claims = TableAids::ClaimsInFull(game_); !claims.isEmpty()) {
        html += QStringLiteral("<p style=\"color:#a00000\"><b>%1</b></p>").arg(Escaped(claims));
    }
    const auto hand = watch_.Hand();
    // A suggestion made for another hand is dropped; with no hand it is kept but not shown.
    if (hand && *hand != suggestedFor_) {
        suggestion_.clear();
    }
    suggest_->setEnabled(watch_.Choosing());
    // The showdown is shown only while the game is over, although the watch keeps it until the
    // next Register.
    if (const auto& s = watch_.showdown(); s && game_.state().GamePhase == game::Phase::GameOver) {
        html += QStringLiteral(
            "<p><b>Final hands</b></p><table cellspacing=\"0\" "
            "cellpadding=\"3\">");
        for (const aids::SeatResult& r : s->seats) {
            const QString name = r.value == poker::kNoHand ? QStringLiteral("folded or no cards")
                                                           : poker::HandName(r.value);
            // The first arg fills %1 with the seat; the four strings then fill %2 to %5.
            html += QStringLiteral("<tr><td>%1</td><td>%2%3</td><td>%4</td><td>%5</td></tr>")
                        .arg(r.seat)
                        .arg(Escaped(r.name), r.mine ? QStringLiteral(" (you)") : QString(),
                             r.value == poker::kNoHand ? QString() : CardsText(Vector(r.cards)),
                             r.winner ? QStringLiteral("<b>%1 - wins</b>").arg(name) : name);
        }
        html += QStringLiteral("</table>");
        // The split-pot line appears only with more than one winner.
        if (s->winners.size() > 1) {
            html += QStringLiteral("<p>%1 split the pot with %2.</p>")
                        .arg(Escaped(s->winners.join(QStringLiteral(" and "))), s->winningHand);
        }
        html += s->check.ok() ? QStringLiteral(
                                    "<p>Dealer check: <b>checked</b> - every hand is as dealt, "
                                    "no card twice, every card real.</p>")
                              : QStringLiteral("<p style=\"color:#a00000\"><b>%1</b></p>")
                                    .arg(Escaped(s->check.Message()));
        using Fair = fairdeck::FairVerdict::State;
        const QString fair = Escaped(s->fair.Summary());
        // With no commitment the fair-deck check says nothing at all.
        switch (s->fair.state) {
            case Fair::kNoCommitment:
                break;
            case Fair::kNotRevealed:
                html += QStringLiteral(
                            "<p>%1 - click Show All again once the dealer has "
                            "revealed its deck.</p>")
                            .arg(fair);
                break;
            case Fair::kVerified:
                html += QStringLiteral(
                            "<p>%1 - the dealer committed to the deck before the "
                            "game, and every hand shown came from it.</p>")
                            .arg(fair);
                break;
            case Fair::kFailed:
                html += QStringLiteral("<p style=\"color:#a00000\"><b>%1.</b></p>").arg(fair);
                break;
        }
        if (!watch_.historyError().isEmpty()) {
            html += QStringLiteral(
                        "<p style=\"color:#a00000\">This game could not be added to "
                        "your history: %1.</p>")
                        .arg(Escaped(watch_.historyError()));
        }
    } else if (hand) {
        // A refusal is shown only while the discard is still open.
        if (watch_.Choosing() && !game_.RefusedDiscard().isEmpty()) {
            html += QStringLiteral(
                        "<p style=\"color:#a00000\"><b>The dealer refused your discard:</b> "
                        "%1 Change the marks and discard again.</p>")
                        .arg(Escaped(game_.RefusedDiscard()));
        }
        html += QStringLiteral("<p><b>Your hand</b>: %1 - %2</p>")
                    .arg(CardsText(Vector(*hand)), poker::HandName(poker::EvaluateHand(*hand)));
        const poker::DiscardMask marks = watch_.Marks();
        // Odds appear only while choosing and with at least one card marked.
        if (watch_.Choosing() && marks != 0) {
            std::vector<int> thrown;
            for (int p = 0; p < poker::kHandSize; ++p) {
                if (marks >> p & 1u) {
                    thrown.push_back((*hand)[static_cast<size_t>(p)]);
                }
            }
            const poker::DrawOdds odds = poker::OddsOfDraw(*hand, marks);
            html += QStringLiteral(
                        "<p><b>Discarding %1</b>: %2 to improve (%3 possible "
                        "draws)</p><table cellspacing=\"0\" cellpadding=\"2\">")
                        .arg(CardsText(thrown), Percent(odds.ImproveChance()))
                        .arg(odds.draws);
            // Categories run from 8 down to 0 so the best hands head the table, and ones no draw
            // reaches are left out.
            for (int c = 8; c >= 0; --c) {
                const auto category = static_cast<poker::HandCategory>(c);
                if (odds.byCategory[static_cast<size_t>(c)] == 0) {
                    continue;
                }
                html += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>")
                            .arg(poker::CategoryName(category), Percent(odds.Chance(category)));
            }
            html += QStringLiteral("</table>");
        } else if (watch_.Choosing()) {
            html += QStringLiteral("<p>Mark cards to see the odds of drawing to the rest.</p>");
        }
        if (!suggestion_.isEmpty()) {
            html += QStringLiteral("<p>%1</p>").arg(suggestion_);
        }
    } else {
        html += QStringLiteral(
            "<p>Nothing on the table yet. Your hand shows here after Get "
            "Cards, and every hand after Show All.</p>");
    }
    text_->setText(html);
    adjustSize();
}

HistoryWindow::HistoryWindow(QString path, QWidget* owner)
    : QWidget(owner, Qt::Dialog), path_(std::move(path)) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("History - Rodir Edozaz"));
    setWindowIcon(ApplicationIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    totals_ = new QLabel(this);
    totals_->setWordWrap(true);
    notice_ = new QLabel(this);
    notice_->setWordWrap(true);
    SetColours(notice_, QColor(), QColor(160, 0, 0));
    list_ = new QTableWidget(this);
    list_->setObjectName(QStringLiteral("HistoryList"));
    list_->setColumnCount(8);
    list_->setHorizontalHeaderLabels(
        {"Time", "Dealer", "Dealt", "Discarded", "Final", "Your hand", "Winner", "Dealer check"});
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(totals_);
    layout->addWidget(notice_);
    layout->addWidget(list_, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    resize(900, 360);
    Reload();
}

// Rereads the whole file on each call. The notice joins the read error and the count of unreadable
// lines and is hidden when there is neither. Draw totals list only card counts that occurred, as
// "2 card(s): 3 of 10", that is 3 of 10 two-card draws improved the hand.
void HistoryWindow::Reload() {
    const aids::HistoryRead read = aids::ReadHistory(path_);
    QStringList notice;
    if (!read.error.isEmpty()) {
        notice << read.error + QLatin1Char('.');
    }
    if (read.unreadableLines > 0) {
        notice << QStringLiteral(
                      "%1 line(s) of %2 could not be read: they are left in the file "
                      "as they are.")
                      .arg(read.unreadableLines)
                      .arg(path_);
    }
    notice_->setText(notice.join(QLatin1Char(' ')));
    notice_->setVisible(!notice.isEmpty());

    const aids::HistoryTotals t = aids::Totals(read.games);
    QStringList draws;
    for (size_t k = 0; k < t.draws.size(); ++k) {
        if (t.draws[k] > 0) {
            draws
                << QStringLiteral("%1 card(s): %2 of %3").arg(k).arg(t.improved[k]).arg(t.draws[k]);
        }
    }
    QString totals = QStringLiteral("%1 game(s) seen, %2 played, %3 won.")
                         .arg(t.games)
                         .arg(t.played)
                         .arg(t.wins);
    if (!t.bestHand.isEmpty()) {
        totals += QStringLiteral(" Best hand: %1 (%2).").arg(t.bestHand, CardsText(t.bestCards));
    }
    if (!draws.isEmpty()) {
        totals += QStringLiteral(" Draws that improved the hand - ") +
                  draws.join(QStringLiteral("; ")) + QLatin1Char('.');
    }
    totals_->setText(totals);

    list_->setRowCount(static_cast<int>(read.games.size()));
    int row = 0;
    // Walking the records backwards puts the newest game in the first row; times are shown in
    // local time.
    for (auto it = read.games.rbegin(); it != read.games.rend(); ++it, ++row) {
        const aids::GameRecord& g = *it;
        const QStringList cells = {
            g.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")),
            g.dealer,
            CardsText(g.dealt),
            g.folded ? QStringLiteral("folded") : CardsText(g.discarded),
            CardsText(g.final),
            g.hand,
            g.winners.join(QStringLiteral(", ")) +
                (g.winningHand.isEmpty() ? QString() : QStringLiteral(": ") + g.winningHand),
            g.check,
        };
        for (int c = 0; c < cells.size(); ++c) {
            list_->setItem(row, c, new QTableWidgetItem(cells[c]));
        }
    }
    list_->resizeColumnsToContents();
}

// The label texts and row count as shown.
QString HistoryWindow::TotalsText() const {
    return totals_->text();
}
QString HistoryWindow::NoticeText() const {
    return notice_->text();
}
int HistoryWindow::Rows() const {
    return list_->rowCount();
}

}  // namespace app

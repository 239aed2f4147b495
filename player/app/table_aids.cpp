/*
 * Keeps a strip of hints on the game window, tooltips over the cards and player names, a
 * right-click menu and two side windows (table and history) up to date with the game. The
 * constructor hooks the game's registrationSent, played and changed signals: each move that was
 * made is passed to the watch, any fair-deck seed line is sent to the dealer, and Refresh rebuilds
 * the strip. StripGameChoices and StripChoices list candidate texts from fullest to shortest, and
 * Refresh shows the first one that fits and puts what was left out into the tooltip. The side
 * windows are created on first request and refreshed or reloaded after that.
 */
#include "player/app/table_aids.h"

#include "common/poker/draw_odds.h"
#include "player/app/aids_windows.h"
#include "player/app/layout.h"
#include "player/game/dealer_messages.h"
#include "player/game/discard_answer.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QToolTip>

namespace app {

namespace {

constexpr int kHandRowY = 221;
constexpr int kCardWidth = 75;
constexpr int kCardHeight = 102;
constexpr int kTableBottom = 343;  // the "Name of Poker Dealer" label begins below

// The card place (1-5) whose visible part holds x: later columns cover earlier ones.
int ColumnAt(int x) {
    // Cards overlap by 16 pixels and only the fifth shows its full 75-pixel width, so x counts
    // from 1 up to 65 + 75 = 140 (exclusive). For example, x = 40 gives 39 / 16 + 1 = 3, and x =
    // 139 gives 9, which is capped to 5.
    if (x < 1 || x >= 65 + kCardWidth) {
        return 0;
    }
    return std::min(5, (x - 1) / 16 + 1);
}
// The same for rows (1-6).
int RowAt(int y) {
    // Rows are 44 pixels apart and the sixth (the player's hand) starts at 221 = 5 * 44 + 1. For
    // example, y = 45 gives row 2, and y = 300 gives 7, which is capped to 6. Anything at or below
    // 221 + 102 gives 0.
    if (y < 1 || y >= kHandRowY + kCardHeight) {
        return 0;
    }
    return std::min(6, (y - 1) / 44 + 1);
}

// The dealer's reason for refusing a discard, in the few words the strip has room for.
QString ShortRefusal(const QString& why) {
    // A refusal that states a limit becomes "at most N cards", or "at most 1 card" when N is 1.
    if (const auto limit = game::DiscardLimitIn(why)) {
        return *limit == 1 ? QStringLiteral("at most 1 card")
                           : QStringLiteral("at most %1 cards").arg(*limit);
    }
    // The first sentence: the rest asks for the discard again.
    const qsizetype end = why.indexOf(QLatin1String(". "));
    // The full stop is kept: "Too many. Try again." has its ". " at index 8, and left(9) gives
    // "Too many.". Text with no ". " in it is returned whole.
    return end < 0 ? why : why.left(end + 1);
}

}  // namespace

TableAids::TableAids(QWidget* window, game::Game& game, QString historyPath)
    : QObject(window), window_(window), game_(game), watch_(game, std::move(historyPath)) {
    // The strip starts hidden and only appears once Refresh finds a choice that fits.
    strip_ = new QLabel(window);
    strip_->setObjectName(QStringLiteral("AidsStrip"));
    strip_->setGeometry(StripRoom());
    strip_->setWordWrap(true);
    strip_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    strip_->setFont(SansFont(7, false));
    strip_->setContentsMargins(2, 0, 0, 0);
    SetColours(strip_, kLightYellow, kMaroon);
    strip_->hide();

    // Gives the game the dealer that the watch has on record before any move is played.
    game_.RememberLastGameDealer(watch_.lastDealer());

    // The fair deck's seed goes with the registration itself: after the shuffle the dealer may
    // already have closed its registration.
    connect(&game_, &game::Game::registrationSent, this, [this] {
        watch_.After(game::Move::Register);
        SendSeed();
    });
    // played feeds AfterMove and changed feeds Refresh, so the strip follows every game state
    // change, not only clicks.
    connect(&game_, &game::Game::played, this, &TableAids::AfterMove);
    connect(&game_, &game::Game::changed, this, &TableAids::Refresh);

    // The window's filter gives table tooltips and the context menu. The filters on the PlayerNam_
    // labels give per-seat hand tooltips at game over.
    window->installEventFilter(this);
    for (QLabel* name : window->findChildren<QLabel*>()) {
        if (name->objectName().startsWith(QLatin1String("PlayerNam_"))) {
            name->installEventFilter(this);
        }
    }
    auto* table = new QShortcut(QKeySequence(QStringLiteral("Ctrl+T")), window);
    connect(table, &QShortcut::activated, this, &TableAids::ShowTableWindow);
    auto* history = new QShortcut(QKeySequence(QStringLiteral("Ctrl+H")), window);
    connect(history, &QShortcut::activated, this, &TableAids::ShowHistoryWindow);
}

TableAids::~TableAids() {
    // Closes the side windows when the aids go away.
    CloseWindows();
}

QWidget* TableAids::tableWindow() const {
    return table_;
}
QWidget* TableAids::historyWindow() const {
    return history_;
}

void TableAids::AfterMove(game::Move move, game::Game::Outcome outcome) {
    // Moves that were not made leave the watch, the seed and the remembered dealer untouched, but
    // the strip is still refreshed so a refusal can show.
    if (outcome == game::Game::Outcome::Made) {
        // Register was followed when its registration went out (see registrationSent).
        if (move != game::Move::Register) {
            watch_.After(move);
        }
        SendSeed();
        game_.RememberLastGameDealer(watch_.lastDealer());
    }
    Refresh();
}

void TableAids::SendSeed() {
    // Only a non-empty seed line from the watch is sent, as an ESP message to the dealer named in
    // the dealer box.
    if (const QString seed = watch_.TakeSeedLine(); !seed.isEmpty()) {
        game_.link().SendEsp(game_.controls().HostName, seed);
    }
}

namespace {

// The claimants other than the dealer the game plays with.
QStringList OthersThanTheDealer(const game::Game& game) {
    QStringList others;
    for (const QString& name : game.state().DealerClaimants) {
        // SameChatName decides identity, so a claimant that the game treats as the same chat name
        // as the dealer box is left out.
        if (!game::SameChatName(name, game.controls().HostName)) {
            others << name;
        }
    }
    return others;
}

}  // namespace

QString TableAids::ClaimsBrief(const game::Game& game) {
    const QStringList& all = game.state().DealerClaimants;
    // A single claimant, or none, is no conflict, so nothing is said.
    if (all.size() < 2) {
        return {};
    }
    // With a dealer the program knew, the others; without one, every claimant.
    return game.state().DealerWasKnown
               ? QStringLiteral("\u26a0 Also dealing: ") + OthersThanTheDealer(game).join(u", ")
               : QStringLiteral("\u26a0 Dealers: ") + all.join(u", ");
}

QString TableAids::ClaimsInFull(const game::Game& game) {
    const QStringList& all = game.state().DealerClaimants;
    if (all.size() < 2) {
        return {};
    }
    // The dealer box text is trimmed so stray spaces do not show in the sentence.
    const QString dealer = game.controls().HostName.trimmed();
    if (game.state().DealerWasKnown) {
        return QStringLiteral(
                   "Others also said the dealer's banner: %1. Playing with %2, the dealer you "
                   "know; type a name into the dealer box to play with another.")
            .arg(OthersThanTheDealer(game).join(QStringLiteral(", ")), dealer);
    }
    return QStringLiteral(
               "More than one avatar said the dealer's banner: %1. Playing with %2, who said it "
               "last; type your dealer's name into the dealer box if that is not your dealer.")
        .arg(all.join(QStringLiteral(", ")), dealer);
}

std::vector<QStringList> TableAids::StripChoices() const {
    // The claims warning heads every game choice, so it shows whichever choice fits. Alone it is
    // the last and shortest choice.
    std::vector<QStringList> choices = StripGameChoices();
    if (const QString claims = ClaimsBrief(game_); !claims.isEmpty()) {
        for (QStringList& choice : choices) {
            choice.prepend(claims);
        }
        choices.push_back({claims});  // the warning alone, when nothing else fits or is said
    }
    return choices;
}

std::vector<QStringList> TableAids::StripGameChoices() const {
    std::vector<QStringList> choices;
    // After a showdown, the choices below run from fullest to shortest. Each one keeps the winner
    // and the winning hand, until the last choices that drop or shorten them.
    if (const auto& s = watch_.showdown(); s && game_.state().GamePhase == game::Phase::GameOver) {
        bool mine = false;
        for (const aids::SeatResult& r : s->seats) {
            // The win is the player's own if any seat marked as mine is also a winner.
            mine = mine || (r.mine && r.winner);
        }
        QString winner;
        if (s->winners.size() == 1) {
            winner = mine ? QStringLiteral("You win:") : s->winners[0] + QStringLiteral(" wins:");
        } else if (s->winners.size() > 1) {
            winner = mine ? QStringLiteral("You split the pot:") : QStringLiteral("Split pot:");
        }
        QStringList named;  // the winner and the winning hand: these always show
        if (!winner.isEmpty()) {
            named << winner;
        }
        if (!s->winningHand.isEmpty()) {
            named << s->winningHand;
        }
        using Fair = fairdeck::FairVerdict::State;
        // The full choice has the winner, the hand, the check line and then a fair-deck line:
        // either the failure or the verdict's own summary, when it has one.
        const QString check = s->check.ok() ? QStringLiteral("\u2713 checked")
                                            : QStringLiteral("\u2717 check failed (Ctrl+T)");
        QStringList full = named;
        full << check;
        if (s->fair.state == Fair::kFailed) {
            full << QStringLiteral("\u2717 Fair deck failed (Ctrl+T)");
        } else if (!s->fair.Summary().isEmpty()) {
            full << s->fair.Summary();
        }
        choices.push_back(full);
        // Shorter: the two checks on one line, a failure first.
        QString both = check;
        // When the check has failed, its failure text stands alone. Otherwise the fair-deck state
        // is added: nothing for no commitment, a replacement for a failure, and a short note for
        // not revealed or verified.
        if (s->check.ok()) {
            switch (s->fair.state) {
                case Fair::kNoCommitment:
                    break;
                case Fair::kFailed:
                    both = QStringLiteral("\u2717 Fair deck failed (Ctrl+T)");
                    break;
                case Fair::kNotRevealed:
                    both += QStringLiteral(", deck not revealed");
                    break;
                case Fair::kVerified:
                    both += s->fair.seededByMe ? QStringLiteral(", fair deck")
                                               : QStringLiteral(", deck committed");
                    break;
            }
        }
        choices.push_back(QStringList(named) << both);
        // Shorter still: the verdict alone, a failure first; then the winner and the hand
        // run on in one line.
        QString verdict = check;
        if (!s->check.ok()) {
            verdict = QStringLiteral("\u2717 check failed");
        } else if (s->fair.state == Fair::kFailed) {
            verdict = QStringLiteral("\u2717 Fair deck failed");
        }
        choices.push_back(QStringList(named) << verdict);
        // The two-line run-on form is offered only when both the winner and the hand are known.
        if (named.size() == 2) {
            const QString runOn = named.join(QLatin1Char(' '));
            choices.push_back({runOn, both});
            choices.push_back({runOn, verdict});
        }
        // A failed check stays in sight: the winning hand goes to the tooltip before it does.
        if (!s->check.ok() || s->fair.state == Fair::kFailed) {
            // When a check has failed, the verdict outlives the hand: winner plus verdict, then
            // the verdict alone, come before the choices with no verdict.
            if (!winner.isEmpty()) {
                choices.push_back({winner, verdict});
            }
            choices.push_back({verdict});
        }
        // Then the checks go to the tooltip, and a long winner's name is cut short.
        choices.push_back(named);
        if (s->winners.size() == 1 && !mine && !named.isEmpty()) {
            const QFontMetrics metrics(strip_->font());
            // The room for the name is the strip width minus its 2-pixel left margin, the width of
            // " wins:" and 2 more pixels, so the cut name plus " wins:" fits on one line.
            const int room = StripRoom().width() - strip_->contentsMargins().left() -
                             metrics.horizontalAdvance(QStringLiteral(" wins:")) - 2;
            QStringList cut = named;
            cut[0] =
                metrics.elidedText(s->winners[0], Qt::ElideRight, room) + QStringLiteral(" wins:");
            choices.push_back(cut);
        }
        return choices;
    }
    QStringList lines;
    const auto hand = watch_.Hand();
    // Without a known hand there is nothing to say outside a showdown. An empty list here leaves
    // only the claims warning, if there is one.
    if (!hand) {
        return choices;
    }
    // A refusal only matters while the discard is still being chosen. It takes two lines, the
    // label and its short reason.
    if (watch_.Choosing() && !game_.RefusedDiscard().isEmpty()) {
        lines << QStringLiteral("\u2717 Discard refused:") << ShortRefusal(game_.RefusedDiscard());
    }
    lines << poker::HandName(poker::EvaluateHand(*hand));
    if (const auto limit = game_.DealerDiscardLimit(); limit && watch_.Choosing()) {
        lines << QStringLiteral("Dealer allows %1").arg(*limit);
    }
    const poker::DiscardMask marks = watch_.Marks();
    if (watch_.Choosing() && marks != 0) {
        const poker::DrawOdds odds = poker::OddsOfDraw(*hand, marks);
        // For example, two marked cards with an ImproveChance of 0.25 read "Draw 2: 25.0% better".
        lines << QStringLiteral("Draw %1: %2% better")
                     .arg(std::popcount(marks))
                     .arg(QString::number(odds.ImproveChance() * 100.0, 'f', 1));
    }
    // Shorter: the last lines go first.
    for (; !lines.isEmpty(); lines.removeLast()) {
        choices.push_back(lines);
    }
    return choices;
}

QString TableAids::StripText() const {
    // A hidden strip reads as empty, even if old text is still set on the label.
    return strip_->isHidden() ? QString() : strip_->text();
}

void TableAids::Refresh() {
    // The roster label grows downward with its lines: the strip never lies over it.
    QRect room = StripRoom();
    // A visible roster label that reaches into the strip's area pushes the strip's top to one
    // pixel below the label's bottom.
    for (QLabel* label : window_->findChildren<QLabel*>(QStringLiteral("AllPlayers"))) {
        if (label->isVisibleTo(window_) && label->geometry().bottom() >= room.top()) {
            room.setTop(label->geometry().bottom() + 1);
        }
    }
    // Every word must show: the fullest choice that fits.
    const std::vector<QStringList> choices = StripChoices();
    QStringList lines;
    for (const QStringList& choice : choices) {
        strip_->setText(choice.join(QLatin1Char('\n')));
        // Each choice is set on the label to measure its wrapped height at the room's width. When
        // the room has no height, nothing fits and the strip is hidden below.
        if (room.height() > 0 && strip_->heightForWidth(room.width()) <= room.height()) {
            lines = choice;
            break;
        }
    }
    // A failed check is said in full where the strip has no room for it.
    const auto& s = watch_.showdown();
    QStringList failures;
    if (s && game_.state().GamePhase == game::Phase::GameOver) {
        failures << s->check.Message();
        if (s->fair.state == fairdeck::FairVerdict::State::kFailed) {
            failures << s->fair.Summary();
        }
        // Failures with empty messages are dropped, so the tooltip gets no blank lines.
        failures.removeAll(QString());
        // What the strip had no room for is in its tooltip.
        if (!choices.empty() && lines != choices.front()) {
            for (const QString& line : choices.front()) {
                if (!lines.contains(line) && !line.contains(QLatin1String("(Ctrl+T)"))) {
                    failures.prepend(line);
                }
            }
        }
    }
    if (watch_.Choosing() && !game_.RefusedDiscard().isEmpty()) {
        failures << QStringLiteral("The dealer refused your discard: ") + game_.RefusedDiscard();
    }
    // The full claims sentence always comes first in the tooltip, and is dropped along with the
    // other empty entries when it is empty.
    failures.prepend(ClaimsInFull(game_));
    failures.removeAll(QString());
    strip_->setToolTip(failures.join(QLatin1Char('\n')));
    strip_->setGeometry(room);
    strip_->setVisible(!lines.isEmpty());
    // When no choice fitted, the last text set while measuring is cleared.
    if (lines.isEmpty()) {
        strip_->clear();
    }
    if (table_) {
        // An open table window is refreshed with the strip, so both show the same state.
        table_->Refresh();
    }
}

QString TableAids::ToolTipAt(const QPoint& pos) const {
    // The dealer's name label and the controls below the table get no card tooltips.
    if (pos.y() >= kTableBottom) {
        return {};
    }
    const int c = ColumnAt(pos.x());
    int r = RowAt(pos.y());
    if (c == 0 || r == 0) {
        return {};
    }
    if (const auto& s = watch_.showdown(); s && game_.state().GamePhase == game::Phase::GameOver) {
        // Rows past the seats in the showdown have no tooltip. A zero card marks a seat with no
        // card at that place.
        if (r > static_cast<int>(s->seats.size())) {
            return {};
        }
        const aids::SeatResult& seat = s->seats[static_cast<size_t>(r - 1)];
        const int card = seat.cards[static_cast<size_t>(c - 1)];
        if (card == 0) {
            return QStringLiteral("%1: folded or no cards").arg(seat.name);
        }
        return QStringLiteral("%1: %2\n%3%4")
            .arg(seat.name, poker::CardName(card), poker::HandName(seat.value),
                 seat.winner ? QStringLiteral(" - wins") : QString());
    }
    const auto hand = watch_.Hand();
    // Outside a showdown, only the player's own hand, row 6, has card tooltips.
    if (!hand || r != 6) {
        return {};
    }
    // Bit c - 1 of the mark mask is card place c. For example, a mask of 0b00100 marks place 3.
    const bool marked = watch_.Marks() >> (c - 1) & 1u;
    return QStringLiteral("%1%2\nYour hand: %3")
        .arg(poker::CardName((*hand)[static_cast<size_t>(c - 1)]),
             marked ? QStringLiteral(" (marked to discard)") : QString(),
             poker::HandName(poker::EvaluateHand(*hand)));
}

bool TableAids::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString tip;
        if (watched == window_) {
            tip = ToolTipAt(help->pos());
        } else if (const auto& s = watch_.showdown();
                   s && game_.state().GamePhase == game::Phase::GameOver) {
            // The seat is the label's name suffix plus one, so PlayerNam_0 is seat 1. Labels
            // outside the seat range give no tip.
            const int seat = watched->objectName().section(QLatin1Char('_'), 1).toInt() + 1;
            if (seat >= 1 && seat <= static_cast<int>(s->seats.size())) {
                const aids::SeatResult& r = s->seats[static_cast<size_t>(seat - 1)];
                tip = r.value == poker::kNoHand
                          ? QStringLiteral("Folded or no cards")
                          : poker::HandName(r.value) +
                                (r.winner ? QStringLiteral(" - wins") : QString());
            }
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, qobject_cast<QWidget*>(watched));
        }
        // Tooltip events are always taken here. An empty tip hides any shown tip and ignores the
        // event rather than passing it on.
        return true;
    }
    if (event->type() == QEvent::ContextMenu && watched == window_) {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        if (menu->pos().y() >= kTableBottom) {
            // Below the table the menu is not shown, and the event goes on to normal handling.
            return false;
        }
        QMenu m;
        m.addAction(QStringLiteral("Table..."), QKeySequence(QStringLiteral("Ctrl+T")), this,
                    &TableAids::ShowTableWindow);
        m.addAction(QStringLiteral("History..."), QKeySequence(QStringLiteral("Ctrl+H")), this,
                    &TableAids::ShowHistoryWindow);
        m.exec(menu->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TableAids::ShowTableWindow() {
    if (!table_) {
        // The table window is made once and kept. It is placed 8 pixels to the right of the game
        // window's frame, level with its top, and only refreshed on later calls.
        table_ = new TableWindow(watch_, game_, window_);
        connect(table_, &TableWindow::historyRequested, this, &TableAids::ShowHistoryWindow);
        table_->adjustSize();
        // Beside the game window, on the side with more room.
        const QRect frame = window_->frameGeometry();
        table_->move(frame.right() + 8, frame.top());
    }
    table_->Refresh();
    table_->show();
    table_->raise();
}

void TableAids::ShowHistoryWindow() {
    if (!history_) {
        // The history window is centred only when it is first made. Later calls reload the file
        // the watch writes.
        history_ = new HistoryWindow(watch_.historyPath(), window_);
        CentreOnScreen(history_);
    } else {
        history_->Reload();
    }
    history_->show();
    history_->raise();
}

void TableAids::CloseWindows() {
    // The windows are closed, not deleted: they belong to the game window as their parent.
    if (table_) {
        table_->close();
    }
    if (history_) {
        history_->close();
    }
}

}  // namespace app

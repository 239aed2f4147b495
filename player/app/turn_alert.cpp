#include "player/app/turn_alert.h"

#include "player/app/layout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>

#include <utility>

namespace app {

namespace {

// The countdown's place: in the name column under the roster, which the name labels take only
// at the showdown, when no limit runs.
const QRect kCountdownRect(142, 226, 88, 40);

const QString kDueDescription = QStringLiteral("The dealer's message for this button has come.");

}  // namespace

// Draws over the controls after they have drawn themselves: the marks on the turn buttons and
// a dashed frame on the control with the keyboard focus. Nothing lies over the controls.
class MarkLayer : public QObject {
public:
    MarkLayer(QWidget* window, TurnAlert& alert) : QObject(window), window_(window), alert_(alert) {
        setObjectName(QStringLiteral("MarkLayer"));
        for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->focusPolicy() != Qt::NoFocus && w->objectName() != QLatin1String("CardTable")) {
                w->installEventFilter(this);
            }
        }
        connect(qApp, &QApplication::focusChanged, this, [](QWidget* old, QWidget* now) {
            for (QWidget* w : {old, now}) {
                if (w) {
                    w->update();
                }
            }
        });
    }

    void update() {
        for (const game::GameButton& b : game::GameButtons()) {
            if (QWidget* w = window_->findChild<QWidget*>(QLatin1String(b.name))) {
                w->update();
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) {
            return false;
        }
        auto* w = static_cast<QWidget*>(watched);
        watched->event(event);  // the control draws itself first
        QPainter p(w);
        // The mark: a frame three pixels wide inside the button's edge, and a corner notch;
        // its shape, not its colour, tells it.
        if (alert_.Marked(w->objectName())) {
            const QRect r = w->rect();
            p.setPen(QPen(QColor(0, 0, 96), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(1, 1, -2, -2));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 96));
            p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(10, 0), QPoint(0, 10)}));
        }
        if (w->hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::black, 1, Qt::DashLine));
            p.drawRect(w->rect().adjusted(0, 0, -1, -1));
        }
        return true;
    }

private:
    QWidget* window_;
    TurnAlert& alert_;
};

// The time left, in the name column under the roster: the name labels take that room only at
// the showdown, when no limit runs.
class CountdownBox : public QWidget {
public:
    CountdownBox(QWidget* window, TurnAlert& alert) : QWidget(window), alert_(alert) {
        setObjectName(QStringLiteral("Countdown"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(kCountdownRect);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QStringList lines = alert_.CountdownText().split(QLatin1Char('\n'));
        QPainter p(this);
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(Qt::white);
        p.drawRect(rect().adjusted(1, 1, -1, -1));
        p.setPen(Qt::black);
        p.setFont(SansFont(10, true));
        p.drawText(rect().adjusted(2, 2, -2, -18), Qt::AlignCenter, lines.value(0));
        p.setFont(SansFont(7, false));
        p.drawText(rect().adjusted(2, 20, -2, -2), Qt::AlignCenter, lines.value(1));
    }

private:
    TurnAlert& alert_;
};

TurnAlert::TurnAlert(QWidget* window, const game::Game& game,
                     std::unique_ptr<chatlink::TranscriptWatch> watch, std::function<bool()> busy)
    : QObject(window),
      window_(window),
      game_(game),
      watch_(std::move(watch)),
      busy_(std::move(busy)) {
    now_ = [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
    layer_ = new MarkLayer(window, *this);
    countdown_ = new CountdownBox(window, *this);
    connect(&readTimer_, &QTimer::timeout, this, &TurnAlert::CheckNow);
    countdownTimer_.setInterval(std::chrono::seconds(1));
    connect(&countdownTimer_, &QTimer::timeout, this, &TurnAlert::Tick);
    connect(&game_, &game::Game::played, this,
            [this](game::Move move, game::Game::Outcome outcome) {
                // A move that was not made is no click for the alert.
                if (outcome == game::Game::Outcome::Made) {
                    AfterMove(move);
                }
            });
}

TurnAlert::~TurnAlert() = default;

QWidget* TurnAlert::countdown() const {
    return countdown_;
}

void TurnAlert::Start(std::chrono::milliseconds every) {
    every_ = every;
    if (enabled_ && !paused_ && every_.count() > 0) {
        readTimer_.start(every_);
    }
}

void TurnAlert::PauseReads() {
    paused_ = true;
    readTimer_.stop();
}

void TurnAlert::ResumeReads() {
    if (!std::exchange(paused_, false)) {
        return;
    }
    if (enabled_ && every_.count() > 0) {
        readTimer_.start(every_);
    }
}

void TurnAlert::Stop() {
    readTimer_.stop();
    countdownTimer_.stop();
}

void TurnAlert::SetEnabled(bool on) {
    enabled_ = on;
    if (!on) {
        Stop();
    } else if (!paused_ && every_.count() > 0) {
        readTimer_.start(every_);
    }
    ButtonsChanged();
}

void TurnAlert::CheckNow() {
    Check(true);
}

void TurnAlert::Check(bool read) {
    if (!enabled_ || (busy_ && busy_())) {
        return;
    }
    clickReadsSeen_ = game_.ClickReads();
    // A long transcript comes in pieces, so its lines are never all made strings at once.
    constexpr qsizetype kPiece = 4096;
    QStringList lines = read ? watch_->NewLines(kPiece) : watch_->HeldLines(kPiece);
    if (lines.isEmpty()) {
        return;
    }
    const bool first = std::exchange(firstRead_, false);
    bool changed = first;
    bool raised = false;
    for (; !lines.isEmpty(); lines = watch_->HeldLines(kPiece)) {
        // The buttons' dealer, else the one the last banner named before anyone registered.
        const QString& host = game_.controls().HostName.trimmed().isEmpty()
                                  ? board_.dealer()
                                  : game_.controls().HostName;
        const std::vector<game::TurnCue> cues =
            game::RecogniseTurns(lines, host, game_.state().DealerMarker);
        if (!cues.empty()) {
            changed = true;
            raised = !board_.Take(cues, now_()).empty() || raised;
        }
    }
    if (onLinesRead) {
        onLinesRead();
    }
    if (!changed) {
        return;  // chatter: nothing to mark, nothing to draw again
    }
    if (first) {
        // What was said before the program began to watch: the buttons it calls for are
        // marked, but its time limit is long announced and nobody is called.
        board_.StopLimit();
    } else if (raised && !window_->isActiveWindow()) {
        ++attentionRequests_;
        QApplication::alert(window_);
    }
    ButtonsChanged();
}

void TurnAlert::AfterMove(game::Move move) {
    // Lines that came since the last read belong before this click: a message that the click
    // has just taken must not be marked afterwards. A click that read the chat brought them
    // already; one that did not (Discard, Fold, ...) has them read now.
    if (readTimer_.isActive()) {
        Check(game_.ClickReads() == clickReadsSeen_);
    }
    board_.Clicked(move);
    if (move == game::Move::Discard || move == game::Move::Fold) {
        board_.DiscardDone();
    }
    ButtonsChanged();
}

void TurnAlert::ButtonsChanged() {
    for (const game::GameButton& b : game::GameButtons()) {
        if (auto* w = window_->findChild<QAbstractButton*>(QLatin1String(b.name))) {
            const QString description = Marked(QLatin1String(b.name)) ? kDueDescription : QString();
            if (w->accessibleDescription() != description) {
                w->setAccessibleDescription(description);
            }
        }
    }
    UpdateCountdownTimer();
    layer_->update();
}

void TurnAlert::Tick() {
    UpdateCountdownTimer();
    countdown_->update();
}

void TurnAlert::SetLinkDown(bool down) {
    if (linkDown_ == down) {
        return;
    }
    linkDown_ = down;
    UpdateCountdownTimer();
    countdown_->update();
}

void TurnAlert::UpdateCountdownTimer() {
    const bool running = enabled_ && board_.SecondsLeft(now_()).has_value();
    if (running && !countdownTimer_.isActive()) {
        countdownTimer_.start();
    } else if (!running && countdownTimer_.isActive()) {
        countdownTimer_.stop();
    }
    const bool shown = running || (enabled_ && !board_.StoppedWhy().isEmpty());
    countdown_->setVisible(shown);
    if (shown) {
        countdown_->setAccessibleName(CountdownText().replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
}

bool TurnAlert::Marked(const QString& button) const {
    if (!enabled_) {
        return false;
    }
    for (const game::GameButton& b : game::GameButtons()) {
        if (button == QLatin1String(b.name)) {
            const QWidget* w = window_->findChild<QWidget*>(button);
            return board_.Due(b.move) && w && w->isEnabled() && w->isVisible();
        }
    }
    return false;
}

QString TurnAlert::CountdownText() const {
    if (!enabled_) {
        return {};
    }
    const std::optional<int> left = board_.SecondsLeft(now_());
    if (!left) {
        return board_.StoppedWhy().isEmpty() ? QString()
                                             : QStringLiteral("stopped\n") + board_.StoppedWhy();
    }
    if (linkDown_) {
        // The dealer's time runs on, but nothing can be sent: the count would mislead.
        return QStringLiteral("stopped\nno chat link");
    }
    return QStringLiteral("%1 s\nleft %2").arg(*left).arg(board_.LimitFor());
}

}  // namespace app

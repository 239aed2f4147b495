/*
 * Implements the event-loop helpers declared beside it. A timed pause keeps handling every event
 * but user input. A single drain of pending events filters out clicks and keys. Work is delivered
 * to a runner object through a custom event type of its own.
 */
#include "player/app/event_pacing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <utility>

namespace app {

namespace {

// Eats the clicks and key presses it sees.
class InputSwallower : public QObject {
public:
    // Returning true stops the event here. Only the five press, release and double-click types are
    // eaten, so paints, timers and posted work still go through.
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                return true;
            default:
                return false;
        }
    }
};

// registerEventType hands out an id that no other registered custom event type uses, so
// LaterRunner::event can tell its own events apart.
const QEvent::Type kWorkEvent = QEvent::Type(QEvent::registerEventType());

struct Work : QEvent {
    explicit Work(std::function<void()> w) : QEvent(kWorkEvent), work(std::move(w)) {}
    std::function<void()> work;
};

}  // namespace

void PauseRepainting(std::chrono::milliseconds howLong) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < howLong.count()) {
        // Each round handles non-input events for up to 5 ms and then sleeps 5 ms, so a 200 ms
        // pause takes at most 40 rounds. Clicks stay queued until the caller's loop runs again.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        QThread::msleep(5);
    }
}

void SwallowQueuedInput() {
    InputSwallower swallower;
    // Filters installed on the application object see events for every object. The filter lives on
    // the stack, so it must be removed before the function returns.
    QCoreApplication::instance()->installEventFilter(&swallower);
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&swallower);
}

void LaterRunner::Post(std::function<void()> work) {
    // Low priority lets events already posted at normal priority go first. Qt owns the event once
    // posted and deletes it after delivery.
    QCoreApplication::postEvent(this, new Work(std::move(work)), Qt::LowEventPriority);
}

bool LaterRunner::event(QEvent* e) {
    if (e->type() != kWorkEvent) {
        return QObject::event(e);
    }
    static_cast<Work*>(e)->work();
    return true;
}

}  // namespace app

// How the game window keeps the event loop in step with its clicks: a pause that goes on
// repainting, the dropping of input that queued up while a click kept the window busy, and work
// run once a click has been drawn.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace app {

// The pause between repeated sends while the chat client is busy: the window keeps repainting,
// and clicks wait until the pause is over.
void PauseRepainting(std::chrono::milliseconds howLong);

// Drops the clicks and key presses that queued up while the window was busy; every other event
// waiting is handled.
void SwallowQueuedInput();

// Runs work once the events already waiting, the repaints of a click among them, are done. Work
// still waiting when the runner goes is dropped.
class LaterRunner : public QObject {
public:
    using QObject::QObject;

    void Post(std::function<void()> work);

protected:
    bool event(QEvent* e) override;
};

}  // namespace app

// A side program's view of the client's responsiveness: Register sent over the link socket, and
// how long the answer took. LinkProber asks again and again from a thread of its own while the
// client's thread is busy, and keeps the slowest answer.
#pragma once

#include "common/linkproto/link_wire.h"
#include "common/linkproto/socket_path.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace chat_test {

using ProbeClock = std::chrono::steady_clock;

// Sends Register over the link socket at `path` and returns how long the answer took, or -1 s
// when none came within 20 s.
inline ProbeClock::duration TimeRegister(const QString& path) {
    using namespace std::chrono_literals;
    const std::optional<sockaddr_un> address = linkproto::LinkSocketAddress(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (!address || fd < 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1s;
    }
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    linkproto::LinkRequest request;
    request.op = linkproto::LinkOp::Register;
    request.title = QStringLiteral("Probe");
    const QByteArray frame = linkproto::EncodeLinkRequest(request);
    const ProbeClock::time_point sent = ProbeClock::now();
    char head[4];
    const bool answered = write(fd, frame.constData(), frame.size()) == frame.size() &&
                          recv(fd, head, sizeof head, MSG_WAITALL) == sizeof head;
    const ProbeClock::duration took = ProbeClock::now() - sent;
    close(fd);
    return answered ? took : -1s;
}

// Registers at `path` every `every` until stopped (or destroyed).
class LinkProber {
public:
    explicit LinkProber(QString path,
                        std::chrono::milliseconds every = std::chrono::milliseconds(50))
        : thread_([this, path = std::move(path), every] { Run(path, every); }) {}
    ~LinkProber() { Stop(); }

    // Call on the thread that runs the link: its event loop runs until the last request is
    // answered, so that request is not left waiting for a thread that waits for it.
    void Stop() {
        stop_ = true;
        while (!finished_) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    int asked() const { return asked_; }
    int unanswered() const { return unanswered_; }
    ProbeClock::duration slowest() const {
        std::lock_guard lock(mutex_);
        return slowest_;
    }

private:
    void Run(const QString& path, std::chrono::milliseconds every) {
        while (!stop_) {
            const ProbeClock::duration took = TimeRegister(path);
            ++asked_;
            if (took < ProbeClock::duration::zero()) {
                ++unanswered_;
            } else {
                std::lock_guard lock(mutex_);
                slowest_ = std::max(slowest_, took);
            }
            std::this_thread::sleep_for(every);
        }
        finished_ = true;
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> asked_{0};
    std::atomic<int> unanswered_{0};
    mutable std::mutex mutex_;
    ProbeClock::duration slowest_{};
    std::thread thread_;  // last: started once the rest is ready
};

}  // namespace chat_test

#include "chat/irc/outgoing_queue.h"

#include <algorithm>

namespace irc {

OutgoingQueue::OutgoingQueue(int limit, int burst, std::chrono::milliseconds interval)
    : limit_(limit), gate_(burst, interval) {}

int OutgoingQueue::Room() const {
    return std::max(0, limit_ - static_cast<int>(lines_.size()));
}

std::optional<QByteArray> OutgoingQueue::TakeReady(FloodGate::Clock::time_point now,
                                                   std::chrono::milliseconds* wait) {
    if (lines_.empty()) {
        return std::nullopt;
    }
    if (!gate_.TryTake(now)) {
        *wait = gate_.WaitFor(now);
        return std::nullopt;
    }
    QByteArray line = lines_.front();
    lines_.pop_front();
    return line;
}

void OutgoingQueue::Restart() {
    lines_.clear();
    gate_.Reset();
}

int OutgoingQueue::CarryOver(qint64 nowMs) {
    int unsent = 0;
    for (const QByteArray& line : lines_) {
        if (line.startsWith("PRIVMSG ")) {
            carried_.push_back({nowMs, line});
            ++unsent;
        }
    }
    while (static_cast<int>(carried_.size()) > limit_) {
        carried_.pop_front();
    }
    lines_.clear();
    return unsent;
}

int OutgoingQueue::Restore(qint64 nowMs) {
    int stale = 0;
    for (const auto& [since, line] : carried_) {
        if (nowMs - since <= kCarryMs) {
            lines_.push_back(line);
        } else {
            ++stale;
        }
    }
    carried_.clear();
    return stale;
}

}  // namespace irc

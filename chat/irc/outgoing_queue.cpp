/*
 * Carries out the queue declared in its header: pushed lines wait in a deque until TakeReady hands
 * them out as the flood gate allows. A taken-PING jumps ahead of them once the lines asked about
 * are out. OnPong matches a PONG token against the one PING in flight, and Clear forgets that PING
 * together with the queue. CarryOver and Restore move unsent PRIVMSG lines across a reconnect,
 * timed by the caller's millisecond clock.
 */
#include "chat/irc/outgoing_queue.h"

#include <algorithm>

namespace irc {

namespace {

// The PING token is this prefix plus the count of lines out, as in "taken-5"; OnPong reads the
// count back from after it.
constexpr QByteArrayView kTakenToken = "taken-";

}  // namespace

OutgoingQueue::OutgoingQueue(int limit, int burst, std::chrono::milliseconds interval,
                             int budgetBytes, int bytesPerSecond)
    : limit_(limit), gate_(burst, interval, budgetBytes, bytesPerSecond) {}

int OutgoingQueue::Room() const {
    return std::max(0, limit_ - static_cast<int>(lines_.size()));
}

bool OutgoingQueue::PingDue() const {
    // Lines out are those pushed minus those still queued. With wanted_ 5 and 3 of 5 still queued,
    // out is 2 and no PING is due. Once all 5 are out, even with 2 newer lines waiting (pushed 7,
    // queued 2), out is 5 and it is.
    const std::uint64_t out = pushed_ - lines_.size();
    return pingAllowed_ && !pinged_ && wanted_ > confirmed_ && out >= wanted_;
}

std::optional<QByteArray> OutgoingQueue::TakeReady(FloodGate::Clock::time_point now,
                                                   std::chrono::milliseconds* wait) {
    if (PingDue()) {
        const std::uint64_t out = pushed_ - lines_.size();
        QByteArray ping = "PING :" + kTakenToken.toByteArray() + QByteArray::number(out);
        // Two bytes more for the CR LF, so the gate counts what goes on the wire.
        const int bytes = int(ping.size()) + 2;
        if (!gate_.TryTake(now, bytes)) {
            *wait = gate_.WaitFor(now, bytes);
            return std::nullopt;
        }
        pinged_ = out;
        return ping;
    }
    if (lines_.empty()) {
        return std::nullopt;
    }
    const int bytes = int(lines_.front().size()) + 2;
    if (!gate_.TryTake(now, bytes)) {
        *wait = gate_.WaitFor(now, bytes);
        return std::nullopt;
    }
    QByteArray line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

std::optional<std::uint64_t> OutgoingQueue::OnPong(QByteArrayView token) {
    if (!pinged_ || !token.startsWith(kTakenToken)) {
        return std::nullopt;
    }
    bool ok = false;
    const std::uint64_t mark = token.sliced(kTakenToken.size()).toULongLong(&ok);
    if (!ok || mark != *pinged_) {
        return std::nullopt;
    }
    pinged_.reset();
    // max keeps the confirmed count from ever going back.
    confirmed_ = std::max(confirmed_, mark);
    return confirmed_;
}

void OutgoingQueue::Restart() {
    Clear();
    gate_.Reset();
    pingAllowed_ = false;
}

void OutgoingQueue::Clear() {
    lines_.clear();
    // What was on its way goes with the connection: no PONG will come for it.
    pinged_.reset();
}

int OutgoingQueue::CarryOver(qint64 nowMs) {
    int unsent = 0;
    for (const QByteArray& line : lines_) {
        if (line.startsWith("PRIVMSG ")) {
            carried_.push_back({nowMs, line});
            ++unsent;
        }
    }
    // The oldest go first, including lines from an earlier loss that were never restored.
    while (static_cast<int>(carried_.size()) > limit_) {
        carried_.pop_front();
    }
    Clear();
    return unsent;
}

int OutgoingQueue::Restore(qint64 nowMs) {
    int stale = 0;
    for (const auto& [since, line] : carried_) {
        // Set aside at 1000 and back at 25000: 24000 ms is within kCarryMs, so the line is queued
        // again under a new number. Back at 32000, it is stale.
        if (nowMs - since <= kCarryMs) {
            Push(line);
        } else {
            ++stale;
        }
    }
    carried_.clear();
    return stale;
}

}  // namespace irc

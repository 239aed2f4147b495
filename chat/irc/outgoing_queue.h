// The lines waiting to go to the server: paced by a flood gate, and the messages among them
// carried over a lost connection. Time is passed in, so the queue can be driven by any clock.
//
// When the connection drops, the PRIVMSG lines not yet sent are kept with the time they were
// set aside; after the next join they go out again if they waited no longer than the carry
// time, and the rest are dropped (their number is told, so the user can be told).
#pragma once

#include "chat/irc/flood_gate.h"

#include <QByteArray>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

namespace irc {

class OutgoingQueue {
public:
    static constexpr qint64 kCarryMs = 30000;

    // `limit`: lines that may wait; the flood gate lets `burst` lines go at once, then one per
    // `interval`.
    OutgoingQueue(int limit, int burst, std::chrono::milliseconds interval);

    void Push(const QByteArray& line) { lines_.push_back(line); }
    bool IsEmpty() const { return lines_.empty(); }
    // How many more lines the queue takes now.
    int Room() const;

    // The next line if the flood gate lets one go at `now`; else nullopt, with `wait` set to
    // the time until it will (when lines are waiting).
    std::optional<QByteArray> TakeReady(FloodGate::Clock::time_point now,
                                        std::chrono::milliseconds* wait);

    // A new connection: nothing queued, a full flood gate.
    void Restart();
    // Forgets the queued lines (not the carried ones).
    void Clear() { lines_.clear(); }
    // The connection is lost at `nowMs`: the queued messages are set aside (the oldest beyond
    // the limit dropped) and the queue emptied. Returns how many were set aside now.
    int CarryOver(qint64 nowMs);
    // Back in the channel at `nowMs`: the carried lines young enough are queued again; returns
    // how many were too old and dropped.
    int Restore(qint64 nowMs);
    // Forgets the carried lines too.
    void DropCarried() { carried_.clear(); }

private:
    int limit_;
    FloodGate gate_;
    std::deque<QByteArray> lines_;
    std::deque<std::pair<qint64, QByteArray>> carried_;  // when set aside, the line
};

}  // namespace irc

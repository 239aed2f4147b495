// The lines waiting to go to the server: paced by a flood gate, the messages among them carried
// over a lost connection, and a PING sent after lines whose reading by the server someone waits
// for. Time is passed in, so the queue can be driven by any clock.
//
// When the connection drops, the PRIVMSG lines not yet sent are kept with the time they were
// set aside; after the next join they go out again if they waited no longer than the carry
// time, and the rest are dropped (their number is told, so the user can be told).
//
// Taken by the server: a sender pacing for the server cannot see how far behind the server reads
// (a server that fakes lag keeps the excess in its own queue), and a time it announces should
// start when its line is read. Servers handle one client's lines in order, so the PONG to a PING
// sent after some lines says those lines were read. Lines are numbered as pushed (Pushed()); after
// AskTaken the queue sends a PING as soon as the lines pushed so far are out, ahead of any that
// came later, and its PONG (OnPong) says up to which number the server has read. One such PING is
// out at a time.
#pragma once

#include "chat/irc/flood_gate.h"

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace irc {

class OutgoingQueue {
public:
    static constexpr qint64 kCarryMs = 30000;

    // `limit`: lines that may wait; the flood gate lets `burst` lines go at once, then one per
    // `interval`, and keeps the bytes on their way within `budgetBytes` (0: no limit) read at
    // `bytesPerSecond`.
    OutgoingQueue(int limit, int burst, std::chrono::milliseconds interval, int budgetBytes = 0,
                  int bytesPerSecond = 0);

    void Push(const QByteArray& line) {
        lines_.push_back(line);
        ++pushed_;
    }
    bool IsEmpty() const { return lines_.empty(); }
    // Lines or a taken-PING waiting to go.
    bool HasWork() const { return !lines_.empty() || PingDue(); }
    // How many more lines the queue takes now.
    int Room() const;

    // The next line (a taken-PING included) if the flood gate lets one go at `now`; else
    // nullopt, with `wait` set to the time until it will (when lines are waiting).
    std::optional<QByteArray> TakeReady(FloodGate::Clock::time_point now,
                                        std::chrono::milliseconds* wait);

    // How many lines were pushed so far, ever: the number of the newest.
    std::uint64_t Pushed() const { return pushed_; }
    // How many of them have left the queue (written, or lost with a connection).
    std::uint64_t Written() const { return pushed_ - lines_.size(); }
    // Asks to learn when the server has read the lines pushed so far.
    void AskTaken() { wanted_ = pushed_; }
    // A PONG with this token came; the number of lines now known read when it answers our PING
    // (and none other is needed), else nullopt.
    std::optional<std::uint64_t> OnPong(QByteArrayView token);
    // The server takes a PING now (after registration; before it, a PING is refused or costs).
    void AllowPing() { pingAllowed_ = true; }
    // The number of lines known read by the server.
    std::uint64_t Taken() const { return confirmed_; }

    // A new connection: nothing queued, a full flood gate, no PING until AllowPing.
    void Restart();
    // Forgets the queued lines (not the carried ones).
    void Clear();
    // The connection is lost at `nowMs`: the queued messages are set aside (the oldest beyond
    // the limit dropped) and the queue emptied. Returns how many were set aside now.
    int CarryOver(qint64 nowMs);
    // Back in the channel at `nowMs`: the carried lines young enough are queued again; returns
    // how many were too old and dropped.
    int Restore(qint64 nowMs);
    // Forgets the carried lines too.
    void DropCarried() { carried_.clear(); }

private:
    // True when a taken-PING is to go before the next line.
    bool PingDue() const;

    int limit_;
    FloodGate gate_;
    std::deque<QByteArray> lines_;
    std::deque<std::pair<qint64, QByteArray>> carried_;  // when set aside, the line
    std::uint64_t pushed_ = 0;
    std::uint64_t wanted_ = 0;             // the lines whose reading someone waits for
    std::uint64_t confirmed_ = 0;          // the lines known read
    std::optional<std::uint64_t> pinged_;  // the lines out before the PING on its way
    bool pingAllowed_ = true;
};

}  // namespace irc

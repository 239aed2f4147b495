// Pacing for outgoing lines, as servers take them: up to `burst` lines at once, then one more per
// interval; and, when a byte budget is set, no more bytes on their way than the budget, which the
// server is taken to read at `bytesPerSecond`. Servers count both: a client whose unread input
// passes a few kilobytes is dropped for flooding however few lines it sent.
// Time is passed in, so the gate can be driven by any clock.
#pragma once

#include <chrono>

namespace irc {

class FloodGate {
public:
    using Clock = std::chrono::steady_clock;

    // `budgetBytes` 0: lines only.
    FloodGate(int burst, std::chrono::milliseconds interval, int budgetBytes = 0,
              int bytesPerSecond = 0);

    // Takes one line's token (and its bytes from the budget) if there is room at `now`. A line
    // longer than the whole budget goes once nothing else is on its way.
    bool TryTake(Clock::time_point now, int bytes = 0);
    // How long from `now` until a line of `bytes` may go (zero when it may go now).
    std::chrono::milliseconds WaitFor(Clock::time_point now, int bytes = 0);
    // Back to a full bucket.
    void Reset();

private:
    void Refill(Clock::time_point now);
    void Drain(Clock::time_point now);
    bool BytesFit(int bytes) const;

    int burst_;
    std::chrono::milliseconds interval_;
    int tokens_;
    Clock::time_point last_{};  // when the newest token was credited
    bool started_ = false;
    int budget_;
    int bytesPerSecond_;
    double owed_ = 0;  // bytes sent the server has not read yet, by the assumed rate
    Clock::time_point drained_{};
};

}  // namespace irc

// A token bucket for outgoing lines: up to `burst` lines at once, then one more per interval.
// Time is passed in, so the gate can be driven by any clock.
#pragma once

#include <chrono>

namespace irc {

class FloodGate {
public:
    using Clock = std::chrono::steady_clock;

    FloodGate(int burst, std::chrono::milliseconds interval);

    // Takes one line's token if there is one at `now`.
    bool TryTake(Clock::time_point now);
    // How long from `now` until a token is there (zero when one is there now).
    std::chrono::milliseconds WaitFor(Clock::time_point now);
    // Back to a full bucket.
    void Reset();

private:
    void Refill(Clock::time_point now);

    int burst_;
    std::chrono::milliseconds interval_;
    int tokens_;
    Clock::time_point last_{};  // when the newest token was credited
    bool started_ = false;
};

}  // namespace irc

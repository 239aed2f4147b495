#include "chat/irc/flood_gate.h"

#include <algorithm>

namespace irc {

FloodGate::FloodGate(int burst, std::chrono::milliseconds interval)
    : burst_(std::max(1, burst)),
      interval_(std::max(std::chrono::milliseconds(1), interval)),
      tokens_(burst_) {}

void FloodGate::Reset() {
    tokens_ = burst_;
    started_ = false;
}

void FloodGate::Refill(Clock::time_point now) {
    if (!started_ || tokens_ >= burst_) {
        // A full bucket starts its interval with the next line taken.
        last_ = now;
        started_ = true;
        return;
    }
    if (now <= last_) {
        return;
    }
    const auto earned = (now - last_) / interval_;
    if (earned >= burst_ - tokens_) {
        tokens_ = burst_;
        last_ = now;
    } else {
        tokens_ += static_cast<int>(earned);
        last_ += earned * interval_;
    }
}

bool FloodGate::TryTake(Clock::time_point now) {
    Refill(now);
    if (tokens_ == 0) {
        return false;
    }
    --tokens_;
    return true;
}

std::chrono::milliseconds FloodGate::WaitFor(Clock::time_point now) {
    Refill(now);
    if (tokens_ > 0) {
        return std::chrono::milliseconds(0);
    }
    const auto due = last_ + interval_;
    return std::chrono::ceil<std::chrono::milliseconds>(due - now);
}

}  // namespace irc

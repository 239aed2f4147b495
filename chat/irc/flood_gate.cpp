/*
 * Paces lines with a token bucket and bytes with a draining counter. Refill first calls Drain,
 * which lowers owed_ by the elapsed seconds times the read rate, and then credits one token per
 * whole interval, up to burst. TryTake and WaitFor both refill at `now` before they decide.
 */
#include "chat/irc/flood_gate.h"

#include <algorithm>
#include <cmath>

namespace irc {

// Clamped so that burst is at least 1, the interval at least 1 ms and the rate at least 1 byte/s,
// which keeps the divisions below from dividing by zero.
FloodGate::FloodGate(int burst, std::chrono::milliseconds interval, int budgetBytes,
                     int bytesPerSecond)
    : burst_(std::max(1, burst)),
      interval_(std::max(std::chrono::milliseconds(1), interval)),
      tokens_(burst_),
      budget_(std::max(0, budgetBytes)),
      bytesPerSecond_(std::max(1, bytesPerSecond)) {}

void FloodGate::Reset() {
    tokens_ = burst_;
    started_ = false;
    owed_ = 0;
}

void FloodGate::Refill(Clock::time_point now) {
    Drain(now);
    if (!started_ || tokens_ >= burst_) {
        // A full bucket starts its interval with the next line taken.
        last_ = now;
        started_ = true;
        return;
    }
    if (now <= last_) {
        return;
    }
    // Whole intervals only: with 2000 ms intervals and 4500 ms elapsed, earned is 2 and last_
    // moves 4000 ms, keeping 500 ms toward the next token.
    const auto earned = (now - last_) / interval_;
    if (earned >= burst_ - tokens_) {
        tokens_ = burst_;
        last_ = now;
    } else {
        tokens_ += static_cast<int>(earned);
        last_ += earned * interval_;
    }
}

void FloodGate::Drain(Clock::time_point now) {
    if (owed_ <= 0 || now <= drained_) {
        drained_ = std::max(drained_, now);
        return;
    }
    const double seconds = std::chrono::duration<double>(now - drained_).count();
    owed_ = owed_ - seconds * bytesPerSecond_;
    if (owed_ < 0.01) {
        owed_ = 0;  // not a rounding error's worth left
    }
    drained_ = now;
}

bool FloodGate::BytesFit(int bytes) const {
    // Nothing owed always fits, so a line over the whole budget goes once the backlog has drained.
    return budget_ == 0 || owed_ <= 0 || owed_ + bytes <= budget_ + 0.01;
}

bool FloodGate::TryTake(Clock::time_point now, int bytes) {
    Refill(now);
    if (tokens_ == 0 || !BytesFit(bytes)) {
        return false;
    }
    --tokens_;
    if (budget_ > 0) {
        owed_ += bytes;
    }
    return true;
}

std::chrono::milliseconds FloodGate::WaitFor(Clock::time_point now, int bytes) {
    Refill(now);
    std::chrono::milliseconds wait{0};
    if (tokens_ == 0) {
        wait = std::chrono::ceil<std::chrono::milliseconds>(last_ + interval_ - now);
    }
    if (!BytesFit(bytes)) {
        // Until enough is read for the line to fit, or all of it for a line over the budget.
        const double excess = bytes > budget_ ? owed_ : owed_ + bytes - budget_;
        const auto byBytes = std::chrono::milliseconds(
            static_cast<long long>(std::ceil(excess * 1000.0 / bytesPerSecond_)));
        wait = std::max(wait, byBytes);
    }
    return std::max(wait, std::chrono::milliseconds(0));
}

}  // namespace irc

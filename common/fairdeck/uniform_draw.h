// Drawing without bias from a source of uniformly distributed 32-bit words: a number below a
// bound, and a shuffle. The fair deck's generator and the dealer's random source both draw this
// way, so a deck follows from the words alone, whichever of them gives the words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace fairdeck {

// A number in [0, bound) without modulo bias: takes words r from `next` until
// r >= (2^32 - bound) mod bound and returns r mod bound. A bound of 0 or 1 gives 0 and takes
// no word.
template <typename NextWord>
std::uint32_t UniformBelow(std::uint32_t bound, NextWord&& next) {
    if (bound <= 1) {
        return 0;
    }
    const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
    for (;;) {
        const std::uint32_t r = next();
        if (r >= threshold) {
            return r % bound;
        }
    }
}

// Fisher-Yates: for i from the last entry down to 1, swaps entry i with entry
// UniformBelow(i + 1).
template <typename T, std::size_t N, typename NextWord>
void Shuffle(std::array<T, N>& entries, NextWord&& next) {
    static_assert(N >= 1);
    for (std::size_t i = N - 1; i >= 1; --i) {
        const std::uint32_t j = UniformBelow(static_cast<std::uint32_t>(i + 1), next);
        std::swap(entries[i], entries[j]);
    }
}

}  // namespace fairdeck

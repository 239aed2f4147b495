// Random numbers for the dealer and the robot players, injectable so that a game can be
// replayed from a seed.
#pragma once

#include "common/poker/hand_eval.h"

#include <array>
#include <cstdint>
#include <functional>

namespace dealercore {

using namespace poker;  // the dealer's cards and hands are the shared evaluator's

// Yields uniformly distributed 32-bit words.
using RandomSource = std::function<std::uint32_t()>;

// The operating system's random source (getrandom, else std::random_device): for real games.
RandomSource SystemRandomSource();

// A reproducible source: the high 32 bits of std::mt19937_64 seeded with `seed`.
RandomSource SeededRandomSource(std::uint64_t seed);

// A number in [0, bound) without modulo bias: draws words r until r >= (2^32 - bound) % bound
// and returns r % bound. bound must be at least 1.
std::uint32_t UniformBelow(const RandomSource& source, std::uint32_t bound);

// The 52 cards in shuffled order, by Fisher-Yates: starting from 1, 2, ..., 52, for i from 51
// down to 1 swap entry i with entry UniformBelow(i + 1).
std::array<int, kDeckSize> ShuffledDeck(const RandomSource& source);

}  // namespace dealercore

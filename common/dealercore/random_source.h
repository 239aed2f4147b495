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

// The 52 cards in shuffled order: 1, 2, ..., 52 shuffled by fairdeck::Shuffle (Fisher-Yates,
// for i from 51 down to 1 swap entry i with entry fairdeck::UniformBelow(i + 1)).
std::array<int, kDeckSize> ShuffledDeck(const RandomSource& source);

}  // namespace dealercore

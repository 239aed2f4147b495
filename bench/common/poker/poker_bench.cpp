// The odds of a discard as the window works them out while boxes are marked. The worst case is
// a draw of three (16,215 replacement sets); the floor is the evaluator alone on as many hands,
// read from memory, so that the ratio shows what the enumeration costs on top of it.
#include "common/poker/draw_odds.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const poker::Hand kPairOfQueens = {12, 25, 2 + 26, 6 + 39, 9};  // Qc Qd 2h 6s 9c

void BM_OddsDrawThree(benchmark::State& state) {
    (void)poker::ShareBeaten(poker::EvaluateHand(kPairOfQueens));  // the tables, built once
    for (auto _ : state) {
        benchmark::DoNotOptimize(poker::OddsOfDraw(kPairOfQueens, 0b11100));
    }
}
BENCHMARK(BM_OddsDrawThree)->Unit(benchmark::kMicrosecond);

void BM_OddsDrawOne(benchmark::State& state) {
    (void)poker::ShareBeaten(poker::EvaluateHand(kPairOfQueens));
    for (auto _ : state) {
        benchmark::DoNotOptimize(poker::OddsOfDraw(kPairOfQueens, 0b10000));
    }
}
BENCHMARK(BM_OddsDrawOne)->Unit(benchmark::kMicrosecond);

// The floor: 16,215 evaluations of stored hands, nothing else.
void BM_FloorEvaluate16215(benchmark::State& state) {
    std::vector<poker::Hand> hands;
    for (int a = 1; a <= 47 && hands.size() < 16215; ++a)
        for (int b = a + 1; b <= 47 && hands.size() < 16215; ++b)
            for (int c = b + 1; c <= 47 && hands.size() < 16215; ++c) {
                hands.push_back({12, 25, a + 5, b + 5, c + 5});
            }
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const auto& h : hands) {
            sum += poker::EvaluateHand(h);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FloorEvaluate16215)->Unit(benchmark::kMicrosecond);

// The best discard of at most three cards: 26 discards, 173,196 draws, shown on request.
void BM_BestDiscardOfThree(benchmark::State& state) {
    (void)poker::ShareBeaten(poker::EvaluateHand(kPairOfQueens));
    for (auto _ : state) {
        benchmark::DoNotOptimize(poker::FindBestDiscard(kPairOfQueens, 3));
    }
}
BENCHMARK(BM_BestDiscardOfThree)->Unit(benchmark::kMillisecond);

}  // namespace

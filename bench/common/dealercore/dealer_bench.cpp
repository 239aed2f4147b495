// Rates of the hand evaluator over all 2,598,960 five-card hands, and of whole games between
// the dealer's engine and robot players.
#include "common/dealercore/dealer_engine.h"
#include "common/dealercore/random_source.h"
#include "common/dealercore/robot_player.h"
#include "common/fairdeck/uniform_draw.h"
#include "common/poker/hand_eval.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr std::int64_t kAllHands = 2598960;

// Enumerates the hands in nested loops and evaluates each as it comes.
void BM_EvaluateAllHands(benchmark::State& state) {
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (int a = 1; a <= 52; ++a)
            for (int b = a + 1; b <= 52; ++b)
                for (int c = b + 1; c <= 52; ++c)
                    for (int d = c + 1; d <= 52; ++d)
                        for (int e = d + 1; e <= 52; ++e) {
                            sum += poker::EvaluateHand({a, b, c, d, e});
                        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kAllHands);
}
BENCHMARK(BM_EvaluateAllHands)->Unit(benchmark::kMillisecond);

// The same hands read from memory in a shuffled order, so that branch prediction cannot follow
// the enumeration's pattern.
void BM_EvaluateAllHandsShuffled(benchmark::State& state) {
    std::vector<poker::Hand> hands;
    hands.reserve(kAllHands);
    for (int a = 1; a <= 52; ++a)
        for (int b = a + 1; b <= 52; ++b)
            for (int c = b + 1; c <= 52; ++c)
                for (int d = c + 1; d <= 52; ++d)
                    for (int e = d + 1; e <= 52; ++e) {
                        hands.push_back({a, b, c, d, e});
                    }
    const auto random = dealercore::SeededRandomSource(7);
    for (std::size_t i = hands.size() - 1; i > 0; --i) {
        std::swap(hands[i],
                  hands[fairdeck::UniformBelow(static_cast<std::uint32_t>(i + 1), random)]);
    }
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const auto& h : hands) {
            sum += poker::EvaluateHand(h);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kAllHands);
}
BENCHMARK(BM_EvaluateAllHandsShuffled)->Unit(benchmark::kMillisecond);

void BM_DescribeHand(benchmark::State& state) {
    const poker::HandValue v = poker::EvaluateHand({13, 26, 39, 7, 20});  // kings over sevens
    for (auto _ : state) {
        benchmark::DoNotOptimize(poker::DescribeHand(v));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DescribeHand);

// Whole games: the engine and `players` robots exchanging every line until the winner line,
// with time jumping from deadline to deadline.
void BM_WholeGame(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    std::uint64_t seed = 1;
    for (auto _ : state) {
        dealercore::DealerOptions options;
        options.continuous = false;
        dealercore::DealerEngine engine(options, dealercore::SeededRandomSource(seed));
        std::vector<std::unique_ptr<dealercore::RobotPlayer>> robots;
        for (int i = 0; i < players; ++i) {
            robots.push_back(std::make_unique<dealercore::RobotPlayer>(
                QStringLiteral("Robot%1").arg(i + 1),
                dealercore::SeededRandomSource(seed * 10 + i)));
        }
        ++seed;
        dealercore::Millis now{0};
        engine.Start(now);
        for (;;) {
            bool any = true;
            while (any) {
                any = false;
                for (const auto& a : engine.TakeActions()) {
                    any = true;
                    engine.OnLineSent(a.serial, now);  // said at once
                    for (auto& r : robots) {
                        if (a.kind == dealercore::ChatAction::Kind::kSay) {
                            r->OnSpoken(QStringLiteral("Dealer"), a.text, now);
                        } else if (a.target == r->Name()) {
                            r->OnEsp(QStringLiteral("Dealer"), a.text, now);
                        }
                    }
                }
                for (auto& r : robots) {
                    for (const auto& a : r->TakeActions()) {
                        any = true;
                        if (a.kind == dealercore::ChatAction::Kind::kEsp) {
                            engine.OnEsp(r->Name(), a.text, now);
                        }
                    }
                }
            }
            if (engine.Phase() == dealercore::DealerPhase::kStopped) {
                break;
            }
            std::optional<dealercore::Millis> next = engine.NextDeadline();
            for (auto& r : robots) {
                const auto d = r->NextDeadline();
                if (d && (!next || *d < *next)) {
                    next = d;
                }
            }
            if (!next) {
                break;
            }
            now = *next;
            engine.Tick(now);
            for (auto& r : robots) {
                r->Tick(now);
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WholeGame)->Arg(3)->Arg(6)->Unit(benchmark::kMicrosecond);

}  // namespace

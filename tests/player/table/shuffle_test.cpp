// The shuffle shown at registration: the deck order, the flash positions and the flashes' timing.
#include "player/table/shuffle.h"
#include "recording_card_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <random>
#include <set>

namespace {

using testing_support::Back;
using testing_support::Card;
using testing_support::Drawing;
using testing_support::RecordingCardLibrary;

std::array<std::int16_t, 52> Identity() {
    std::array<std::int16_t, 52> deck{};
    for (int i = 0; i < 52; ++i) {
        deck[static_cast<size_t>(i)] = static_cast<std::int16_t>(i + 1);
    }
    return deck;
}

TEST(Shuffle, DeckIsAPermutation) {
    for (std::uint32_t seed : {1u, 2u, 99u, 123456u}) {
        std::mt19937_64 gen(seed);
        std::array<std::int16_t, 52> deck{};
        table::RejectionShuffle(deck, [&] { return static_cast<double>(gen() >> 11) * 0x1.0p-53; });
        std::array<std::int16_t, 52> sorted = deck;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, Identity()) << "seed " << seed;
    }
}

// A repeated choice is drawn again for the same position only; placed cards stay.
TEST(Shuffle, RepeatedChoiceIsDrawnAgain) {
    // Fractions that pick 1, then 1 again (refused), 2, then 1 and 2 (refused), 3, ...
    std::deque<double> fractions = {0.0, 0.0, 1.0 / 52, 0.0, 1.5 / 52, 2.0 / 52};
    for (int a = 4; a <= 52; ++a) {
        fractions.push_back((a - 1 + 0.5) / 52);
    }
    int draws = 0;
    std::array<std::int16_t, 52> deck{};
    table::RejectionShuffle(deck, [&] {
        ++draws;
        const double r = fractions.front();
        fractions.pop_front();
        return r;
    });
    EXPECT_EQ(deck, Identity());
    EXPECT_EQ(draws, 55);
}

// A source that strays out of [0, 1) still yields cards 1-52 only.
TEST(Shuffle, StrayFractionsCannotLeaveTheDeck) {
    int calls = 0;
    std::array<std::int16_t, 52> deck{};
    table::RejectionShuffle(deck, [&] {
        ++calls;
        if (calls == 1) {
            return 1.0;
        }
        if (calls == 2) {
            return -0.5;
        }
        return (calls % 52 + 0.5) / 52.0;
    });
    std::array<std::int16_t, 52> sorted = deck;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, Identity());
}

TEST(Shuffle, BackDesignFromFraction) {
    EXPECT_EQ(table::BackDesignFrom(0.0), 1);
    EXPECT_EQ(table::BackDesignFrom(0.1666), 1);
    EXPECT_EQ(table::BackDesignFrom(0.1667), 2);
    EXPECT_EQ(table::BackDesignFrom(0.9999999), 6);
}

TEST(Shuffle, FlashPositions) {
    struct Pair {
        int i, leftX, rightX, y;
    };
    const Pair pairs[] = {{1, 2, 64, 5},     {3, 5, 61, 13},    {25, 31, 35, 101},
                          {27, 33, 33, 109}, {29, 36, 30, 117}, {51, 62, 4, 205}};
    for (const Pair& p : pairs) {
        EXPECT_EQ(table::FlashPosition(p.i), (table::FlashPoint{p.leftX, p.y})) << p.i;
        EXPECT_EQ(table::FlashPosition(p.i + 1), (table::FlashPoint{p.rightX, p.y})) << p.i;
    }
    // Every position against the rounding of the real numbers.
    for (int i = 1; i <= 51; i += 2) {
        EXPECT_EQ(table::FlashPosition(i).x, static_cast<int>(std::lround(1 + 1.2 * i)));
        EXPECT_EQ(table::FlashPosition(i + 1).x, static_cast<int>(std::lround(65 - 1.2 * i)));
    }
}

// A clock that moves on a fixed step at every look; records the waits asked of it.
struct SteppingClock {
    double now = 100.0;
    double step = 0.004;
    int looks = 0;
    std::vector<double> sleeps;

    table::FlashClock Hooks() {
        return {[this] {
                    ++looks;
                    return now += step;
                },
                [this](double s) { sleeps.push_back(s); }};
    }
};

TEST(Shuffle, EachFaceOnceThenABackOfTheAnimationDesign) {
    RecordingCardLibrary cards;
    SteppingClock clock;
    const std::array<std::int16_t, 52> deck = Identity();
    table::FlashDeck(cards, deck, 5, clock.Hooks());
    ASSERT_EQ(cards.calls.size(), 104u);
    for (int position = 1; position <= 52; ++position) {
        const table::FlashPoint at = table::FlashPosition(position);
        EXPECT_EQ(cards.calls[static_cast<size_t>(2 * position - 2)], Card(position, at.x, at.y));
        EXPECT_EQ(cards.calls[static_cast<size_t>(2 * position - 1)], Back(5, at.x, at.y));
    }
    EXPECT_EQ(cards.calls.front(), Card(1, 2, 5));
    EXPECT_EQ(cards.calls[2], Card(2, 64, 5));
    EXPECT_EQ(cards.calls.back(), Back(5, 4, 205));
    // Each wait asks for what is left of the flash, never more than a flash.
    ASSERT_FALSE(clock.sleeps.empty());
    for (double s : clock.sleeps) {
        EXPECT_GT(s, 0);
        EXPECT_LE(s, table::kFlashSeconds);
    }
}

// A clock that jumps past the flash before the first look: the face is skipped, its back drawn.
TEST(Shuffle, FaceSkippedWhenItsTimeHasPassed) {
    RecordingCardLibrary cards;
    std::vector<double> times = {0.0, 0.02};  // start, then already past start + 0.01
    for (int k = 1; k < 52; ++k) {
        times.push_back(k);  // then each flash: start, look, look past the end
        times.push_back(k + 0.005);
        times.push_back(k + 0.011);
    }
    size_t next = 0;
    table::FlashClock clock{[&] { return times.at(next++); }, [](double) {}};
    table::FlashDeck(cards, Identity(), 2, clock);
    ASSERT_EQ(cards.calls.size(), 103u);
    EXPECT_EQ(cards.calls[0], Back(2, 2, 5));
    EXPECT_EQ(cards.calls[1], Card(2, 64, 5));
    EXPECT_EQ(cards.calls[2], Back(2, 64, 5));
    EXPECT_EQ(next, times.size());
}

// The wait ends as soon as the clock passes the flash, whatever time of day it is: a clock
// near 86400 s (midnight of a day clock) or one that crawls in tiny steps still finishes.
TEST(Shuffle, WaitEndsWhenTheClockPassesTheFlash) {
    struct ClockCase {
        double start;
        double step;
    };
    for (const ClockCase c :
         {ClockCase{86399.995, 0.003}, ClockCase{0.0, 1e-5}, ClockCase{1e9, 0.5}}) {
        RecordingCardLibrary cards;
        SteppingClock clock;
        clock.now = c.start;
        clock.step = c.step;
        table::FlashDeck(cards, Identity(), 1, clock.Hooks());
        int backs = 0;
        for (const Drawing& d : cards.calls) {
            backs += d.routine == Drawing::Routine::Back ? 1 : 0;
        }
        EXPECT_EQ(backs, 52) << c.start;
        // A flash takes about 0.01 / step looks, never many more.
        EXPECT_LE(clock.looks, 52 * (static_cast<int>(0.01 / c.step) + 3)) << c.start;
    }
}

}  // namespace

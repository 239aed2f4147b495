#include "player/game/game.h"

#include "player/game/dealer_messages.h"
#include "player/table/shuffle.h"

#include <array>
#include <chrono>
#include <random>
#include <thread>
#include <utility>

#include <sys/random.h>

namespace game {

namespace {

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::uint32_t FreshSeed() {
    // Seeds for a shuffle that is only for show, from a generator seeded once from the system:
    // a std::random_device made for each seed asks the processor what it offers first, which a
    // virtual machine answers slowly, and even a call to the system costs the click.
    thread_local std::mt19937 seeds = [] {
        std::array<std::uint32_t, 8> words{};
        if (::getrandom(words.data(), sizeof words, GRND_NONBLOCK) != ssize_t(sizeof words)) {
            // No entropy yet: the clock will do.
            words[0] = static_cast<std::uint32_t>(
                std::chrono::high_resolution_clock::now().time_since_epoch().count());
        }
        std::seed_seq sequence(words.begin(), words.end());
        return std::mt19937(sequence);
    }();
    return seeds();
}

void SleepSeconds(double seconds) {
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

}  // namespace

double UniformFraction(std::mt19937_64& generator) {
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;  // 0 <= r < 1
}

Game::Game(table::CardLibrary& cards, chatlink::LinkSession& link, Environment environment)
    : cards_(cards), link_(link), env_(std::move(environment)) {
    if (!env_.monotonicSeconds) {
        env_.monotonicSeconds = SteadySeconds;
    }
    if (!env_.seed) {
        env_.seed = FreshSeed;
    }
    if (!env_.sleepSeconds) {
        env_.sleepSeconds = SleepSeconds;
    }
    if (!env_.later) {
        env_.later = [](const std::function<void()>& work) { work(); };
    }
}

Game::~Game() {
    FlushSpool();
}

void Game::StartUp() {
    link_.Start();
    state.DealerMarker = BuildDealerMarker();
    state.GamePhase = Phase::Start;
    std::mt19937_64 generator(env_.seed());
    state.BackDesign = table::BackDesignFrom(UniformFraction(generator));
}

int Game::PlayerCount() const {
    return controls.NumPlayers.count();
}

void Game::SetDiscardBox(int index, bool checked) {
    if (index < 0 || index >= kHandSize) {
        return;
    }
    CheckBox& box = controls.DiscardThisCard[static_cast<size_t>(index)];
    if (box.checked == checked) {
        return;
    }
    box.checked = checked;
    DiscardThisCard_Click(index);
}

void Game::DrawPlaceholdersByColumn() {
    for (int c = 1; c <= kTableColumns; ++c) {
        for (int r = 1; r <= kTableRows; ++r) {
            cards_.DrawSymbol(table::kPlaceholderSymbol, PlaceX(c), PlaceY(r));
        }
    }
}

// The hand row: a back where the card is marked for discarding, its face elsewhere.
void Game::DrawHandRow() {
    for (int p = 1; p <= kHandSize; ++p) {
        if (controls.DiscardThisCard[static_cast<size_t>(p - 1)].checked) {
            cards_.DrawBack(state.BackDesign, PlaceX(p), kHandRowY);
        } else {
            cards_.DrawCard(state.Hand[static_cast<size_t>(p)], PlaceX(p), kHandRowY);
        }
    }
}

void Game::Paint() {
    switch (state.GamePhase.phase()) {
        case Phase::Register:
            DrawPlaceholdersByColumn();
            break;
        case Phase::Deal:
            DrawPlaceholdersByColumn();
            DrawHandRow();
            break;
        case Phase::GameOver:
            DrawShowdown();
            break;
        case Phase::Start:
        case Phase::Other:
            break;  // the table stays empty
    }
}

void Game::DrawShowdown() {
    for (int r = 1; r <= kTableRows; ++r) {
        for (int c = 1; c <= kTableColumns; ++c) {
            cards_.DrawSymbol(table::kPlaceholderSymbol, PlaceX(c), PlaceY(r));
        }
    }
    const int players = PlayerCount();
    for (int i = 1; i <= kTableRows * kTableColumns; ++i) {
        const int r = (i - 1) / 5 + 1;
        if (players != 0 && r > players) {
            continue;
        }
        const int c = (i - 1) % 5 + 1;
        const int card = state.TableCards[static_cast<size_t>(i)];
        if (card == 0) {
            cards_.DrawBack(state.BackDesign, PlaceX(c), PlaceY(r));
        } else {
            cards_.DrawCard(card, PlaceX(c), PlaceY(r));
        }
    }
}

}  // namespace game

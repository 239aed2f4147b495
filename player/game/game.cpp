#include "player/game/game.h"

#include "player/game/dealer_messages.h"
#include "player/game/table_paint.h"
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
    state_.DealerMarker = BuildDealerMarker();
}

Game::~Game() {
    FlushSpool();
}

void Game::StartUp() {
    link_.Start();
    state_.GamePhase = Phase::Start;
    std::mt19937_64 generator(env_.seed());
    state_.BackDesign = table::BackDesignFrom(UniformFraction(generator));
}

const std::array<GameButton, kMoveCount>& GameButtons() {
    using G = Game;
    // Each: move, object name, caption, key, place in twips, enabled at start, reads the chat,
    // handler.
    // clang-format off
    static constexpr std::array<GameButton, kMoveCount> kButtons = {{
        {Move::Register,   "NewGame",      "Register",    "R", {60, 5670, 1050, 315},
         true,  false, &G::NewGame_Click},
        {Move::GetPlayers, "GetPlayers",   "Get Players", "P", {1200, 5670, 1050, 315},
         false, true,  &G::GetPlayers_Click},
        {Move::GetCards,   "GetCards",     "Get Cards",   "C", {2400, 5670, 1050, 315},
         false, true,  &G::GetCards_Click},
        {Move::Discard,    "DiscardCards", "Discard",     "D", {1320, 4830, 2115, 315},
         false, false, &G::DiscardCards_Click},
        {Move::SortHand,   "SortHands",    "Sort Hand",   "S", {1200, 6000, 1050, 315},
         false, false, &G::SortHands_Click},
        {Move::NewCards,   "GetNewCards",  "New Cards",   "N", {2400, 6000, 1050, 315},
         false, true,  &G::GetNewCards_Click},
        {Move::Fold,       "Fold",         "Fold",        "F", {1200, 6330, 1050, 315},
         false, false, &G::Fold_Click},
        {Move::ShowAll,    "FinalCards",   "Show All",    "A", {2400, 6330, 1050, 315},
         true,  true,  &G::FinalCards_Click},
    }};
    // clang-format on
    static_assert([] {
        for (int i = 0; i < kMoveCount; ++i) {
            if (MoveIndex(kButtons[static_cast<size_t>(i)].move) != static_cast<size_t>(i)) {
                return false;
            }
        }
        return true;
    }());
    return kButtons;
}

std::array<bool, kMoveCount> EnabledAtStart() {
    std::array<bool, kMoveCount> enabled{};
    for (const GameButton& b : GameButtons()) {
        enabled[MoveIndex(b.move)] = b.enabledAtStart;
    }
    return enabled;
}

Game::Outcome Game::Play(Move move) {
    if (Busy()) {
        return Outcome::Ignored;
    }
    const GameButton& button = ButtonOf(move);
    busy_ = true;
    std::optional<std::pair<Controls, SharedState>> before;
    if (button.readsChat) {
        before.emplace(controls_, state_);
    }
    const quint64 readsBefore = clickReads_;
    (this->*button.handler)();
    busy_ = false;
    Outcome outcome = Outcome::Made;
    if (before && clickReads_ > readsBefore && !lastReadOk_) {
        // What the click found in the chat is not the chat: the table stays as it was.
        std::tie(controls_, state_) = std::move(*before);
        outcome = Outcome::ChatUnread;
    }
    if (std::exchange(moveUndone_, false) && outcome == Outcome::Made) {
        outcome = Outcome::NotSent;
    }
    emit played(move, outcome);
    return outcome;
}

void Game::TypeDealerName(const QString& name) {
    controls_.HostName = name;
}

void Game::RememberLastGameDealer(const QString& dealer) {
    state_.LastGameDealer = dealer;
}

void Game::KeepSettings(const QString& iniFolder, std::optional<double> reserved1,
                        std::optional<double> reserved2) {
    state_.IniFolder = iniFolder;
    state_.ReservedSetting1 = reserved1;
    state_.ReservedSetting2 = reserved2;
}

int Game::PlayerCount() const {
    return controls_.NumPlayers.count();
}

void Game::Enable(std::initializer_list<Move> moves, bool enabled) {
    for (Move m : moves) {
        controls_.enabled[MoveIndex(m)] = enabled;
    }
}

void Game::SetDiscardBox(int index, bool checked) {
    if (Busy()) {
        return;
    }
    busy_ = true;
    SetBox(index, checked);
    busy_ = false;
    emit changed();
}

void Game::SetBox(int index, bool checked) {
    if (index < 0 || index >= kHandSize) {
        return;
    }
    CheckBox& box = controls_.DiscardThisCard[static_cast<size_t>(index)];
    if (box.checked == checked) {
        return;
    }
    box.checked = checked;
    DiscardThisCard_Click(index);
}

void Game::DrawHandRow() {
    game::DrawHandRow(cards_, state_, controls_);
}

void Game::Paint() {
    PaintTable(cards_, state_, controls_);
}

}  // namespace game

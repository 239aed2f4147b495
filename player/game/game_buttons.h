// The game buttons, described once: what the window shows for each (object name, caption, place),
// the key that presses it, and what the game does when it is clicked. The window builds its
// buttons, their connections and their keys from this table; the turn alert, the aids and the
// game itself know a button only by its Move.
#pragma once

#include <array>
#include <cstddef>

namespace game {

class Game;

// The game buttons, in the order of play.
enum class Move { Register, GetPlayers, GetCards, Discard, SortHand, NewCards, Fold, ShowAll };
inline constexpr int kMoveCount = 8;

// The place of `move` in a table kept by Move, such as GameButtons or Controls::enabled.
constexpr std::size_t MoveIndex(Move move) {
    return static_cast<std::size_t>(move);
}

// One game button: how the window shows it, how the keys press it, what the game does with it.
struct GameButton {
    Move move;
    // The widget's object name: the keys, the turn alert and whatever drives the window from
    // outside find the button by it.
    const char* name;
    const char* caption;
    // The key that presses it (QKeySequence text): the first letter of its caption where that
    // is free.
    const char* key;
    // Its place in the game window, in twips.
    struct Place {
        int left, top, width, height;
    } place;
    // Whether it can be clicked before the first move of the run.
    bool enabledAtStart;
    // Its click reads the chat. A click whose read failed found no chat: it is undone.
    bool readsChat;
    // What the game does with a click (see Game::Play, which runs it).
    void (Game::*handler)();
};

// Every game button, in the order of play; entry i is the button of the Move whose MoveIndex is i.
const std::array<GameButton, kMoveCount>& GameButtons();

// Which buttons can be clicked before the first move, by MoveIndex.
std::array<bool, kMoveCount> EnabledAtStart();

// The entry of GameButtons for `move`.
inline const GameButton& ButtonOf(Move move) {
    return GameButtons()[MoveIndex(move)];
}

}  // namespace game

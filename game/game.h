// The game as the window plays it: the shared state, the state of the window's controls, the
// handlers of the game buttons and discard boxes, and the table's repaint. Nothing here needs a
// window: the window forwards its clicks here and shows `controls`; tests call the handlers
// directly with a recording card library and a scripted chat link.
#pragma once

#include "chatlink/link_session.h"
#include "game/game_state.h"
#include "table/card_library.h"

#include <cstdint>
#include <functional>

namespace game {

class Game {
public:
    struct Environment {
        // Seconds on a monotonic clock, for the shuffle's flashes.
        std::function<double()> monotonicSeconds;
        // A fresh seed for the random generator of the shuffle.
        std::function<std::uint32_t()> seed;
    };

    Game(table::CardLibrary& cards, chatlink::LinkSession& link, Environment environment = {});

    SharedState state;
    Controls controls;

    // Game buttons.
    void NewGame_Click();      // "Register"
    void GetPlayers_Click();   // "Get Players"
    void GetCards_Click();     // "Get Cards"
    void GetNewCards_Click();  // "New Cards"
    void DiscardCards_Click(); // "Discard"
    void SortHands_Click();    // "Sort Hand"
    void Fold_Click();         // "Fold"
    void FinalCards_Click();   // "Show All"

    // The handling of discard box `index` (0-4), run after its state changed.
    void DiscardThisCard_Click(int index);
    // Sets a discard box's state; a change runs its handling, as a user's click would.
    void SetDiscardBox(int index, bool checked);

    // Redraws the table for the current phase onto a surface cleared to the background.
    void Paint();
    // All final hands from TableCards, rows beyond the player count left as placeholders.
    void DrawShowdown();
    // The player count as the NumPlayers caption gives it (0 when empty or not a number).
    int PlayerCount() const;

    // The OnAllText callback: the whole chat text becomes WorldText.
    void OnAllText(const QString& text) { controls.WorldText = text; }

    table::CardLibrary& cards() { return cards_; }
    chatlink::LinkSession& link() { return link_; }

private:
    void DrawPlaceholdersByColumn();
    void DrawHandRow();

    table::CardLibrary& cards_;
    chatlink::LinkSession& link_;
    Environment env_;
};

}  // namespace game

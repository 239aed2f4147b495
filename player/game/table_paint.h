// The card table as the game draws it: what each phase shows, from the game's state alone, so
// that a repaint needs nothing but the state and a card library.
#pragma once

#include "player/game/game_state.h"
#include "player/table/card_library.h"

namespace game {

// Placeholders on all thirty places, column by column.
void DrawPlaceholdersByColumn(table::CardLibrary& cards);
// The hand row: a back of the table's design where the card is marked for discarding (its box
// checked, shown or not), its face elsewhere.
void DrawHandRow(table::CardLibrary& cards, const SharedState& state, const Controls& controls);
// All final hands from TableCards, rows beyond the player count (NumPlayers) left as
// placeholders.
void DrawShowdown(table::CardLibrary& cards, const SharedState& state, const Controls& controls);
// The table for the phase in `state`, onto a surface cleared to the background: nothing at the
// start or in an unknown phase, placeholders while registering, the hand as well once dealt, the
// final hands at the showdown.
void PaintTable(table::CardLibrary& cards, const SharedState& state, const Controls& controls);

}  // namespace game

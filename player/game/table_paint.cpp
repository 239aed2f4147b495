/*
 * Every drawing here reads only the card library, SharedState and Controls, and maps 1-based grid
 * places to pixels with PlaceX and PlaceY; PaintTable chooses among the three drawings by
 * GamePhase, and the handlers call them directly.
 */
#include "player/game/table_paint.h"

namespace game {

void DrawPlaceholdersByColumn(table::CardLibrary& cards) {
    for (int c = 1; c <= kTableColumns; ++c) {
        for (int r = 1; r <= kTableRows; ++r) {
            cards.DrawSymbol(table::kPlaceholderSymbol, PlaceX(c), PlaceY(r));
        }
    }
}

void DrawHandRow(table::CardLibrary& cards, const SharedState& state, const Controls& controls) {
    for (int p = 1; p <= kHandSize; ++p) {
        // Box p-1 marks hand place p, since Hand is 1-based and the boxes 0-based.
        if (controls.DiscardThisCard[static_cast<size_t>(p - 1)].checked) {
            cards.DrawBack(state.BackDesign, PlaceX(p), kHandRowY);
        } else {
            cards.DrawCard(state.Hand[static_cast<size_t>(p)], PlaceX(p), kHandRowY);
        }
    }
}

void DrawShowdown(table::CardLibrary& cards, const SharedState& state, const Controls& controls) {
    // Every place is first set to a placeholder, so the rows skipped below show placeholders.
    for (int r = 1; r <= kTableRows; ++r) {
        for (int c = 1; c <= kTableColumns; ++c) {
            cards.DrawSymbol(table::kPlaceholderSymbol, PlaceX(c), PlaceY(r));
        }
    }
    const int players = controls.NumPlayers.count();
    for (int i = 1; i <= kTableRows * kTableColumns; ++i) {
        // TableCards runs row by row, five per row: i = 7 gives row 2, column 2.
        const int r = (i - 1) / 5 + 1;
        // A count of 0, as from a caption with no number, draws all six rows.
        if (players != 0 && r > players) {
            continue;
        }
        const int c = (i - 1) % 5 + 1;
        const int card = state.TableCards[static_cast<size_t>(i)];
        if (card == 0) {
            cards.DrawBack(state.BackDesign, PlaceX(c), PlaceY(r));
        } else {
            cards.DrawCard(card, PlaceX(c), PlaceY(r));
        }
    }
}

void PaintTable(table::CardLibrary& cards, const SharedState& state, const Controls& controls) {
    switch (state.GamePhase.phase()) {
        case Phase::Register:
            DrawPlaceholdersByColumn(cards);
            break;
        case Phase::Deal:
            DrawPlaceholdersByColumn(cards);
            DrawHandRow(cards, state, controls);
            break;
        case Phase::GameOver:
            DrawShowdown(cards, state, controls);
            break;
        case Phase::Start:
        case Phase::Other:
            break;  // the table stays empty
    }
}

}  // namespace game

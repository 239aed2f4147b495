// The card drawing routines the program calls: faces, backs and the placeholder symbol, drawn at
// pixel positions of the card table. A later drawing covers whatever lies under it.
#pragma once

namespace table {

inline constexpr int kCardWidth = 71;
inline constexpr int kCardHeight = 96;
inline constexpr int kBackDesigns = 6;
inline constexpr int kPlaceholderSymbol = 3;  // the symbol that marks an empty card place

class CardLibrary {
public:
    virtual ~CardLibrary() = default;

    // Card 1-52: clubs, diamonds, hearts, spades, each ace, 2-10, jack, queen, king.
    // Any other number is drawn too (as a blank face), never refused.
    virtual void DrawCard(int card, int x, int y) = 0;
    // Back design 1-6; other numbers fall back to design 1.
    virtual void DrawBack(int design, int x, int y) = 0;
    virtual void DrawSymbol(int symbol, int x, int y) = 0;
};

}  // namespace table

// A card library that draws nothing and records every call, so tests can assert what was drawn.
#pragma once

#include "player/table/card_library.h"

#include <QString>

#include <ostream>
#include <vector>

namespace testing_support {

struct Drawing {
    enum class Routine { Card, Back, Symbol };
    Routine routine;
    int argument;  // card number, back design or symbol
    int x;
    int y;

    bool operator==(const Drawing&) const = default;
};

inline Drawing Card(int n, int x, int y) {
    return {Drawing::Routine::Card, n, x, y};
}
inline Drawing Back(int design, int x, int y) {
    return {Drawing::Routine::Back, design, x, y};
}
inline Drawing Symbol(int s, int x, int y) {
    return {Drawing::Routine::Symbol, s, x, y};
}

inline std::ostream& operator<<(std::ostream& os, const Drawing& d) {
    const char* names[] = {"DrawCard", "DrawBack", "DrawSymbol"};
    return os << names[static_cast<int>(d.routine)] << "(" << d.argument << ", " << d.x << ", "
              << d.y << ")";
}

class RecordingCardLibrary : public table::CardLibrary {
public:
    void DrawCard(int card, int x, int y) override { calls.push_back(Card(card, x, y)); }
    void DrawBack(int design, int x, int y) override { calls.push_back(Back(design, x, y)); }
    void DrawSymbol(int symbol, int x, int y) override { calls.push_back(Symbol(symbol, x, y)); }

    // What was drawn since the last Take(), and forget it.
    std::vector<Drawing> Take() {
        std::vector<Drawing> out;
        out.swap(calls);
        return out;
    }

    std::vector<Drawing> calls;
};

}  // namespace testing_support

// Helpers shared by the dealer tests: readable printing, cards by name and a stacked deck.
#pragma once

#include "common/dealercore/chat_action.h"
#include "common/dealercore/dealer_engine.h"
#include "common/dealercore/random_source.h"
#include "common/poker/hand_eval.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace dealercore {

inline void PrintTo(const ChatAction& a, std::ostream* os) {
    if (a.kind == ChatAction::Kind::kSay) {
        *os << "Say(\"" << a.text.toStdString() << "\")";
    } else {
        *os << "Esp(" << a.target.toStdString() << ", \"" << a.text.toStdString() << "\")";
    }
}

}  // namespace dealercore

namespace dealer_test {

using dealercore::ChatAction;
using dealercore::Millis;
using poker::Hand;

// The engine's queued actions, each reported as having left at `now`, as a caller that sends
// at once does; what the reports make the engine queue in turn is taken too.
inline std::vector<ChatAction> TakeSent(dealercore::DealerEngine& engine, Millis now) {
    std::vector<ChatAction> all;
    for (std::vector<ChatAction> a = engine.TakeActions(); !a.empty(); a = engine.TakeActions()) {
        for (const ChatAction& x : a) {
            engine.OnLineSent(x.serial, now);
        }
        all.insert(all.end(), a.begin(), a.end());
    }
    return all;
}

// "Ah" -> 27, "Tc" -> 10, "2s" -> 41: rank A 2-9 T J Q K, suit c d h s.
inline int C(const char* name) {
    static const std::string ranks = "A23456789TJQK";
    static const std::string suits = "cdhs";
    const auto r = ranks.find(name[0]);
    const auto s = suits.find(name[1]);
    if (r == std::string::npos || s == std::string::npos || name[2] != '\0') {
        ADD_FAILURE() << "bad card name " << name;
        return 0;
    }
    return static_cast<int>(s * 13 + r + 1);
}

// "Ah Kh 2c 3d 4s" -> five card numbers.
inline Hand H(const char* text) {
    Hand h{};
    const QStringList parts = QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 5) {
        ADD_FAILURE() << "a hand needs five cards: " << text;
        return h;
    }
    for (int i = 0; i < 5; ++i) {
        h[i] = C(parts[i].toLatin1().constData());
    }
    return h;
}

// A random source that makes ShuffledDeck() return a deck that begins with `top`, the other
// cards following in ascending order. It relies on the shuffle's documented order of draws
// (i = 51 down to 1, UniformBelow(i + 1)), and on UniformBelow returning r % bound for any
// r >= bound.
inline dealercore::RandomSource StackedSource(const std::vector<int>& top) {
    std::vector<int> want = top;
    for (int c = 1; c <= poker::kDeckSize; ++c) {
        if (std::find(top.begin(), top.end(), c) == top.end()) {
            want.push_back(c);
        }
    }
    std::vector<int> cur(poker::kDeckSize);
    for (int i = 0; i < poker::kDeckSize; ++i) {
        cur[i] = i + 1;
    }
    auto draws = std::make_shared<std::vector<std::uint32_t>>();
    for (int i = poker::kDeckSize - 1; i >= 1; --i) {
        const int j =
            static_cast<int>(std::find(cur.begin(), cur.begin() + i + 1, want[i]) - cur.begin());
        std::swap(cur[i], cur[j]);
        draws->push_back(static_cast<std::uint32_t>(j + i + 1));
    }
    auto pos = std::make_shared<std::size_t>(0);
    return [draws, pos] {
        const std::uint32_t r = (*draws)[*pos % draws->size()];
        ++*pos;
        return r;
    };
}

// The top of a deck that deals `hands` (seat order) round the table, followed by `more`
// (the replacement cards in the order they will be drawn).
inline std::vector<int> DeckFor(const std::vector<Hand>& hands, const std::vector<int>& more = {}) {
    std::vector<int> top;
    for (int k = 0; k < poker::kHandSize; ++k) {
        for (const Hand& h : hands) {
            top.push_back(h[k]);
        }
    }
    top.insert(top.end(), more.begin(), more.end());
    return top;
}

}  // namespace dealer_test

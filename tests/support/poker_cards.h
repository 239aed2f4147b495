// Cards by name for the poker tests: "Ah" is the ace of hearts, "Tc" the ten of clubs.
#pragma once

#include "common/poker/hand_eval.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace poker_test {

inline int C(const std::string& name) {
    static const std::string ranks = "A23456789TJQK";
    static const std::string suits = "cdhs";
    const auto r = name.size() == 2 ? ranks.find(name[0]) : std::string::npos;
    const auto s = name.size() == 2 ? suits.find(name[1]) : std::string::npos;
    if (r == std::string::npos || s == std::string::npos) {
        ADD_FAILURE() << "bad card name " << name;
        return 0;
    }
    return static_cast<int>(s * 13 + r + 1);
}

// "Ah Kh 2c 3d 4s": five cards in that order.
inline poker::Hand H(const std::string& text) {
    poker::Hand h{};
    std::istringstream in(text);
    std::string name;
    for (int& c : h) {
        in >> name;
        c = C(name);
    }
    return h;
}

}  // namespace poker_test

// Something the dealer or a robot player wants said in the locale or sent by ESP. The engines
// only queue these; the caller carries them out.
#pragma once

#include <QString>

#include <chrono>
#include <utility>

namespace dealer {

// Time as the caller's monotonic clock reads it (any fixed origin).
using Millis = std::chrono::milliseconds;

struct ChatAction {
    enum class Kind { kSay, kEsp };

    Kind kind = Kind::kSay;
    QString target;  // the avatar that receives an ESP; empty for kSay
    QString text;

    static ChatAction Say(QString text) { return {Kind::kSay, {}, std::move(text)}; }
    static ChatAction Esp(QString target, QString text) {
        return {Kind::kEsp, std::move(target), std::move(text)};
    }

    bool operator==(const ChatAction&) const = default;
};

}  // namespace dealer

// Something the dealer or a robot player wants said in the locale or sent by ESP. The engines
// only queue these; the caller carries them out.
//
// A reply answers one avatar's message (a seat taken, a discard that cannot be taken, the help
// text); everything else is a game line (banner, roster, deal, redeal, final hands, winner).
// A paced sender lets game lines overtake waiting replies, so nobody can hold a game up by
// making the dealer talk.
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
    bool reply = false;

    static ChatAction Say(QString text) { return {Kind::kSay, {}, std::move(text)}; }
    static ChatAction Esp(QString target, QString text) {
        return {Kind::kEsp, std::move(target), std::move(text)};
    }
    static ChatAction Reply(QString target, QString text) {
        return {Kind::kEsp, std::move(target), std::move(text), true};
    }

    bool operator==(const ChatAction&) const = default;
};

}  // namespace dealer

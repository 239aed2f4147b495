// Something the dealer or a robot player wants said in the locale or sent by ESP. The engines
// only queue these; the caller carries them out.
//
// A reply answers one avatar's message (a seat taken, a discard that cannot be taken, the help
// text); everything else is a game line (banner, roster, deal, redeal, final hands, winner).
// A paced sender lets game lines overtake waiting replies, so nobody can hold a game up by
// making the dealer talk.
//
// The dealer's engine numbers its lines (serial 1, 2, ... in the order queued) and marks each
// with its game: a paced sender reports each line's serial as it leaves (the engine counts its
// announced times from then), and drops a reply still waiting when a later game's line comes.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <utility>

namespace dealercore {

// Time as the caller's monotonic clock reads it (any fixed origin).
using Millis = std::chrono::milliseconds;

struct ChatAction {
    enum class Kind { kSay, kEsp };

    Kind kind = Kind::kSay;
    QString target;  // the avatar that receives an ESP; empty for kSay
    QString text;
    bool reply = false;
    std::uint64_t serial = 0;  // the engine's number for the line; 0: none (robots)
    int game = 0;              // the dealer's game the line belongs to; 0: none
    // The line announces a time that runs from when it leaves ("within N seconds"): a sender
    // that can tell reports it when the chat server has read it, not when it was written.
    bool timed = false;

    static ChatAction Say(QString text) { return {Kind::kSay, {}, std::move(text)}; }
    static ChatAction Esp(QString target, QString text) {
        return {Kind::kEsp, std::move(target), std::move(text)};
    }
    static ChatAction Reply(QString target, QString text) {
        return {Kind::kEsp, std::move(target), std::move(text), true};
    }

    // Equal lines: the same kind, target, text and reply flag, whatever their numbering.
    bool operator==(const ChatAction& o) const {
        return kind == o.kind && target == o.target && text == o.text && reply == o.reply;
    }
};

}  // namespace dealercore

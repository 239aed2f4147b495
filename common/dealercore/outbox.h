// What an avatar waits to say while its connection is paced or down. Game lines go out before
// replies, whenever they were queued, so a burst of replies cannot hold up a deal or the final
// hands; each kind keeps its own order. Both are bounded: beyond the limit the oldest of that
// kind is dropped (replies long before game lines, which are few).
//
// A reply is about the game it was queued in (ChatAction::game): one still waiting when a line
// of a later game comes is dropped, since it would be read as an answer about that game. So
// every answer about a game goes out before the next game's first line, or not at all.
#pragma once

#include "common/dealercore/chat_action.h"

#include <deque>
#include <optional>

namespace dealercore {

class Outbox {
public:
    static constexpr int kGameLimit = 500;
    static constexpr int kReplyLimit = 50;

    void Push(ChatAction action);
    bool IsEmpty() const { return game_.empty() && replies_.empty(); }
    int Size() const { return static_cast<int>(game_.size() + replies_.size()); }
    // The line to send next, without taking it.
    const ChatAction* Front() const;
    void PopFront();
    // Lines dropped because their kind was over its limit or their game was over.
    int Dropped() const { return dropped_; }

private:
    std::deque<ChatAction> game_;
    std::deque<ChatAction> replies_;
    int dropped_ = 0;
};

}  // namespace dealercore

/*
 * Two bounded queues: Push files each action by its reply flag and trims the oldest of that kind
 * past its limit, while Front and PopFront serve game lines before any reply.
 */
#include "common/dealercore/outbox.h"

namespace dealercore {

void Outbox::Push(ChatAction action) {
    if (!action.reply) {
        const auto before = replies_.size();
        // A game line of game 3 drops the replies still queued from games 1 and 2 and counts them
        // in dropped_; replies of game 3 stay.
        std::erase_if(replies_, [&](const ChatAction& r) { return r.game < action.game; });
        dropped_ += static_cast<int>(before - replies_.size());
    }
    std::deque<ChatAction>& kind = action.reply ? replies_ : game_;
    const std::size_t limit = action.reply ? kReplyLimit : kGameLimit;
    kind.push_back(std::move(action));
    while (kind.size() > limit) {
        kind.pop_front();
        ++dropped_;
    }
}

const ChatAction* Outbox::Front() const {
    if (!game_.empty()) {
        return &game_.front();
    }
    return replies_.empty() ? nullptr : &replies_.front();
}

void Outbox::PopFront() {
    if (!game_.empty()) {
        game_.pop_front();
    } else if (!replies_.empty()) {
        replies_.pop_front();
    }
}

}  // namespace dealercore

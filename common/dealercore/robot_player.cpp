/*
 * Chooses the robot's draw and runs its timing. ChooseDiscards picks places to throw from the
 * hand's category, ranks and suits. RobotPlayer keeps pending actions sorted by due time. Each
 * handler and Tick first calls Advance, which moves everything due into the output, and may then
 * schedule new answers after a random delay drawn from the options. TakeActions hands over that
 * output and leaves it empty.
 */
#include "common/dealercore/robot_player.h"

#include "common/dealercore/protocol.h"
#include "common/fairdeck/uniform_draw.h"

#include <algorithm>
#include <bit>

namespace dealercore {

std::array<bool, kHandSize> ChooseDiscards(const Hand& hand, int maxDiscards) {
    std::array<bool, kHandSize> drop{};
    const HandValue value = EvaluateHand(hand);
    if (value == kNoHand || maxDiscards <= 0) {
        return drop;
    }
    const HandCategory category = CategoryOf(value);
    if (category >= HandCategory::kStraight) {
        return drop;
    }
    std::array<int, kHandSize> rank{};
    std::array<int, 15> count{};
    std::array<int, 4> suitCount{};
    for (int p = 0; p < kHandSize; ++p) {
        rank[p] = PokerRank(hand[p]);
        ++count[rank[p]];
        ++suitCount[CardSuit(hand[p])];
    }
    if (category != HandCategory::kHighCard) {
        // Pairs and better: keep every card that has a partner.
        for (int p = 0; p < kHandSize; ++p) {
            // With 7-7-K-K-2 only the 2 has no partner, so only it is dropped; with three of a
            // kind both unmatched cards go.
            drop[p] = count[rank[p]] == 1;
        }
    } else {
        int flushSuit = -1;
        for (int s = 0; s < 4; ++s) {
            if (suitCount[s] == 4) {
                flushSuit = s;
            }
        }
        // Open-ended straight draw: four ranks in a row that can be completed at either end,
        // so neither end is an ace.
        unsigned mask = 0;
        for (int r : rank) {
            mask |= 1u << r;
        }
        int runLow = 0;
        for (int low = 2; low + 3 <= 13; ++low) {
            if ((mask & (0xFu << low)) == (0xFu << low)) {
                runLow = low;
            }
        }
        if (flushSuit >= 0) {
            for (int p = 0; p < kHandSize; ++p) {
                drop[p] = CardSuit(hand[p]) != flushSuit;
            }
        } else if (runLow != 0) {
            for (int p = 0; p < kHandSize; ++p) {
                // With ranks 5, 6, 7, 8 and 12, the window at 5 matches and only the 12 is
                // dropped.
                drop[p] = rank[p] < runLow || rank[p] > runLow + 3;
            }
        } else {
            // Keep the two highest cards.
            std::array<int, kHandSize> order{0, 1, 2, 3, 4};
            // A high-card hand has five different ranks, so the two highest cards are always
            // clear.
            std::sort(order.begin(), order.end(), [&](int a, int b) { return rank[a] > rank[b]; });
            for (int k = 2; k < kHandSize; ++k) {
                drop[order[k]] = true;
            }
        }
    }
    // Within the limit, throw the lowest cards.
    int dropped = static_cast<int>(std::count(drop.begin(), drop.end(), true));
    // Drops are taken back highest rank first, so the lowest cards stay thrown: a pair of nines
    // with K, 5 and 2 and a limit of 2 keeps the king and throws the 5 and the 2.
    while (dropped > maxDiscards) {
        int highest = -1;
        for (int p = 0; p < kHandSize; ++p) {
            if (drop[p] && (highest < 0 || rank[p] > rank[highest])) {
                highest = p;
            }
        }
        drop[highest] = false;
        --dropped;
    }
    return drop;
}

RobotPlayer::RobotPlayer(QString name, RandomSource random, RobotOptions options)
    : name_(std::move(name)), random_(std::move(random)), options_(options) {
    // Clamps the options so that AnswerTime's span is never negative and the fold chance and the
    // discard limit stay in range.
    options_.minDelay = std::max(options_.minDelay, Millis{0});
    options_.maxDelay = std::max(options_.maxDelay, options_.minDelay);
    options_.foldPerMille = std::clamp(options_.foldPerMille, 0, 1000);
    options_.maxDiscards = std::clamp(options_.maxDiscards, 0, 3);
}

void RobotPlayer::OnSpoken(const QString& from, const QString& text, Millis now) {
    Advance(now);
    if (from == name_) {
        return;
    }
    // Any avatar that says the banner text becomes the dealer, even in the middle of a game, and
    // answers still queued for the old game are thrown away.
    if (text.contains(BannerText())) {
        // A new game: whatever was still waiting belongs to the last one.
        dealer_ = from;
        hand_ = {};
        pending_.clear();
        Schedule(AnswerTime(), ChatAction::Esp(dealer_, QLatin1String(kRegisterText)));
    }
}

void RobotPlayer::OnJoinedLate(const QString& dealer, Millis now) {
    Advance(now);
    // Registers here only when it has never heard a banner and a dealer is named.
    if (!dealer_.isEmpty() || dealer.isEmpty()) {
        return;  // it has heard a banner: it plays from there
    }
    dealer_ = dealer;
    Schedule(AnswerTime(), ChatAction::Esp(dealer_, QLatin1String(kRegisterText)));
}

void RobotPlayer::OnEsp(const QString& from, const QString& text, Millis now) {
    Advance(now);
    if (dealer_.isEmpty() || from != dealer_) {
        return;
    }
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String(kRedealPrefix))) {
        if (const auto hand =
                ParseCardCodes(QStringView(t).mid(qsizetype(sizeof(kRedealPrefix)) - 1))) {
            // A redeal replaces the hand with no further check and schedules nothing; an
            // unreadable one leaves the old hand in place.
            hand_ = *hand;
        }
    } else if (t.startsWith(QLatin1String(kDealPrefix))) {
        const auto hand = ParseCardCodes(QStringView(t).mid(qsizetype(sizeof(kDealPrefix)) - 1));
        // A deal that cannot be read or is not a valid hand is ignored, so no answer is sent for
        // it.
        if (hand && EvaluateHand(*hand) != kNoHand) {
            hand_ = *hand;
            Decide(*hand);
        }
    }
}

void RobotPlayer::Decide(const Hand& hand) {
    const Millis due = AnswerTime();
    // UniformBelow(1000) gives 0..999, so with foldPerMille at 30 the values 0..29 fold, which is
    // 3 deals in every 100.
    if (static_cast<int>(fairdeck::UniformBelow(1000, random_)) < options_.foldPerMille) {
        // The fold ESP and the spoken line share one due time, and Schedule keeps them in this
        // order.
        Schedule(due, ChatAction::Esp(dealer_, QLatin1String(kFoldText)));
        Schedule(due, ChatAction::Say(QLatin1String(kFoldText)));
        hand_ = {};
        return;
    }
    const auto drop = ChooseDiscards(hand, options_.maxDiscards);
    // Kept places stay 00, so each thrown card's code sits at its own place, and standing pat
    // sends ten zeros.
    Hand codes{};
    int count = 0;
    for (int p = 0; p < kHandSize; ++p) {
        if (drop[p]) {
            codes[p] = hand[p];
            ++count;
        }
    }
    Schedule(due, ChatAction::Esp(dealer_, QLatin1String(kDiscardPrefix) + CardCodes(codes)));
    Schedule(due, ChatAction::Say(DiscardAnnouncement(count)));
}

void RobotPlayer::Tick(Millis now) {
    Advance(now);
}

std::vector<ChatAction> RobotPlayer::TakeActions() {
    std::vector<ChatAction> out;
    out.swap(out_);
    return out;
}

std::optional<Millis> RobotPlayer::NextDeadline() const {
    if (pending_.empty()) {
        return std::nullopt;
    }
    return pending_.front().due;
}

void RobotPlayer::Advance(Millis now) {
    now_ = std::max(now_, now);
    auto it = pending_.begin();
    // pending_ is sorted by due time, so the due entries form a prefix that is moved out and then
    // removed in one erase.
    while (it != pending_.end() && it->due <= now_) {
        out_.push_back(std::move(it->action));
        ++it;
    }
    pending_.erase(pending_.begin(), it);
}

Millis RobotPlayer::AnswerTime() {
    // With the defaults of 1000 and 2000 ms the span is 1000, so the answer falls 1000 to 2000 ms
    // after now_, both ends included.
    const auto span = static_cast<std::uint32_t>((options_.maxDelay - options_.minDelay).count());
    return now_ + options_.minDelay + Millis{fairdeck::UniformBelow(span + 1, random_)};
}

void RobotPlayer::Schedule(Millis due, ChatAction action) {
    // After every entry due no later, so that equal times keep their order.
    const auto at = std::upper_bound(pending_.begin(), pending_.end(), due,
                                     [](Millis d, const Pending& p) { return d < p.due; });
    pending_.insert(at, Pending{due, std::move(action)});
}

}  // namespace dealercore

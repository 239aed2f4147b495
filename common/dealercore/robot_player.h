// A robot player for practice games: reads the dealer's lines as a player program does and
// answers with the same messages, after a short, human-like delay.
//
// Window-free and clock-free like the dealer's engine: feed it the lines it sees with the
// time, call Tick(now) at NextDeadline(), and carry out TakeActions() as this robot's avatar.
//   - the dealer's banner (said by any avatar): ESP "I'm in" to that avatar;
//   - ESP "DEAL" + ten digits from that avatar: now and then (a small, seeded chance) ESP
//     "I Fold!" and say "I Fold!"; otherwise ESP "DISCARD" + ten digits and say
//     "I discard N cards", choosing the cards with ChooseDiscards;
//   - ESP "REDEAL" + ten digits: takes the new hand, sends nothing.
#pragma once

#include "common/dealercore/chat_action.h"
#include "common/dealercore/random_source.h"
#include "common/poker/hand_eval.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace dealercore {

using namespace poker;  // the dealer's cards and hands are the shared evaluator's

// The places (0..4) of the hand to throw away, at most `maxDiscards` of them: a straight or
// better stands pat; three of a kind, two pair and a pair keep the matched cards; otherwise a
// four-card flush or an open-ended four-card straight draws one card; otherwise the two highest
// cards are kept. When the limit cuts the list short, the lowest cards go first.
std::array<bool, kHandSize> ChooseDiscards(const Hand& hand, int maxDiscards = 3);

struct RobotOptions {
    Millis minDelay{1000};  // the answer comes between minDelay and maxDelay after the line
    Millis maxDelay{2000};
    int foldPerMille = 30;  // chance of folding a dealt hand, in thousandths
    int maxDiscards = 3;    // 0..3
};

class RobotPlayer {
public:
    RobotPlayer(QString name, RandomSource random, RobotOptions options = {});

    const QString& Name() const { return name_; }
    // The avatar whose banner the robot answered last; empty before any.
    const QString& Dealer() const { return dealer_; }
    // The robot's latest hand, zeros before the deal and after a fold.
    const Hand& CurrentHand() const { return hand_; }

    void OnSpoken(const QString& from, const QString& text, Millis now);
    // The robot came into the channel after `dealer` had: its banner may have gone by while
    // registration is still open, so the robot asks for a seat all the same (a dealer whose
    // registration is closed says so, and the robot waits for the next banner).
    void OnJoinedLate(const QString& dealer, Millis now);
    void OnEsp(const QString& from, const QString& text, Millis now);
    void Tick(Millis now);

    // The actions due by the last call's time, oldest first; the queue is left empty.
    std::vector<ChatAction> TakeActions();
    // When the next scheduled answer falls due; nothing when none is waiting.
    std::optional<Millis> NextDeadline() const;

private:
    struct Pending {
        Millis due;
        ChatAction action;
    };

    void Advance(Millis now);
    Millis AnswerTime();
    void Schedule(Millis due, ChatAction action);
    void Decide(const Hand& hand);

    QString name_;
    RandomSource random_;
    RobotOptions options_;
    QString dealer_;
    Hand hand_{};

    Millis now_{0};
    std::vector<Pending> pending_;  // by due time
    std::vector<ChatAction> out_;
};

}  // namespace dealercore

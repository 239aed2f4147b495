// The dealer's engine: runs games of five-card draw with one draw in one locale, as
// docs/dealer-protocol.md tells (the fair deck: docs/fair-deck.md). It needs no window, socket,
// timer or clock: the caller reports what happens in the locale with the time of its own
// monotonic clock, carries out the actions the engine queues, and keeps one timer armed for
// NextDeadline(). Not synchronised: call it from one thread.
#pragma once

#include "common/dealercore/chat_action.h"
#include "common/dealercore/fair_dealer.h"
#include "common/dealercore/protocol.h"
#include "common/dealercore/random_source.h"
#include "common/dealercore/reply_budget.h"
#include "common/dealercore/seating.h"
#include "common/poker/hand_eval.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace dealercore {

using namespace poker;  // the dealer's cards and hands are the shared evaluator's

struct DealerOptions {
    // From the registration line until registration closes.
    Millis registrationTime = std::chrono::seconds{30};
    // An avatar to wait for (e.g. the user of the client's own locale): registration stays
    // open until it has registered, but at most waitForLimit from the registration line.
    // Empty: none.
    QString waitFor;
    Millis waitForLimit = std::chrono::seconds{60};
    // From "The cards are out" until the players still drawing stand pat.
    Millis discardTime = std::chrono::seconds{60};
    // From "Next game in N seconds." to the next banner.
    Millis pauseBetweenGames = std::chrono::seconds{30};
    // Start the next game by itself; off: stop after each game until Start.
    bool continuous = true;
    // Most cards a player may discard (0..5); six players never discard more than three.
    int maxDiscards = 3;
    // Fewer registrations (1..6) end the game before the deal.
    int minPlayers = 2;
    // Compare nicks exactly instead of as IRC does.
    bool caseSensitiveNames = false;
    // Commit to the deck, mix the players' seeds in and reveal it (docs/fair-deck.md).
    bool fairDeck = false;
    // With fairDeck, registration closes no sooner than this after the last seat was taken
    // (six seats and a waited-for avatar included): a player's program sends its seed right
    // after "I'm in", and that seed must still count.
    Millis seedGrace = std::chrono::seconds{2};
    // Only for testing the players' check: after committing, swap the first and last cards of
    // the order, deal from it and reveal it. The players' programs must catch it. The release
    // velmora-dealer has no switch for it.
    bool swapAfterCommitment = false;
};

enum class DealerPhase {
    kStopped,       // before Start, or after a game with `continuous` off
    kRegistration,  // the banner was said; taking "I'm in"
    kDrawing,       // cards dealt; taking discards and folds
    kPause,         // between games
    kIdle,          // nobody registered last time: waiting for an arrival or an ESP
};

// Every call first handles each deadline `now` has reached (an ESP that arrives after the
// discard time-out, before the caller's Tick, finds the time-out applied); an earlier `now`
// than one seen before counts as the latest. After any call, carry out TakeActions() in order
// and re-arm the timer for NextDeadline() (none: disarm it).
class DealerEngine {
public:
    // Replies to one avatar in one game before the dealer stops answering it.
    static constexpr int kRepliesPerGame = ReplyBudget::kPerGame;

    explicit DealerEngine(DealerOptions options = {}, RandomSource random = SystemRandomSource());

    // Begins a game now, unless one is under way.
    void Start(Millis now);
    void Tick(Millis now);
    void OnEsp(const QString& from, const QString& text, Millis now);
    // A line said in the locale: it moves the clock only, since play goes by ESP.
    void OnSpoken(const QString& from, const QString& text, Millis now);
    void OnArrived(const QString& nick, Millis now);
    void OnLeft(const QString& nick, Millis now);
    void OnRenamed(const QString& oldNick, const QString& newNick, Millis now);
    // The line with this serial (ChatAction::serial), and every game line queued before it,
    // left for the chat at `now`. A time a line announces runs from then, not from when it was
    // queued: a caller that sends at once reports each line as soon as it is carried out.
    void OnLineSent(std::uint64_t serial, Millis now);

    // The queued actions, oldest first; the queue is left empty.
    std::vector<ChatAction> TakeActions();
    bool HasActions() const { return !actions_.empty(); }
    // When Tick next has something to do; nothing while stopped or idle.
    std::optional<Millis> NextDeadline() const;

    DealerPhase Phase() const { return phase_; }
    int GameNumber() const { return gameNumber_; }
    const std::vector<Seat>& Seats() const { return seats_.All(); }
    const DealerOptions& Options() const { return options_; }
    // How many cards a player may discard in the current game.
    int DiscardLimit() const;

private:
    // The answers said at most once a game to an avatar.
    enum class Notice {
        kSeated,
        kFull,
        kClosed,
        kBadName,
        kNotNow,
        kNotPlaying,
        kOut,
        kAlreadyIn,
        kSeedIn,
        kSeedLate,
        kSeedUnseated,
        kSeedEarly,
        kHelp,
    };

    // A line whose leaving starts something: the time it left, once reported.
    struct Announcement {
        std::uint64_t serial = 0;  // 0: none queued
        std::optional<Millis> left;
    };

    // The phases and their times (dealer_engine.cpp).
    void Advance(Millis now);
    // Handles every deadline `now_` has reached; the end of the pause between games only with
    // `startNextGame`.
    void RunDeadlines(bool startNextGame = true);
    std::optional<Millis> RegistrationCloses() const;
    // The discard time-out or the end of the pause: unknown until its line is sent.
    std::optional<Millis> TimedDeadline() const;

    // The game's steps, from the banner to the showdown (dealer_game.cpp).
    void StartGame();
    void CloseRegistration();
    void Deal();
    int NextReplacement(int seat);
    void CheckDrawDone();
    void EndDraw(bool timedOut);
    void EndGame();

    // The players' messages and the answers to them (dealer_answers.cpp).
    void HandleRegister(const QString& from);
    void HandleDiscard(const QString& from, const QString& text);
    void HandleFold(const QString& from);
    void HandleSeed(const QString& from, const QByteArray& seed);
    // Queue a line numbered and marked with the game; the serial is returned.
    std::uint64_t Push(ChatAction action);
    std::uint64_t Say(const QString& text);
    // A line that announces a time (ChatAction::timed).
    std::uint64_t SayTimed(const QString& text);
    void Esp(const QString& to, const QString& text);
    // A reply to `to`, within its budget for the game.
    void Reply(const QString& to, const QString& text);
    void NoticeOnce(const QString& to, Notice kind, const QString& text);

    DealerOptions options_;
    RandomSource random_;
    DealerPhase phase_ = DealerPhase::kStopped;
    Millis now_{0};
    Millis lastSeatAt_{0};           // when the latest seat of this game was taken
    std::uint64_t serial_ = 0;       // the last line's serial
    Announcement commitmentLine_;    // fair deck: seeds count once it has left
    Announcement registrationLine_;  // registration time counts from when it left
    Announcement timedLine_;         // "The cards are out ..." or "Next game in ..."
    Millis timedLength_{0};          // the time that line announces
    int gameNumber_ = 0;
    Seating seats_;
    std::array<int, kDeckSize> deck_{};
    int nextCard_ = 0;
    FairDealer fair_;  // with the fair deck: this game's commitment, seeds and reveal
    ReplyBudget replies_;
    std::vector<ChatAction> actions_;
};

}  // namespace dealercore

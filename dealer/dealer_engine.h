// The companion dealer's engine: runs games of five-card draw with one draw in one locale.
//
// It needs no window, socket, timer or clock. The caller reports what happens in the locale,
// always with the time from its own monotonic clock, and carries out the actions the engine
// queues; one timer armed for NextDeadline() is all the waiting it needs:
//
//     engine.Start(now);
//     an ESP to the dealer arrived:   engine.OnEsp(nick, text, now);
//     a line was said in the locale:  engine.OnSpoken(nick, text, now);   // no effect on play
//     an avatar arrived / left / changed its nick: OnArrived / OnLeft / OnRenamed
//     the timer fired:                engine.Tick(now);
//     one of its lines left:          engine.OnLineSent(action.serial, now);
//     after any of these:             carry out engine.TakeActions() in order, then re-arm
//                                     the timer for engine.NextDeadline() (none: disarm it).
//
// Each call first handles every deadline that `now` has reached, so an ESP that arrives after
// the discard time-out but before the caller's Tick finds the time-out already applied. Time
// never goes back: an earlier `now` counts as the latest one seen. The engine is not
// synchronised: call it from one thread.
//
// Times as said: a line that announces a time ("within N seconds", "Next game in N seconds")
// starts it when the line leaves for the chat, not when the engine queues it, since a paced
// caller may send it seconds later. So the caller reports each line as it leaves, by its
// serial (a caller that sends at once reports it as soon as it is carried out); until then
// that time has not begun. Game lines leave in the order queued (replies may wait behind
// them), so a report of a line also stands for every earlier game line, e.g. one dropped.
//
// One game, with the dealer's lines (said to the locale unless marked ESP):
//  1. The banner "***" U+00A0 "Tollivane Poker Dealer ***", with the fair deck
//     Fair deck commitment: <64 hex digits>, then
//     Registration is open: ESP me "I'm in" within N seconds to take one of six seats.
//  2. ESP "I'm in" (letter case free, ' or ’) seats the first six distinct avatars in that
//     order. Replies by ESP: "You have seat N." / "You already have seat N." / "Sorry, the
//     table is full. Please wait for the next game." / "Registration is closed. Please wait
//     for the next game." / "Sorry, your name can't be used at this table ..." (a name with
//     "DEAL", "HANDS", " - " or the banner text would make the players' program misread the
//     table). An avatar that leaves, or sends "I Fold!", gives its seat up.
//  3. Registration closes `registrationTime` after its line left, or at once when six are
//     seated. With `waitFor` set it stays open until that avatar has registered, or at most
//     max(registrationTime, waitForLimit); six seats close it all the same. With the fair
//     deck, it closes no sooner than `seedGrace` after the last seat was taken. Too few players:
//     "Nobody registered. ESP me "I'm in" to start the next game." (the dealer then waits
//     quietly until an avatar arrives or ESPs it) or "Not enough players this time."
//  4. The roster, one line per seat: "Player N - Name", N = 1..6 in registration order.
//  5. The deal, ESP to each player: "DEAL" + ten digits (two per card), then
//     The cards are out. ESP me your discard within N seconds (at most K cards), or "I Fold!"
//     to fold.
//  6. Players ESP "DISCARD" + ten digits: each code a card of their hand (in any order) or 00;
//     at most `maxDiscards` cards, and never more than three when six play. A bad discard gets
//     an ESP saying why and may be sent again; a good one is answered at once with ESP
//     "REDEAL" + ten digits, the new cards in the places of the discarded ones. Sending the
//     same discard again is ignored. ESP "I Fold!" folds (the spoken "I Fold!" is ignored);
//     a player who leaves the locale is folded. When `discardTime` runs out (counted from when
//     "The cards are out" left), everyone still
//     drawing stands pat: ESP "Time is up: you keep your cards." and the REDEAL.
//  7. When everyone has drawn or folded: "HANDS " + sixty digits (players 1..6, five codes
//     each, 00 for folded players and empty seats), then the winner line: "Kim wins with a
//     full house, kings over sevens", "Kim and Lee split the pot with a flush, king high", or
//     "Everyone folded, so nobody wins this hand."
//  8. "Next game in N seconds." and, `pauseBetweenGames` after that line left, the next
//     banner (with `continuous` off the engine stops instead until Start is called again).
//  Any other ESP gets a short help text; this and the other answers that are not about a
//  discard go at most once per game to each avatar, so that two programs cannot answer each
//  other forever.
//
// Replies (ChatAction::reply) are bounded: an avatar gets at most kRepliesPerGame of them in a
// game, then one last line saying that further messages go unanswered until the next game.
// What it sends is still acted on: a good discard is redealt, "I Fold!" folds. So a player who
// floods the dealer with bad discards costs the others a handful of lines, not the game.
//
// The cards: 1-13 clubs, 14-26 diamonds, 27-39 hearts, 40-52 spades, each suit ace, 2..10,
// J, Q, K. The deck is ShuffledDeck() of the engine's random source; card k (0..4) of seat s
// (0..n-1) is deck[k * n + s], and replacements come from deck[5n] onwards in the order the
// discards are accepted, lower hand places first.
//
// With `fairDeck` on, the deck is provably fair (docs/fair-deck.md, fairdeck/fair_deck.h): the
// engine draws a fresh 256-bit secret and a deck order at each banner and says "Fair deck
// commitment: " + the SHA-256 of both between the banner and the registration line. A seated
// player may ESP "Fair deck seed: " + 32 hex digits once the commitment has left and while
// registration is open (answered "Your seed is in."; the refusals are in docs/fair-deck.md; a
// seed that finds registration closed is this game's even when the next is due, so its answer
// goes before the next banner, and it does not wake an idle dealer);
// the deal comes from the committed order mixed with the seeds of the players seated when
// registration closes, each different seed once; each seat's replacements come from its own
// block of the deck
// (fairdeck::ReplacementPosition) instead of the shared stream; after the winner line the
// engine says "Fair deck secret: ", "Fair deck order: " and "Fair deck seeds: ".
//
// Avatar names compare as IRC compares nicks (ASCII letters case-insensitively) unless
// `caseSensitiveNames` is set. A seat keeps the name it registered under for the roster and
// the winner line; its ESPs go to its current nick.
//
// Nothing else the dealer says or sends contains "DEAL", "HANDS", or "Player" with " - ". The
// dealer's own nick must fit the same rule (see NameFitsTable): every ESP line of a dealer whose
// nick contains "DEAL" would read as a deal.
#pragma once

#include "common/poker/hand_eval.h"
#include "dealer/chat_action.h"
#include "dealer/protocol.h"
#include "dealer/random_source.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace dealer {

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
    // Commit to the deck, mix the players' seeds in and reveal it (see above).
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

enum class SeatState {
    kRegistered,  // registration still open
    kDrawing,     // dealt, discard not yet in
    kDrawn,       // discard in (or stood pat), redealt
    kFolded,
    kLeft,  // left the locale: folded
};

struct Seat {
    QString name;  // as registered: roster and winner line
    QString nick;  // current nick: where ESPs go
    QString key;   // nick as compared
    Hand hand{};
    SeatState state = SeatState::kRegistered;
    Hand discarded{};  // the accepted discard's codes, sorted
    QByteArray seed;   // the player's fair-deck seed, 16 bytes; empty: none
    int drawn = 0;     // replacements dealt from the seat's block (fair deck)
};

class DealerEngine {
public:
    // Replies to one avatar in one game before the dealer stops answering it.
    static constexpr int kRepliesPerGame = 4;

    explicit DealerEngine(DealerOptions options = {}, RandomSource random = SystemRandomSource());

    // Begins a game now, unless one is under way.
    void Start(Millis now);
    void Tick(Millis now);
    void OnEsp(const QString& from, const QString& text, Millis now);
    void OnSpoken(const QString& from, const QString& text, Millis now);
    void OnArrived(const QString& nick, Millis now);
    void OnLeft(const QString& nick, Millis now);
    void OnRenamed(const QString& oldNick, const QString& newNick, Millis now);
    // The line with this serial (ChatAction::serial), and every game line queued before it,
    // left for the chat at `now`.
    void OnLineSent(std::uint64_t serial, Millis now);

    // The queued actions, oldest first; the queue is left empty.
    std::vector<ChatAction> TakeActions();
    bool HasActions() const { return !actions_.empty(); }
    // When Tick next has something to do; nothing while stopped or idle.
    std::optional<Millis> NextDeadline() const;

    DealerPhase Phase() const { return phase_; }
    int GameNumber() const { return gameNumber_; }
    const std::vector<Seat>& Seats() const { return seats_; }
    const DealerOptions& Options() const { return options_; }
    // How many cards a player may discard in the current game.
    int DiscardLimit() const;

private:
    enum class Notice;

    // A line whose leaving starts something: the time it left, once reported.
    struct Announcement {
        std::uint64_t serial = 0;  // 0: none queued
        std::optional<Millis> left;
    };

    void Advance(Millis now);
    // Handles every deadline `now_` has reached; the end of the pause between games only with
    // `startNextGame`.
    void RunDeadlines(bool startNextGame = true);
    std::optional<Millis> RegistrationCloses() const;
    // The discard time-out or the end of the pause: unknown until its line is sent.
    std::optional<Millis> TimedDeadline() const;
    bool WaitedForIsSeated() const;

    void StartGame();
    void CloseRegistration();
    void Deal();
    void EndDraw(bool timedOut);
    void EndGame();

    void HandleRegister(const QString& from);
    void HandleDiscard(const QString& from, const QString& text);
    void HandleFold(const QString& from);
    void HandleSeed(const QString& from, const QByteArray& seed);
    int NextReplacement(int seat);
    void CheckDrawDone();
    void RemoveSeat(int index);

    int FindSeat(const QString& nick) const;
    QString Key(const QString& nick) const;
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
    std::vector<Seat> seats_;
    std::array<int, kDeckSize> deck_{};
    int nextCard_ = 0;
    QByteArray secret_;                   // fair deck: this game's secret
    std::array<int, kDeckSize> order_{};  // fair deck: the committed order
    QList<QByteArray> seeds_;             // fair deck: the seeds mixed in
    QSet<QString> noticed_;
    QHash<QString, int> replies_;  // replies sent this game, by nick as compared
    std::vector<ChatAction> actions_;
};

}  // namespace dealer

// A dealer under a flood of messages: hostile players and strangers must not hold up the game.
// The engine runs on a fake clock, and its lines go through the avatar's Outbox and a model of
// the paced connection (a flood gate of 4 lines at once, then one per 400 ms, that is handed
// one line at a time), so the test sees when each line would reach the server.
#include "chat/irc/flood_gate.h"
#include "common/dealercore/dealer_engine.h"
#include "common/dealercore/outbox.h"
#include "common/fairdeck/fair_deck.h"

#include "dealer_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

namespace dealer_test {
namespace {

using namespace std::chrono_literals;
using dealercore::DealerEngine;
using dealercore::DealerOptions;
using dealercore::Outbox;

constexpr Millis kInterval = 400ms;

struct Sent {
    ChatAction action;
    Millis queued;   // when the engine asked for it
    Millis sent;     // when the paced connection wrote it
    int queuedWith;  // game lines asked for at the same moment before this one
};

// The dealer's avatar: engine, Outbox, and the paced connection with its one-line queue.
class PacedDealer {
public:
    explicit PacedDealer(DealerOptions options)
        : engine_(std::move(options), dealercore::SeededRandomSource(7)), gate_(4, kInterval) {}

    using Esps = std::vector<std::tuple<Millis, QString, QString>>;

    DealerEngine& engine() { return engine_; }
    const Outbox& outbox() const { return outbox_; }
    // Players who answer what they hear: called as each line reaches the server, with its time;
    // returns the ESPs (time, from, text) they send in turn.
    std::function<Esps(const ChatAction&, Millis)> players;

    // Runs the clock to `until` in 10 ms steps, delivering `esps` (time, from, text) when due.
    void Run(const Esps& esps, Millis until) {
        for (const auto& [at, from, text] : esps) {
            pending_.emplace(at, std::make_pair(from, text));
        }
        for (Millis now = 0ms; now <= until; now += 10ms) {
            if (now == 0ms) {
                engine_.Start(now);
            }
            while (!pending_.empty() && pending_.begin()->first <= now) {
                const auto [from, text] = pending_.begin()->second;
                pending_.erase(pending_.begin());
                engine_.OnEsp(from, text, now);
            }
            engine_.Tick(now);
            int gameLinesNow = 0;
            for (ChatAction& a : engine_.TakeActions()) {
                queued_[{a.target, a.text}].push_back({now, a.reply ? 0 : gameLinesNow});
                gameLinesNow += a.reply ? 0 : 1;
                outbox_.Push(std::move(a));
            }
            Pump(now);
        }
    }

    const std::vector<Sent>& sent() const { return sent_; }
    int Unsent() const { return outbox_.Size() + (slot_ ? 1 : 0); }

private:
    void Pump(Millis now) {
        const auto t = irc::FloodGate::Clock::time_point(now);
        for (;;) {
            if (!slot_ && !outbox_.IsEmpty()) {
                slot_ = *outbox_.Front();
                outbox_.PopFront();
            }
            if (!slot_ || !gate_.TryTake(t)) {
                return;
            }
            auto& waiting = queued_[{slot_->target, slot_->text}];
            sent_.push_back({*slot_, waiting.front().first, now, waiting.front().second});
            waiting.erase(waiting.begin());
            engine_.OnLineSent(slot_->serial, now);
            if (players) {
                for (const auto& [at, from, text] : players(*slot_, now)) {
                    pending_.emplace(at, std::make_pair(from, text));
                }
            }
            slot_.reset();
        }
    }

    DealerEngine engine_;
    Outbox outbox_;
    irc::FloodGate gate_;
    std::optional<ChatAction> slot_;  // the connection's queue: one line at most
    std::map<std::pair<QString, QString>, std::vector<std::pair<Millis, int>>> queued_;
    std::vector<Sent> sent_;
    std::multimap<Millis, std::pair<QString, QString>> pending_;  // ESPs to the dealer
};

DealerOptions TableOptions() {
    DealerOptions o;
    o.registrationTime = 30s;  // the deal at 30 s
    o.discardTime = 60s;       // the final hands at 90 s
    o.pauseBetweenGames = 30s;
    o.continuous = false;
    return o;
}

// `count` ESPs from `from`, spread evenly over [from_t, to_t).
void Spread(PacedDealer::Esps& esps, const QString& from, const QString& text, int count,
            Millis fromT, Millis toT) {
    for (int i = 0; i < count; ++i) {
        esps.emplace_back(fromT + (toT - fromT) * i / count, from, text);
    }
}

TEST(DealerUnderFlood, GameLinesLeaveOnTimeWhateverThePlayersSend) {
    const struct {
        const char* name;
        int hostile;      // seated players who flood bad discards
        int badDiscards;  // from each of them
        int strangers;    // avatars without a seat who flood chatter and discards
        int seatCycles;   // times one avatar takes and gives up a seat during registration
    } cases[] = {
        {"one player, 1,000 bad discards", 1, 1000, 0, 0},
        {"four players, 356 each", 4, 356, 0, 0},
        // Six seats close registration at once: the deal at 1 s.
        {"five players, 1,000 each, and strangers", 5, 1000, 3, 0},
        {"a seat taken and given up 500 times", 1, 10, 0, 500},
    };
    const QStringList bad = {"DISCARD5300000000", "DISCARD12345", "DISCARD3333000000", "DISCARD"};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacedDealer dealer(TableOptions());
        PacedDealer::Esps esps;
        esps.emplace_back(1s, "Kim", "I'm in");
        for (int h = 0; h < c.hostile; ++h) {
            const QString nick = QStringLiteral("Rex%1").arg(h);
            esps.emplace_back(1s, nick, "I'm in");
            for (int i = 0; i < c.badDiscards; ++i) {
                esps.emplace_back(30s + 59s * i / c.badDiscards + 10ms, nick, bad[i % bad.size()]);
            }
        }
        for (int s = 0; s < c.strangers; ++s) {
            const QString nick = QStringLiteral("Odd%1").arg(s);
            Spread(esps, nick, "hello?", 500, 2s, 88s);
            Spread(esps, nick, "DISCARD0000000001", 500, 31s, 89s);
        }
        for (int i = 0; i < c.seatCycles; ++i) {
            esps.emplace_back(2s + 27s * i / c.seatCycles, "Ivy", "I'm in");
            esps.emplace_back(2s + 27s * i / c.seatCycles + 10ms, "Ivy", "I Fold!");
        }
        esps.emplace_back(40s, "Kim", "DISCARD0000000000");
        dealer.Run(esps, 200s);

        // Each game line leaves within a second of being asked for, plus the pacing of the
        // game lines asked for at the same moment ahead of it. The discard time runs from when
        // "The cards are out" left.
        std::map<QString, int> replies;
        int hands = 0;
        Millis handsAt{-1};
        for (const Sent& s : dealer.sent()) {
            if (s.action.text.startsWith("The cards are out.")) {
                handsAt = s.sent + 60s;
            }
            if (s.action.reply) {
                ++replies[s.action.target];
                continue;
            }
            EXPECT_LE(s.sent - s.queued, 1s + kInterval * s.queuedWith)
                << s.action.text.toStdString() << " asked for at " << s.queued.count() << " ms";
            if (s.action.text.startsWith("HANDS ")) {
                ++hands;
                EXPECT_EQ(s.queued, handsAt);
                EXPECT_LE(s.sent, handsAt + 1s + kInterval * s.queuedWith);
            }
        }
        EXPECT_EQ(hands, 1);
        for (const auto& [nick, n] : replies) {
            EXPECT_LE(n, DealerEngine::kRepliesPerGame + 1) << nick.toStdString();
        }
        // The honest player's discard counted, and the flooders' did not stop the game.
        EXPECT_EQ(dealer.engine().Seats().front().name, "Kim");
        EXPECT_EQ(dealer.Unsent(), 0);
    }
}

TEST(DealerUnderFlood, ABoundedPlayerIsStillHeard) {
    // Past its replies a player's good discard is redealt and its fold taken, silently no more.
    DealerOptions o = TableOptions();
    DealerEngine engine(o, dealercore::SeededRandomSource(3));
    engine.Start(0s);
    std::vector<ChatAction> actions = TakeSent(engine, 0s);
    engine.OnEsp("Kim", "I'm in", 1s);
    engine.OnEsp("Lee", "I'm in", 1s);
    engine.Tick(30s);
    for (int i = 0; i < 50; ++i) {
        engine.OnEsp("Kim", "DISCARD5300000000", 31s);
    }
    const std::vector<ChatAction> more = TakeSent(engine, 31s);
    actions.insert(actions.end(), more.begin(), more.end());
    QStringList toKim;
    for (const ChatAction& a : actions) {
        if (a.reply && a.target == "Kim") {
            toKim << a.text;
        }
    }
    ASSERT_EQ(toKim.size(), DealerEngine::kRepliesPerGame + 1);
    EXPECT_EQ(toKim.front(), "You have seat 1.");
    EXPECT_TRUE(toKim[1].startsWith("The code 53 is not a card in your hand."));
    EXPECT_TRUE(toKim.back().startsWith("That is enough messages from you"));
    engine.OnEsp("Kim", "DISCARD0000000000", 32s);
    const std::vector<ChatAction> redeal = engine.TakeActions();
    ASSERT_EQ(redeal.size(), 1u);
    EXPECT_TRUE(redeal[0].text.startsWith("REDEAL"));
    EXPECT_FALSE(redeal[0].reply);
    engine.OnEsp("Lee", "I Fold!", 33s);
    const std::vector<ChatAction> end = engine.TakeActions();
    ASSERT_FALSE(end.empty());
    EXPECT_TRUE(end[0].text.startsWith("HANDS "));
}

// Four players who answer every banner as it reaches them and discard as soon as they are
// dealt, on a dealer with short times (registration 3 s, pause 1 s) whose lines leave paced.
PacedDealer QuickTable() {
    DealerOptions o;
    o.registrationTime = 3s;
    o.discardTime = 60s;
    o.pauseBetweenGames = 1s;
    o.fairDeck = true;
    PacedDealer dealer(o);
    dealer.players = [](const ChatAction& a, Millis at) {
        const QStringList names = {"Kim", "Lee", "Ann", "Bob"};
        PacedDealer::Esps out;
        if (a.kind == ChatAction::Kind::kSay && a.text == dealercore::BannerText()) {
            for (int i = 0; i < names.size(); ++i) {
                out.emplace_back(at + 200ms + 150ms * i, names[i], "I'm in");
            }
        } else if (a.kind == ChatAction::Kind::kEsp && a.text.startsWith("DEAL")) {
            out.emplace_back(at + 300ms, a.target, "DISCARD0000000000");
        }
        return out;
    };
    return dealer;
}

// The times the dealer announces run from when their lines leave, not from when they were
// queued behind the last game's lines: nobody who answers the banner is turned away.
TEST(DealerPaced, PlayersWhoAnswerEveryBannerAreSeatedInEveryGame) {
    PacedDealer dealer = QuickTable();
    dealer.Run({}, 400s);

    int games = 0, dealt = 0;
    std::optional<Millis> registrationOpened, cardsOut;
    for (const Sent& s : dealer.sent()) {
        const QString& t = s.action.text;
        SCOPED_TRACE(t.toStdString() + " at " + std::to_string(s.sent.count()) + " ms");
        EXPECT_FALSE(t.startsWith("Nobody registered") || t.startsWith("Not enough players"));
        if (t == dealercore::BannerText()) {
            ++games;
        } else if (t.startsWith("Registration is open")) {
            registrationOpened = s.sent;
        } else if (t.startsWith("Player 1 - ")) {
            // Registration closed no sooner than the 3 s it announced.
            ASSERT_TRUE(registrationOpened);
            EXPECT_GE(s.queued - *registrationOpened, 3s);
            ++dealt;
        } else if (t.startsWith("The cards are out.")) {
            cardsOut = s.sent;
        } else if (t.startsWith("HANDS ")) {
            EXPECT_TRUE(t.mid(6, 40).indexOf("0000000000") < 0) << "a player was left out";
        }
    }
    EXPECT_GE(games, 25);
    EXPECT_GE(dealt, games - 1);  // the last game may still be registering
}

// An answer is about the game it was given in: one still waiting behind the game lines when
// the next game begins is dropped, never said during the next registration.
TEST(DealerPaced, NoAnswerAboutOneGameIsSaidInTheNext) {
    PacedDealer dealer = QuickTable();
    PacedDealer::Esps esps;
    // Strangers who talk to the dealer all the time, and a seated player whose seed is late.
    for (int s = 0; s < 20; ++s) {
        Spread(esps, QStringLiteral("Odd%1").arg(s), "hello?", 200, 0s, 200s);
    }
    Spread(esps, "Kim", fairdeck::SeedLine(QByteArray(16, 'k')), 100, 0s, 200s);
    dealer.Run(esps, 200s);

    int latestGame = 0, replies = 0;
    for (const Sent& s : dealer.sent()) {
        if (!s.action.reply) {
            latestGame = std::max(latestGame, s.action.game);
            continue;
        }
        ++replies;
        EXPECT_EQ(s.action.game, latestGame)
            << s.action.text.toStdString() << " to " << s.action.target.toStdString() << " at "
            << s.sent.count() << " ms";
    }
    EXPECT_GT(latestGame, 5);
    EXPECT_GT(replies, 0);
    EXPECT_GT(dealer.outbox().Dropped(), 0);  // there were answers that came too late to say
}

TEST(Outbox, GameLinesOvertakeRepliesAndOnlyRepliesAreDroppedFirst) {
    Outbox box;
    box.Push(ChatAction::Reply("Rex", "r1"));
    box.Push(ChatAction::Say("g1"));
    box.Push(ChatAction::Reply("Rex", "r2"));
    box.Push(ChatAction::Esp("Kim", "g2"));
    QStringList order;
    while (!box.IsEmpty()) {
        order << box.Front()->text;
        box.PopFront();
    }
    EXPECT_EQ(order, (QStringList{"g1", "g2", "r1", "r2"}));

    box.Push(ChatAction::Say("deal"));
    for (int i = 0; i < Outbox::kReplyLimit + 10; ++i) {
        box.Push(ChatAction::Reply("Rex", QString::number(i)));
    }
    EXPECT_EQ(box.Size(), Outbox::kReplyLimit + 1);
    EXPECT_EQ(box.Dropped(), 10);
    EXPECT_EQ(box.Front()->text, "deal");
    box.PopFront();
    EXPECT_EQ(box.Front()->text, "10");  // the oldest replies went

    // The first line of a later game drops the replies of earlier games still waiting.
    Outbox games;
    auto inGame = [](ChatAction a, int game) {
        a.game = game;
        return a;
    };
    games.Push(inGame(ChatAction::Reply("Rex", "about game 1"), 1));
    games.Push(inGame(ChatAction::Say("hands of game 1"), 1));
    games.Push(inGame(ChatAction::Reply("Kim", "also about game 1"), 1));
    games.Push(inGame(ChatAction::Say("banner of game 2"), 2));
    games.Push(inGame(ChatAction::Reply("Kim", "about game 2"), 2));
    order.clear();
    while (!games.IsEmpty()) {
        order << games.Front()->text;
        games.PopFront();
    }
    EXPECT_EQ(order, (QStringList{"hands of game 1", "banner of game 2", "about game 2"}));
    EXPECT_EQ(games.Dropped(), 2);
}

}  // namespace
}  // namespace dealer_test

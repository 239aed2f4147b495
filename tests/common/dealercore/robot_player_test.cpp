/*
 * Tests the robot player in two parts. ChooseDiscards picks which of five cards to throw away
 * under a limit. RobotPlayer reacts to the banner, to late joins and to DEAL and REDEAL ESPs with
 * answers sent after a delay. Time only moves when the test moves it: OnSpoken, OnEsp and
 * OnJoinedLate schedule work, NextDeadline reports when that work is due, Tick runs the robot up
 * to a moment, and TakeActions drains the chat actions that resulted. The second half runs robots
 * against the dealer engine inside a Locale, then reads each robot's transcript back through the
 * player program's own game code, so both sides must agree on every line.
 */
#include "common/dealercore/robot_player.h"

#include "common/dealercore/protocol.h"
#include "dealer_test_support.h"
#include "locale_harness.h"
#include "player/chatlink/link_session.h"
#include "player/game/dealer_messages.h"
#include "player/game/game.h"
#include "recording_card_library.h"
#include "scripted_chat_link.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace dealer_test {
namespace {

using namespace std::chrono_literals;
using dealercore::ChooseDiscards;
using dealercore::RobotOptions;
using dealercore::RobotPlayer;

// "..XXX": X where a card is thrown away.
std::string Marks(const std::array<bool, 5>& drop) {
    std::string s;
    for (bool d : drop) {
        s += d ? 'X' : '.';
    }
    return s;
}

TEST(DealerRobotChoice, KeepsMadeHandsAndDrawsToGoodOnes) {
    const struct {
        const char* hand;
        // The most cards that may be marked. With a pair of kings, limit 1 drops only the 2, the
        // lowest card not in the pair, and limit 0 keeps all five cards.
        int limit;
        // One mark per place, in dealt order: X is thrown away, . is kept.
        const char* drop;
    } cases[] = {
        {"5c 6d 7h 8s 9c", 3, "....."},  // straight
        {"2h 5h 9h Jh Kh", 3, "....."},  // flush
        {"Kc Kd Kh 7s 7c", 3, "....."},  // full house
        {"Qc Qd Qh 2s 9c", 3, "...XX"},  // three of a kind
        {"Kc Kd 7h 7s 9c", 3, "....X"},  // two pair
        {"Kc Kd 7h 2s 9c", 3, "..XXX"},  // a pair
        {"2h 2c 9h Jh Kh", 3, "..XXX"},  // a pair before a four-card flush
        {"2h 5h 9h Jh Kc", 3, "....X"},  // four to a flush
        {"5c 6d Kc 7h 8s", 3, "..X.."},  // open-ended straight draw
        {"Ac 2d 3h 4s 9c", 3, ".XXX."},  // A-2-3-4 is one-ended: keep the two highest
        {"Jc Qd Kh As 3c", 3, "XX..X"},  // so is J-Q-K-A
        {"2c 7d 9h Js Kc", 3, "XXX.."},  // nothing: keep the two highest
        {"Kc Kd 7h 2s 9c", 1, "...X."},  // a lower limit throws the lowest first
        {"Kc Kd 7h 2s 9c", 0, "....."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Marks(ChooseDiscards(H(c.hand), c.limit)), c.drop)
            << c.hand << " limit " << c.limit;
    }
    // With no cards dealt (all zeros), nothing is marked, and here ChooseDiscards is called
    // without a limit.
    EXPECT_EQ(Marks(ChooseDiscards({0, 0, 0, 0, 0})), ".....");
}

class DealerRobot : public ::testing::Test {
protected:
    // Every test gets a robot named Ann built on seed 5, so its delays are the same on every run.
    DealerRobot() : robot_("Ann", dealercore::SeededRandomSource(5), RobotOptions{}) {}

    // Lets time run to the robot's next answer and returns it.
    std::vector<ChatAction> Answer() {
        const auto due = robot_.NextDeadline();
        // With no deadline pending there is nothing to run, so the answer is empty. Otherwise,
        // ticking exactly to the deadline releases the answer that was due.
        if (!due) {
            return {};
        }
        robot_.Tick(*due);
        return robot_.TakeActions();
    }

    RobotPlayer robot_;
};

TEST_F(DealerRobot, RegistersWithWhoeverSaidTheBannerAfterAHumanPause) {
    // Whoever says the banner, here Dealer at 10 s, becomes the robot's dealer.
    robot_.OnSpoken("Dealer", dealercore::BannerText(), 10s);
    ASSERT_TRUE(robot_.NextDeadline().has_value());
    const Millis due = *robot_.NextDeadline();
    // The reply is due one to two seconds after the banner, so between 11 s and 12 s.
    EXPECT_GE(due, 11s);
    EXPECT_LE(due, 12s);
    // One millisecond before the deadline nothing is released, so the reported deadline is the
    // real one.
    robot_.Tick(due - 1ms);
    EXPECT_TRUE(robot_.TakeActions().empty());
    robot_.Tick(due);
    EXPECT_EQ(robot_.TakeActions(), std::vector{ChatAction::Esp("Dealer", "I'm in")});
    EXPECT_EQ(robot_.Dealer(), QStringLiteral("Dealer"));
    // Once it has registered, the robot has nothing more pending.
    EXPECT_FALSE(robot_.NextDeadline().has_value());
}

TEST_F(DealerRobot, JoiningLateAsksForASeatOnceAndPlaysThatDealersGame) {
    // No banner has been heard, so the late join alone makes the robot ask Dealer for a seat.
    robot_.OnJoinedLate("Dealer", 10s);
    EXPECT_EQ(Answer(), std::vector{ChatAction::Esp("Dealer", "I'm in")});
    EXPECT_EQ(robot_.Dealer(), QStringLiteral("Dealer"));
    robot_.OnJoinedLate("Dealer", 20s);  // back after a lost connection, mid-game
    EXPECT_FALSE(robot_.NextDeadline().has_value()) << "a robot in the game asks no more";
    // An answer to this deal shows that the late join made Dealer the robot's dealer.
    robot_.OnEsp("Dealer", "DEAL1326334109", 30s);
    EXPECT_FALSE(Answer().empty()) << "the deal of the dealer it asked is played";
    // Having heard a banner, joining later changes nothing.
    RobotPlayer heard("Bob", dealercore::SeededRandomSource(1));
    heard.OnSpoken("Dealer", dealercore::BannerText(), 0s);
    heard.Tick(5s);
    heard.TakeActions();
    // Bob already took Dealer from the banner and registered by 5 s. Joining where Other deals
    // neither schedules a request nor replaces the dealer.
    heard.OnJoinedLate("Other", 6s);
    EXPECT_FALSE(heard.NextDeadline().has_value());
    EXPECT_EQ(heard.Dealer(), QStringLiteral("Dealer"));
}

TEST_F(DealerRobot, DelaysVaryWithinOneToTwoSeconds) {
    // Forty seeds give forty delays. More than 20 distinct values show the pause is drawn from the
    // source and is not fixed.
    std::set<Millis::rep> delays;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        RobotPlayer r("Bob", dealercore::SeededRandomSource(seed));
        r.OnSpoken("Dealer", dealercore::BannerText(), 0s);
        // The banner came at 0 s, so the deadline equals the delay itself.
        const Millis d = *r.NextDeadline();
        EXPECT_GE(d, 1000ms);
        EXPECT_LE(d, 2000ms);
        delays.insert(d.count());
    }
    EXPECT_GT(delays.size(), 20u);
}

TEST_F(DealerRobot, DiscardsByEspAndAnnouncesTheCount) {
    robot_.OnSpoken("Dealer", dealercore::BannerText(), 0s);
    Answer();
    robot_.OnEsp("Dealer", "DEAL1326334109", 40s);  // Kc Kd 7h 2s 9c: keeps the kings
    // The DISCARD ESP puts each thrown card's code in its place and 00 where a card is kept. The
    // kings 13 and 26 stay, so it carries 00 00 33 41 09, and the count is also said aloud.
    EXPECT_EQ(Answer(), (std::vector{ChatAction::Esp("Dealer", "DISCARD0000334109"),
                                     ChatAction::Say("I discard 3 cards")}));
    // The REDEAL fills the three thrown places with 05, 06 and 07. The robot answers nothing
    // further and takes the new hand as its own.
    robot_.OnEsp("Dealer", "REDEAL1326050607", 45s);
    EXPECT_TRUE(Answer().empty());
    EXPECT_EQ(robot_.CurrentHand(), (Hand{13, 26, 5, 6, 7}));
}

TEST_F(DealerRobot, IgnoresDealsFromAnyoneButItsDealer) {
    robot_.OnEsp("Dealer", "DEAL1326334109", 1s);  // no banner seen yet
    EXPECT_FALSE(robot_.NextDeadline().has_value());
    robot_.OnSpoken("Dealer", dealercore::BannerText(), 2s);
    Answer();
    // Mallory is not the robot's dealer.
    robot_.OnEsp("Mallory", "DEAL1326334109", 40s);
    robot_.OnEsp("Dealer", "DEAL13263341", 40s);    // too short
    robot_.OnEsp("Dealer", "DEAL1326334199", 40s);  // 99 is no card
    EXPECT_FALSE(robot_.NextDeadline().has_value());
    // After the three refused deals, CurrentHand is still the value-initialised empty hand.
    EXPECT_EQ(robot_.CurrentHand(), Hand{});
}

TEST_F(DealerRobot, FoldsByEspAndAloudAsOftenAsItsOptionSays) {
    RobotOptions always;
    // foldPerMille is counted per thousand deals, so 1000 folds on every deal.
    always.foldPerMille = 1000;
    RobotPlayer folder("Cid", dealercore::SeededRandomSource(1), always);
    folder.OnSpoken("Dealer", dealercore::BannerText(), 0s);
    // Ticking to 5 s registers the robot. Ticking to 15 s releases the fold, which falls due one
    // to two seconds after the 10 s deal.
    folder.Tick(5s);
    folder.TakeActions();
    folder.OnEsp("Dealer", "DEAL1326334109", 10s);
    folder.Tick(15s);
    // The fold goes out twice, as an ESP to the dealer and said aloud, with the same text.
    EXPECT_EQ(folder.TakeActions(),
              (std::vector{ChatAction::Esp("Dealer", "I Fold!"), ChatAction::Say("I Fold!")}));

    // The default folds now and then: about 3 % of deals.
    RobotPlayer player("Dee", dealercore::SeededRandomSource(2));
    int folds = 0;
    Millis t = 0s;
    // Each game starts with a new banner every 10 s and a deal 1 ms later, and is ticked 5 s in.
    // At about 3 %, 1000 deals should give close to 30 folds.
    for (int game = 0; game < 1000; ++game, t += 10s) {
        player.OnSpoken("Dealer", dealercore::BannerText(), t);
        player.OnEsp("Dealer", "DEAL1326334109", t + 1ms);
        player.Tick(t + 5s);
        for (const auto& a : player.TakeActions()) {
            // Only the ESP copy is counted, so the fold said aloud is not counted twice.
            folds += a.kind == ChatAction::Kind::kEsp && a.text == "I Fold!";
        }
    }
    EXPECT_GT(folds, 10);
    EXPECT_LT(folds, 60);
}

// --- Robots against the dealer's engine -----------------------------------------------------

// What the player program shows when its reading buttons are clicked over a client's
// transcript: its own game code reads the lines, so a change on either side shows here.
struct PlayerView {
    // The host name the program found by looking for the banner.
    QString dealer;
    QStringList roster;
    // Left empty when the program read no such line.
    std::optional<Hand> deal, redeal;
    // The thirty cards of the HANDS line: six seats of five cards each.
    std::optional<std::array<int, 30>> hands;
};

Hand HandOf(const game::SharedState& state) {
    // Copies places 1 to 5 of the game's hand; index 0 is not read.
    return {state.Hand[1], state.Hand[2], state.Hand[3], state.Hand[4], state.Hand[5]};
}

// Replays a transcript through the player's Game, pressing FindDealer, GetPlayers, GetCards,
// NewCards and ShowAll in the order a user would click them.
PlayerView ReadLikeThePlayerProgram(const QStringList& transcript) {
    testing_support::ScriptedChatLink link;
    for (const QString& line : transcript) {
        link.AddLine(line);
    }
    testing_support::RecordingCardLibrary cards;
    game::Game* reader = nullptr;
    chatlink::LinkSession session(
        link, QStringLiteral("Rodir Edozaz"),
        {[&reader](const QString& text) { reader->OnAllText(text); }, {}, {}});
    double clock = 0;
    game::Game g(cards, session,
                 {[&clock] { return clock += 0.004; }, [] { return 1u; }, [](double) {}, {}});
    reader = &g;
    session.Start();
    g.SetSpoolPath(QString());

    PlayerView v;
    g.FindDealer();  // what Register does before it says "I'm in"
    v.dealer = g.controls().HostName;
    g.Play(game::Move::GetPlayers);
    v.roster = g.controls().List2;
    // This empties the recorder first, so the check after GetCards sees only what that move drew.
    cards.Take();
    g.Play(game::Move::GetCards);
    if (!cards.Take().empty()) {  // the hand is drawn only when a deal was found
        v.deal = HandOf(g.state());
    }
    g.Play(game::Move::NewCards);
    if (!cards.Take().empty()) {
        v.redeal = HandOf(g.state());
    }
    g.Play(game::Move::ShowAll);
    // Final hands are read only when the game has reached GameOver. TableCards is read from index
    // 1.
    if (g.state().GamePhase == game::Phase::GameOver) {
        v.hands.emplace();
        for (int i = 0; i < 30; ++i) {
            (*v.hands)[static_cast<size_t>(i)] = g.state().TableCards[static_cast<size_t>(i + 1)];
        }
    }
    return v;
}

bool IsWinnerLine(const QString& s) {
    // Matches the three forms WinnerLine produces in the protocol test.
    return s.contains(u" wins with ") || s.contains(u" split the pot with ") ||
           s.startsWith(u"Everyone folded");
}

TEST(DealerRobotsAgainstEngine, ThreeRobotsPlayAGameToTheWinnerLine) {
    dealercore::DealerOptions options;
    // With continuous off, the test expects the engine to stop after a single game.
    options.continuous = false;
    Locale locale("Dealer", options, dealercore::SeededRandomSource(11));
    const QStringList names = {"Ann", "Bob", "Cid"};
    for (int i = 0; i < names.size(); ++i) {
        locale.AddRobot(names[i], 100 + i);
    }
    locale.Start();
    // This re-reads DealerSaid on every call, so the predicate sees lines said since the last
    // check.
    const auto said = [&] { return locale.DealerSaid(); };
    ASSERT_TRUE(
        locale.RunUntil([&] { return !said().empty() && IsWinnerLine(said().back()); }, 10min));
    // Registration (30 s) and one answer of at most 2 s: the game does not wait for a time-out.
    EXPECT_LE(locale.Now(), 33s);
    EXPECT_EQ(locale.Engine().Phase(), dealercore::DealerPhase::kStopped);

    QString handsLine;
    // If several HANDS lines were said, the last one wins.
    for (const auto& s : said()) {
        if (s.startsWith(u"HANDS ")) {
            handsLine = s;
        }
    }
    ASSERT_FALSE(handsLine.isEmpty());
    std::vector<dealercore::ShowdownHand> showdown;
    for (int p = 0; p < names.size(); ++p) {
        SCOPED_TRACE(names[p].toStdString());
        const PlayerView view = ReadLikeThePlayerProgram(locale.TranscriptOf(names[p]));
        EXPECT_EQ(view.dealer, QStringLiteral("Dealer"));
        EXPECT_EQ(view.roster, (QStringList{"1 - Ann", "2 - Bob", "3 - Cid"}));
        ASSERT_TRUE(view.deal.has_value());
        ASSERT_TRUE(view.hands.has_value());
        Hand row;
        // Seat p's cards are places 5p to 5p+4 of the thirty.
        std::copy(view.hands->begin() + 5 * p, view.hands->begin() + 5 * p + 5, row.begin());
        const auto& seat = locale.Engine().Seats()[p];
        // A folded seat's row is all zeros, and that seat takes no part in the showdown.
        if (seat.state == dealercore::SeatState::kFolded) {
            EXPECT_EQ(row, Hand{});
            continue;
        }
        ASSERT_TRUE(view.redeal.has_value());
        EXPECT_EQ(*view.redeal, row);
        // The robot kept what its strategy keeps and drew the rest.
        const auto drop = ChooseDiscards(*view.deal);
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(row[k] == (*view.deal)[k], !drop[k]) << "place " << k;
        }
        showdown.push_back({names[p], row});
    }
    // The last dealer line must equal WinnerLine worked out from the hands read back, so the
    // engine and the helper agree.
    EXPECT_EQ(said().back(), dealercore::WinnerLine(showdown));
}

TEST(DealerRobotsAgainstEngine, SixRobotsPlayGameAfterGame) {
    dealercore::DealerOptions options;
    // The engine waits 10 s between games.
    options.pauseBetweenGames = 10s;
    Locale locale("Dealer", options, dealercore::SeededRandomSource(12));
    for (int i = 0; i < 6; ++i) {
        locale.AddRobot(QStringLiteral("Robot%1").arg(i + 1), 200 + i);
    }
    locale.Start();
    const auto winners = [&] {
        // Counts the winner lines said so far, one per finished game.
        return std::count_if(locale.DealerSaid().begin(), locale.DealerSaid().end(), IsWinnerLine);
    };
    ASSERT_TRUE(locale.RunUntil([&] { return winners() == 5; }, 1h));
    // Six seats close registration at once: a game takes about two answers of the robots.
    EXPECT_LT(locale.Now(), 5 * (10s + 5s));
    int hands = 0;
    std::map<QString, Hand> dealt;
    for (const auto& a : locale.DealerActions()) {
        hands += a.text.startsWith(u"HANDS ");
        if (a.text.startsWith(u"DEAL")) {
            // Keeps each robot's latest deal, so the REDEAL that follows is compared with it.
            // mid(4) skips "DEAL".
            dealt[a.target] = *dealercore::ParseCardCodes(a.text.mid(4));
        } else if (a.text.startsWith(u"REDEAL")) {
            // Six players: never more than three new cards.
            const Hand now = *dealercore::ParseCardCodes(a.text.mid(6));
            int changed = 0;
            for (int k = 0; k < 5; ++k) {
                changed += now[k] != dealt[a.target][k];
            }
            EXPECT_LE(changed, 3);
        }
    }
    // Five games gave five HANDS lines. After the fifth winner line the engine is pausing, not
    // stopped.
    EXPECT_EQ(hands, 5);
    EXPECT_EQ(locale.Engine().GameNumber(), 5);
    EXPECT_EQ(locale.Engine().Phase(), dealercore::DealerPhase::kPause);
}

}  // namespace
}  // namespace dealer_test

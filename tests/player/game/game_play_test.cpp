// What comes of a click on a game button, as the game tells it: a move whose read of the chat
// fails or whose message does not reach the dealer leaves the state and the controls as they
// were, a click while another is handled is ignored, and the listeners hear of every click
// handled, once its state is final.
#include "common/linkproto/link_status.h"
#include "game_script.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using game::Move;
using game_script::Banner;
using game_script::Deal;
using game_script::GameTable;
using game_script::Roster;
using Outcome = game::Game::Outcome;

const QString kHost = QStringLiteral("Kim");

// Kim deals to Ann and Bob; the user is dealt five cards and marks the third.
void DealAndMark(GameTable& t) {
    t.Say(Banner(kHost));
    t.game.Play(Move::Register);
    t.Say(Roster(kHost, 1, QStringLiteral("Ann")));
    t.Say(Roster(kHost, 2, QStringLiteral("Bob")));
    t.game.Play(Move::GetPlayers);
    t.Say(Deal(kHost, {12, 5, 33, 40, 7}));
    t.game.Play(Move::GetCards);
    t.game.SetDiscardBox(2, true);
    t.link.TakeSent();
}

struct Heard {
    Move move;
    Outcome outcome;
    QString enabled;  // the buttons as the listener found them

    bool operator==(const Heard&) const = default;
};

TEST(GamePlay, AClickThatFindsNoChatOrReachesNoDealerLeavesTheTableAsItWas) {
    GameTable t;
    DealAndMark(t);
    std::vector<Heard> heard;
    QObject::connect(&t.game, &game::Game::played, [&](Move move, Outcome outcome) {
        heard.push_back({move, outcome, t.Enabled()});
    });
    const QString marked = t.Enabled();
    ASSERT_EQ(marked, "NewGame GetPlayers GetCards Fold DiscardCards");

    // The client is gone: Get Cards clears the marks before it reads, but what it reads is not
    // the chat; Fold's message goes nowhere.
    t.link.deliverText = false;
    t.link.allTextStatus = linkproto::kLinkNotConnected;
    EXPECT_EQ(t.game.Play(Move::GetCards), Outcome::ChatUnread);
    EXPECT_EQ(t.Marks(), (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(t.Enabled(), marked);
    t.link.statuses = {QStringLiteral("7 not connected: no chat client is running")};
    EXPECT_EQ(t.game.Play(Move::Fold), Outcome::NotSent);
    EXPECT_EQ(t.Enabled(), marked);
    EXPECT_EQ(t.game.state().GamePhase, "Deal");
    EXPECT_TRUE(t.link.TakeSent().empty());

    // Back: the same click is made.
    t.link.deliverText = true;
    t.link.allTextStatus = 1;
    EXPECT_EQ(t.game.Play(Move::GetCards), Outcome::Made);
    EXPECT_EQ(t.Marks(), std::vector<bool>(5, false));
    const QString dealt = "NewGame GetPlayers GetCards SortHands Fold DiscardCards";
    EXPECT_EQ(heard, (std::vector<Heard>{
                         {Move::GetCards, Outcome::ChatUnread, marked},
                         {Move::Fold, Outcome::NotSent, marked},
                         {Move::GetCards, Outcome::Made, dealt},
                     }));
}

// What the registration sends with it goes out while Register is still being handled: a click
// then is ignored and signalled to nobody.
TEST(GamePlay, AClickWhileAnotherIsHandledIsIgnored) {
    GameTable t;
    t.Say(Banner(kHost));
    std::vector<Outcome> inside;
    int played = 0;
    QObject::connect(&t.game, &game::Game::registrationSent, [&] {
        EXPECT_TRUE(t.game.Busy());
        inside.push_back(t.game.Play(Move::ShowAll));
    });
    QObject::connect(&t.game, &game::Game::played, [&] { ++played; });
    EXPECT_EQ(t.game.Play(Move::Register), Outcome::Made);
    EXPECT_EQ(inside, std::vector<Outcome>{Outcome::Ignored});
    EXPECT_EQ(played, 1);
    EXPECT_FALSE(t.game.Busy());
    EXPECT_EQ(t.Enabled(), "NewGame GetPlayers");  // Show All was not played
}

}  // namespace

// The games as the dealer's log tells them: derived from the engine's lines in the order they
// leave, one line when a game's cards are dealt, one when it is decided or not played.
#include "dealer/dealer_log.h"
#include "tests/common/dealercore/dealer_test_support.h"

#include <gtest/gtest.h>

namespace {

using dealercore::ChatAction;
using dealercore::DealerEngine;
using dealercore::Millis;
using dealer_test::TakeSent;
using namespace std::chrono_literals;

class GameLog : public ::testing::Test {
protected:
    GameLog() : engine(Options(), dealercore::SeededRandomSource(3)) {}
    static dealercore::DealerOptions Options() {
        dealercore::DealerOptions o;
        o.registrationTime = 30s;
        o.pauseBetweenGames = 30s;
        o.discardTime = 60s;
        return o;
    }
    // Takes what the engine said up to `now` through the log's eyes.
    void Pass(Millis now) {
        for (const ChatAction& a : TakeSent(engine, now)) {
            if (const std::optional<QString> line = events.Take(a)) {
                logged << *line;
            }
        }
    }

    DealerEngine engine;
    dealer::GameEvents events;
    QStringList logged;
};

TEST_F(GameLog, EachGamesStartAndOutcomeIsOneLine) {
    engine.Start(0s);
    Pass(0s);
    engine.OnEsp("Kim", "I'm in", 1s);
    engine.OnEsp("Lee", "I'm in", 2s);
    engine.OnEsp("Ann", "I'm in", 3s);
    Pass(3s);
    EXPECT_TRUE(logged.isEmpty()) << logged.join('|').toStdString();
    engine.Tick(31s);  // registration closes: the roster and the deal
    Pass(31s);
    ASSERT_EQ(logged, QStringList{"game 1 started: Kim, Lee, Ann"});
    engine.OnEsp("Kim", "DISCARD0000000000", 32s);
    engine.OnEsp("Lee", "I Fold!", 33s);
    engine.OnEsp("Ann", "DISCARD0000000000", 34s);
    Pass(34s);
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[1].startsWith("game 1: ")) << logged[1].toStdString();
    EXPECT_TRUE(logged[1].contains(" wins with ") || logged[1].contains(" split the pot "))
        << logged[1].toStdString();

    // The next game: nobody comes.
    engine.Tick(64s);
    Pass(64s);
    engine.Tick(95s);
    Pass(95s);
    ASSERT_EQ(logged.size(), 3);
    EXPECT_EQ(logged[2], "game 2 not played: nobody registered");
}

TEST_F(GameLog, AGameWithTooFewPlayersIsNotPlayedAndEveryoneFoldingIsAnOutcome) {
    engine.Start(0s);
    engine.OnEsp("Kim", "I'm in", 1s);
    Pass(1s);
    engine.Tick(31s);
    Pass(31s);
    EXPECT_EQ(logged, QStringList{"game 1 not played: not enough players"});

    engine.Tick(62s);  // the next banner
    engine.OnEsp("Kim", "I'm in", 63s);
    engine.OnEsp("Lee", "I'm in", 63s);
    Pass(63s);
    engine.Tick(94s);
    Pass(94s);
    engine.OnEsp("Kim", "I Fold!", 95s);
    engine.OnEsp("Lee", "I Fold!", 95s);
    Pass(95s);
    EXPECT_EQ(logged,
              (QStringList{"game 1 not played: not enough players", "game 2 started: Kim, Lee",
                           "game 2: Everyone folded, so nobody wins this hand."}));
}

}  // namespace

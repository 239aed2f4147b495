// A whole game through the game's handlers, with the watch following it as the window does.
#include "aids/table_watch.h"

#include "game_script.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// Lets gtest print QString values in failure messages as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using aids::Move;
using game_script::Banner;
using game_script::Deal;
using game_script::Hands;
using game_script::Redeal;
using game_script::Roster;

const QString kHost = QStringLiteral("Dealer");

class WatchedGame : public ::testing::Test {
protected:
    // The history file lives in a fresh temporary directory, and the watch gets a fixed clock, so
    // every run writes the same records.
    WatchedGame()
        : path(dir.filePath(QStringLiteral("history.jsonl"))), watch(table.game, path, [] {
              return QDateTime(QDate(2026, 12, 13), QTime(1, 0), Qt::UTC);
          }) {}

    // Each click runs the game's handler first and then tells the watch which move it was, in the
    // order the window uses.
    void Click(void (game::Game::*handler)(), Move move) {
        (table.game.*handler)();
        watch.After(move);
    }
    // Marking a card for discard is also a move the watch follows.
    void Mark(int index) {
        table.game.SetDiscardBox(index, true);
        watch.After(Move::kMark);
    }
    // Kim is player 2 of three: dealt Kc Kd 5h 9s 2c, throws the 9s and the 2c.
    void PlayUpToTheShowdown(std::initializer_list<int> redeal) {
        table.Say(Banner(kHost));
        Click(&game::Game::NewGame_Click, Move::kRegister);
        table.Say(Roster(kHost, 1, QStringLiteral("Bob")));
        table.Say(Roster(kHost, 2, QStringLiteral("Kim")));
        table.Say(Roster(kHost, 3, QStringLiteral("Ann")));
        Click(&game::Game::GetPlayers_Click, Move::kGetPlayers);
        table.Say(Deal(kHost, {13, 26, 31, 48, 2}));
        Click(&game::Game::GetCards_Click, Move::kGetCards);
        Click(&game::Game::SortHands_Click, Move::kSort);  // the order must not matter
        // Hand is read from index 1, and sorting has already reordered it, so the cards 48 and 2
        // are found by value, not by position.
        for (int i = 0; i < 5; ++i) {
            const int card = table.game.state.Hand[static_cast<size_t>(i + 1)];
            if (card == 48 || card == 2) {
                Mark(i);
            }
        }
        Click(&game::Game::DiscardCards_Click, Move::kDiscard);
        // In the first test this redeal list is exactly what the history records as the final
        // hand.
        table.Say(Redeal(kHost, redeal));
        Click(&game::Game::GetNewCards_Click, Move::kNewCards);
    }

    QTemporaryDir dir;
    QString path;
    game_script::GameTable table;
    aids::TableWatch watch;
};

TEST_F(WatchedGame, AWholeGameIsNamedCheckedAndWrittenToTheHistoryOnce) {
    PlayUpToTheShowdown({13, 26, 31, 44, 38});
    ASSERT_TRUE(watch.Hand().has_value());
    EXPECT_EQ(poker::HandName(poker::EvaluateHand(*watch.Hand())),
              QStringLiteral("Two pair, kings and fives"));
    // Three seats of five cards each, then zeros; the second seat's five equal the redeal given
    // above.
    table.Say(Hands(kHost, {1, 16, 30, 47, 11, 13, 26, 31, 44, 38, 20, 33, 23, 50, 6,
                            0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}));
    Click(&game::Game::FinalCards_Click, Move::kShowAll);
    // A repeat of the show-all click must not add a record; the size check below proves it.
    Click(&game::Game::FinalCards_Click, Move::kShowAll);  // a second look writes nothing more

    ASSERT_TRUE(watch.showdown().has_value());
    const aids::Showdown& s = *watch.showdown();
    EXPECT_EQ(s.check.Summary(), QStringLiteral("checked"));
    ASSERT_EQ(s.seats.size(), 3u);
    // Seats are zero-based, so seats[1] is the second player.
    EXPECT_TRUE(s.seats[1].mine);
    EXPECT_EQ(s.winners, QStringList{QStringLiteral("Kim")});
    EXPECT_EQ(s.winningHand, QStringLiteral("Two pair, kings and fives"));
    EXPECT_EQ(poker::HandName(s.seats[2].value), QStringLiteral("Pair of sevens"));

    const aids::HistoryRead read = aids::ReadHistory(path);
    ASSERT_EQ(read.games.size(), 1u);
    const aids::GameRecord& g = read.games[0];
    EXPECT_EQ(g.dealer, kHost);
    EXPECT_EQ(g.players, (QStringList{"Bob", "Kim", "Ann"}));
    EXPECT_EQ(g.dealt, (std::vector<int>{13, 26, 31, 48, 2}));
    EXPECT_EQ(g.discarded.size(), 2u);
    EXPECT_EQ(g.final, (std::vector<int>{13, 26, 31, 44, 38}));
    EXPECT_EQ(g.hand, QStringLiteral("Two pair, kings and fives"));
    EXPECT_TRUE(g.won);
    EXPECT_EQ(g.check, QStringLiteral("checked"));
}

TEST_F(WatchedGame, ATamperedGameFailsTheCheckAndTheHistorySaysWhy) {
    PlayUpToTheShowdown({13, 26, 31, 44, 38});
    // The final hands give Kim a queen of spades instead of the redeal's queen of hearts.
    table.Say(Hands(kHost, {1, 16, 30, 47, 11, 13, 26, 31, 44, 51, 20, 33, 23, 50, 6,
                            0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}));
    Click(&game::Game::FinalCards_Click, Move::kShowAll);
    ASSERT_TRUE(watch.showdown().has_value());
    // The mismatch is caught at the showdown, and the game is still written, once, with the
    // reason.
    EXPECT_FALSE(watch.showdown()->check.ok());
    const aids::HistoryRead read = aids::ReadHistory(path);
    ASSERT_EQ(read.games.size(), 1u);
    // The failure text names the seat; the streamed message shows the whole check whenever the
    // prefix differs.
    EXPECT_TRUE(read.games[0].check.startsWith(QStringLiteral("failed: player 2's final hand")))
        << read.games[0].check.toStdString();
}

TEST_F(WatchedGame, AnOnlookerSeesTheShowdownCheckedToo) {
    // No register, roster or deal: only the banner and the final hands, as someone not playing
    // sees them.
    table.Say(Banner(kHost));
    table.Say(Hands(kHost, {1, 16, 30, 47, 11, 13, 26, 31, 44, 38, 0, 0, 0, 0, 0,
                            0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0}));
    Click(&game::Game::FinalCards_Click, Move::kShowAll);
    ASSERT_TRUE(watch.showdown().has_value());
    // played is false for an onlooker, yet the check still passes and the game is still written.
    EXPECT_FALSE(watch.showdown()->played);
    EXPECT_EQ(watch.showdown()->check.Summary(), QStringLiteral("checked"));
    // With no roster the winner can only be named by seat.
    EXPECT_EQ(watch.showdown()->winners, QStringList{QStringLiteral("Player 2")});
    EXPECT_EQ(aids::ReadHistory(path).games.size(), 1u);
}

}  // namespace

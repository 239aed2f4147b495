// A whole game through the game's handlers, with the watch following it as the window does.
#include "player/aids/table_watch.h"

#include "game_script.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <numeric>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using game::Move;
using game_script::Banner;
using game_script::Deal;
using game_script::Hands;
using game_script::Redeal;
using game_script::Roster;

const QString kHost = QStringLiteral("Dealer");

class WatchedGame : public ::testing::Test {
protected:
    WatchedGame()
        : path(dir.filePath(QStringLiteral("history.jsonl"))), watch(table.game, path, [] {
              return QDateTime(QDate(2026, 12, 13), QTime(1, 0), Qt::UTC);
          }) {}

    void Click(Move move) {
        table.game.Play(move);
        watch.After(move);
    }
    void Mark(int index) { table.game.SetDiscardBox(index, true); }
    // Kim is player 2 of three: dealt Kc Kd 5h 9s 2c, throws the 9s and the 2c.
    void PlayUpToTheShowdown(std::initializer_list<int> redeal) {
        table.Say(Banner(kHost));
        Click(Move::Register);
        table.Say(Roster(kHost, 1, QStringLiteral("Bob")));
        table.Say(Roster(kHost, 2, QStringLiteral("Kim")));
        table.Say(Roster(kHost, 3, QStringLiteral("Ann")));
        Click(Move::GetPlayers);
        table.Say(Deal(kHost, {13, 26, 31, 48, 2}));
        Click(Move::GetCards);
        Click(Move::SortHand);  // the order must not matter
        for (int i = 0; i < 5; ++i) {
            const int card = table.game.state().Hand[static_cast<size_t>(i + 1)];
            if (card == 48 || card == 2) {
                Mark(i);
            }
        }
        Click(Move::Discard);
        table.Say(Redeal(kHost, redeal));
        Click(Move::NewCards);
    }

    QTemporaryDir dir;
    QString path;
    game_script::GameTable table;
    aids::TableWatch watch;
};

// The dealer of the user's last finished game is known from the history in the next run, where
// Register prefers it when another avatar repeats the banner.
TEST_F(WatchedGame, TheLastPlayedGamesDealerIsKeptAcrossRuns) {
    EXPECT_TRUE(watch.lastDealer().isEmpty());
    PlayUpToTheShowdown({13, 26, 31, 44, 38});
    table.Say(Hands(kHost, {1, 16, 30, 47, 11, 13, 26, 31, 44, 38, 20, 33, 23, 50, 6,
                            0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}));
    Click(Move::ShowAll);
    EXPECT_EQ(watch.lastDealer(), kHost);
    const aids::TableWatch nextRun(table.game, path);
    EXPECT_EQ(nextRun.lastDealer(), kHost);
}

TEST_F(WatchedGame, AWholeGameIsNamedCheckedAndWrittenToTheHistoryOnce) {
    PlayUpToTheShowdown({13, 26, 31, 44, 38});
    ASSERT_TRUE(watch.Hand().has_value());
    EXPECT_EQ(poker::HandName(poker::EvaluateHand(*watch.Hand())),
              QStringLiteral("Two pair, kings and fives"));
    table.Say(Hands(kHost, {1, 16, 30, 47, 11, 13, 26, 31, 44, 38, 20, 33, 23, 50, 6,
                            0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0}));
    Click(Move::ShowAll);
    Click(Move::ShowAll);  // a second look writes nothing more

    ASSERT_TRUE(watch.showdown().has_value());
    const aids::Showdown& s = *watch.showdown();
    EXPECT_EQ(s.check.Summary(), QStringLiteral("checked"));
    // A dealer that committed to nothing: no seed to send and nothing to say about the deck.
    EXPECT_TRUE(watch.TakeSeedLine().isEmpty());
    EXPECT_EQ(s.fair.state, fairdeck::FairVerdict::State::kNoCommitment);
    ASSERT_EQ(s.seats.size(), 3u);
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
    Click(Move::ShowAll);
    ASSERT_TRUE(watch.showdown().has_value());
    EXPECT_FALSE(watch.showdown()->check.ok());
    const aids::HistoryRead read = aids::ReadHistory(path);
    ASSERT_EQ(read.games.size(), 1u);
    EXPECT_TRUE(read.games[0].check.startsWith(QStringLiteral("failed: player 2's final hand")))
        << read.games[0].check.toStdString();
}

TEST_F(WatchedGame, AnOnlookerSeesTheShowdownCheckedToo) {
    table.Say(Banner(kHost));
    table.Say(Hands(kHost, {1, 16, 30, 47, 11, 13, 26, 31, 44, 38, 0, 0, 0, 0, 0,
                            0, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0}));
    Click(Move::ShowAll);
    ASSERT_TRUE(watch.showdown().has_value());
    EXPECT_FALSE(watch.showdown()->played);
    EXPECT_EQ(watch.showdown()->check.Summary(), QStringLiteral("checked"));
    EXPECT_EQ(watch.showdown()->winners, QStringList{QStringLiteral("Player 2")});
    EXPECT_EQ(aids::ReadHistory(path).games.size(), 1u);
}

// A dealer with a fair deck: the watch sends its seed after "I'm in" and checks the reveal.
class FairGame : public WatchedGame {
protected:
    FairGame() {
        std::iota(order.begin(), order.end(), 1);
        watch.SetRandomBytes([this](int n) { return QByteArray(n, char(seedByte)); });
    }

    // One game of Bob, Kim and Ann dealt from `secret` and `order`; Kim throws her last two
    // cards, Ann folds. Returns the seed line the watch asked to send.
    QString Play(bool reveal = true) {
        const QByteArray seed(16, char(seedByte));
        const fairdeck::Deck deck = fairdeck::MixedDeck(order, secret, {seed});
        auto at = [&](int pos) { return deck[static_cast<size_t>(pos)]; };
        std::vector<int> kim, redeal, finals;
        table.Say(Banner(kHost));
        table.Say(kHost + QStringLiteral(": ") +
                  fairdeck::CommitmentLine(fairdeck::Commitment(secret, order)));
        Click(Move::Register);
        const QString seedLine = watch.TakeSeedLine();
        table.Say(Roster(kHost, 1, QStringLiteral("Bob")));
        table.Say(Roster(kHost, 2, QStringLiteral("Kim")));
        table.Say(Roster(kHost, 3, QStringLiteral("Ann")));
        Click(Move::GetPlayers);
        for (int k = 0; k < 5; ++k) {
            kim.push_back(at(fairdeck::DealPosition(1, k, 3)));
            finals.push_back(at(fairdeck::DealPosition(0, k, 3)));  // Bob stands pat
        }
        redeal = {kim[0], kim[1], kim[2], at(fairdeck::ReplacementPosition(1, 0, 3)),
                  at(fairdeck::ReplacementPosition(1, 1, 3))};
        finals.insert(finals.end(), redeal.begin(), redeal.end());
        finals.resize(30, 0);
        table.Say(QStringLiteral("ESP from Dealer: DEAL") + game_script::Codes(kim));
        Click(Move::GetCards);
        Mark(3);
        Mark(4);
        Click(Move::Discard);
        table.Say(QStringLiteral("ESP from Dealer: REDEAL") + game_script::Codes(redeal));
        Click(Move::NewCards);
        table.Say(Hands(kHost, finals));
        if (reveal) {
            Reveal();
        }
        Click(Move::ShowAll);
        return seedLine;
    }
    void Reveal() {
        table.Say(kHost + QStringLiteral(": ") + fairdeck::SecretLine(secret));
        table.Say(kHost + QStringLiteral(": ") + fairdeck::OrderLine(order));
        table.Say(kHost + QStringLiteral(": ") +
                  fairdeck::SeedsLine({QByteArray(16, char(seedByte))}));
    }
    std::string Verdict() const {
        return watch.showdown() ? watch.showdown()->fair.Summary().toStdString() : "-";
    }

    QByteArray secret = QByteArray(32, char(0x33));
    fairdeck::Deck order{};
    int seedByte = 0x42;
};

TEST_F(FairGame, SendsItsSeedAfterRegisteringAndVerifiesTheDeck) {
    EXPECT_EQ(Play(), fairdeck::SeedLine(QByteArray(16, char(0x42))));
    EXPECT_TRUE(watch.TakeSeedLine().isEmpty());  // sent once
    EXPECT_EQ(Verdict(), "Fair deck: verified");
    EXPECT_TRUE(watch.showdown()->check.ok());
    // A second look at the same game is no reuse of its secret.
    Click(Move::ShowAll);
    EXPECT_EQ(Verdict(), "Fair deck: verified");
}

TEST_F(FairGame, WaitsForTheRevealAndCatchesAReusedSecret) {
    Play(false);
    EXPECT_EQ(Verdict(), "Fair deck: not revealed yet");
    Reveal();
    Click(Move::ShowAll);
    EXPECT_EQ(Verdict(), "Fair deck: verified");

    // The next game with the same secret (and a new order, so a new commitment).
    std::reverse(order.begin(), order.end());
    seedByte = 0x43;
    Play();
    EXPECT_EQ(Verdict(), "Fair deck: failed: the dealer used the same secret in an earlier game");
}

TEST_F(FairGame, RegisteringAgainInTheSameGameSendsTheSameSeed) {
    auto registerWith = [&](const QByteArray& commitment) {
        table.Say(Banner(kHost));
        table.Say(kHost + QStringLiteral(": ") + fairdeck::CommitmentLine(commitment));
        Click(Move::Register);
        return watch.TakeSeedLine();
    };
    const QByteArray first(32, 'a'), second(32, 'b');
    const QString seed = registerWith(first);
    seedByte = 0x44;
    Click(Move::Register);
    EXPECT_EQ(watch.TakeSeedLine(), seed);
    EXPECT_EQ(registerWith(second), fairdeck::SeedLine(QByteArray(16, char(0x44))));
}

}  // namespace

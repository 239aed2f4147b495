// End to end over a real IRC server on loopback: velmora-client processes serving their link,
// the player program's window (offscreen) using a client's link, and the dealer either played
// by the test or run as velmora-dealer with robot players.
#include "e2e_support.h"
#include "irc/irc_connection.h"
#include "ngircd_server.h"

#include <QSignalSpy>

namespace {

using namespace e2e;

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    }
    QString SocketPath(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    velmora::test::NgircdServer server;
};

TEST_F(EndToEnd, TwoClientsSpeakAndSendEspsThroughTheirLinks) {
    ClientProcess ann(SocketPath(QStringLiteral("ann.sock")), QStringLiteral("Ann"), server.port());
    ASSERT_TRUE(ann.WaitReady());
    ClientProcess bob(SocketPath(QStringLiteral("bob.sock")), QStringLiteral("Bob"), server.port());
    ASSERT_TRUE(bob.WaitReady());
    ASSERT_EQ(ann.WaitForLine(QStringLiteral("^Bob has arrived\\.$")), "Bob has arrived.");

    ASSERT_EQ(ann.Send(0, QString(), kBanner), 0);
    ASSERT_EQ(ann.Send(2, QStringLiteral("Bob"), QStringLiteral("DEAL0102030405")), 0);
    ASSERT_FALSE(bob.WaitForLine(QStringLiteral("^ESP from Ann: DEAL")).isEmpty());
    ASSERT_EQ(bob.Send(2, QStringLiteral("Ann"), QStringLiteral("I'm in")), 0);
    ASSERT_EQ(bob.Send(0, QString(), QStringLiteral("good luck, all")), 0);

    ASSERT_FALSE(ann.WaitForLine(QStringLiteral("^Bob: good luck")).isEmpty());
    EXPECT_EQ(ann.Lines(),
              (QStringList{"Bob has arrived.", "Ann: " + kBanner, "ESP to Bob: DEAL0102030405",
                           "ESP from Bob: I'm in", "Bob: good luck, all"}));
    EXPECT_EQ(bob.Lines(), (QStringList{"Ann: " + kBanner, "ESP from Ann: DEAL0102030405",
                                        "ESP to Ann: I'm in", "Bob: good luck, all"}));

    // The server restarts: the clients come back, and the transcript keeps what it had.
    server.Stop();
    QString error;
    ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    // Both are back in the locale once the one who joined first sees the other arrive.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return ann.Lines().count(QStringLiteral("Bob has arrived.")) == 2 ||
                   bob.Lines().contains(QStringLiteral("Ann has arrived."));
        },
        60000));
    ASSERT_EQ(bob.Send(0, QString(), QStringLiteral("back again")), 0);
    ASSERT_FALSE(ann.WaitForLine(QStringLiteral("^Bob: back again$"), 60000).isEmpty());
    const QStringList after = ann.Lines();
    EXPECT_EQ(after.mid(0, 5),
              (QStringList{"Bob has arrived.", "Ann: " + kBanner, "ESP to Bob: DEAL0102030405",
                           "ESP from Bob: I'm in", "Bob: good luck, all"}));
}

TEST_F(EndToEnd, PlayerProgramRegistersWithTheDealerAvatar) {
    velmora::IrcConnection::Settings s;
    s.port = server.port();
    s.nick = QStringLiteral("Dealer");
    velmora::IrcConnection dealerAvatar(s);
    QSignalSpy esps(&dealerAvatar, &velmora::IrcConnection::privateMessage);
    dealerAvatar.Start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dealerAvatar.state() == velmora::IrcConnection::State::InChannel; }, 10000));

    ClientProcess kim(SocketPath(QStringLiteral("kim.sock")), QStringLiteral("Kim"), server.port());
    ASSERT_TRUE(kim.WaitReady());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dealerAvatar.IsMember(QStringLiteral("Kim")); }, 10000));
    ASSERT_TRUE(dealerAvatar.SendMessage(QString(), kBanner));
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: \\*\\*\\*")).isEmpty());

    PlayerProgram player(kim.socket());
    player.Click("NewGame");
    ASSERT_TRUE(QTest::qWaitFor([&] { return esps.count() > 0; }, 10000));
    EXPECT_EQ(esps.at(0).at(0).toString(), QStringLiteral("Kim"));
    EXPECT_EQ(esps.at(0).at(1).toString(), QStringLiteral("I'm in"));
    EXPECT_TRUE(player.messages.isEmpty()) << player.messages.join('\n').toStdString();
    EXPECT_FALSE(kim.WaitForLine(QStringLiteral("^ESP to Dealer: I'm in$")).isEmpty());
}

// A whole game against velmora-dealer with two robot players, then a game the player folds.
TEST_F(EndToEnd, GamesAgainstTheCompanionDealer) {
    ClientProcess kim(SocketPath(QStringLiteral("kim.sock")), QStringLiteral("Kim"), server.port());
    ASSERT_TRUE(kim.WaitReady());
    DealerProcess dealerProcess(server.port());
    PlayerProgram player(kim.socket());

    // Game 1: a whole game.
    ASSERT_NO_FATAL_FAILURE(PlayWholeGame(kim, player, dir.path()));

    // Game 2: the player folds after the deal; the final hands show no cards of theirs.
    const qsizetype game2 = kim.Lines().size();
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: \\*\\*\\*"), 20000, game2).isEmpty());
    player.Click("NewGame");
    ASSERT_FALSE(
        kim.WaitForLine(QStringLiteral("^ESP from Dealer: DEAL\\d{10}$"), 20000, game2).isEmpty());
    player.Click("GetPlayers");
    player.Click("GetCards");
    player.Click("Fold");
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^ESP to Dealer: I Fold!$")).isEmpty());
    const QStringList lines = kim.Lines();
    QString lastHands;
    QStringList roster;
    for (const QString& l : lines) {
        if (l.contains(QRegularExpression("^Dealer: \\*\\*\\*"))) {
            roster.clear();
        } else if (l.startsWith(QStringLiteral("Dealer: Player "))) {
            roster << l;
        }
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList now = kim.Lines();
            lastHands = now.filter(QRegularExpression("^Dealer: HANDS \\d{60}$")).value(1);
            return !lastHands.isEmpty();
        },
        60000));
    int seat = -1;
    for (const QString& r : roster) {
        if (r.endsWith(QStringLiteral(" - Kim"))) {
            seat = r.mid(QStringLiteral("Dealer: Player ").size(), 1).toInt();
        }
    }
    ASSERT_GE(seat, 1);
    EXPECT_EQ(lastHands.right(60).mid((seat - 1) * 10, 10), QStringLiteral("0000000000"));
    player.Click("FinalCards");
    EXPECT_EQ(player.window().game().state.GamePhase, QStringLiteral("GameOver"));
    EXPECT_TRUE(player.messages.isEmpty()) << player.messages.join('\n').toStdString();
}

}  // namespace

namespace {

// No client runs: start-up completes, and each move tells the user at once that none runs.
TEST(NoClient, MovesSayThatNoChatClientIsRunning) {
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    PlayerProgram player(dir.filePath(QStringLiteral("nobody-listens")));
    player.window().findChild<QLineEdit*>(QStringLiteral("HostName"))->setText("Dealer");
    player.Click("NewGame");
    EXPECT_EQ(player.pauses, 0);  // at once, not after the busy repeats
    ASSERT_EQ(player.messages.size(), 1);
    EXPECT_TRUE(player.messages[0].contains(QStringLiteral("no chat client is running")))
        << player.messages[0].toStdString();
    // Reading buttons behave as for an empty delivery: no message, nothing drawn.
    player.TakeDrawings();
    player.Click("GetPlayers");
    player.Click("GetCards");
    EXPECT_EQ(player.messages.size(), 1);
    EXPECT_TRUE(player.window().game().controls.List2.isEmpty());
}

}  // namespace

namespace {

// A mistake on velmora-dealer's command line ends it with a message, before it connects.
TEST(DealerCommandLine, MistakesEndTheProgramBeforeItConnects) {
    const QStringList mistakes[] = {
        {"--robots", "99", "--seed", "5"},
        {"--seed", "x"},
        {"--server", "a b:99999"},
        {"--nick", "DEALER"},
        {"--pause", "-1"},
    };
    for (const QStringList& args : mistakes) {
        QProcess dealer;
        dealer.start(QStringLiteral(VELMORA_DEALER_BIN),
                     QStringList{"--server", "127.0.0.1:1"} + args);
        ASSERT_TRUE(dealer.waitForFinished(5000)) << args.join(' ').toStdString();
        EXPECT_EQ(dealer.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(dealer.readAllStandardError().isEmpty()) << args.join(' ').toStdString();
    }
}

}  // namespace

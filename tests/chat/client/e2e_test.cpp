// End to end over a real IRC server on loopback: velmora-client processes serving their link,
// the player program's window (offscreen) using a client's link, and the dealer either played
// by the test or run as velmora-dealer with robot players.
#include "chat/irc/connection_profile.h"
#include "chat/irc/irc_connection.h"
#include "chat/irc/tls_trust.h"
#include "e2e_support.h"
#include "ngircd_server.h"
#include "own_chat_server.h"
#include "player/app/turn_alert.h"
#include "test_certificates.h"

#include <QSignalSpy>

using namespace e2e;

namespace {

class EndToEnd : public OwnChatServer {
protected:
    QString SocketPath(const QString& name) const { return Path(name); }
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
    irc::IrcConnection::Settings s;
    s.port = server.port();
    s.nick = QStringLiteral("Dealer");
    irc::IrcConnection dealerAvatar(s);
    QSignalSpy esps(&dealerAvatar, &irc::IrcConnection::privateMessage);
    dealerAvatar.Start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dealerAvatar.state() == irc::IrcConnection::State::InChannel; }, 10000));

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
    QProcess dealerProcess;
    dealerProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    dealerProcess.start(QStringLiteral(VELMORA_DEALER_BIN),
                        QStringList{"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()),
                                    "--robots", "2", "--registration-time", "8", "--discard-time",
                                    "30", "--pause", "3", "--robot-delay", "100"});
    struct StopDealer {
        QProcess& p;
        ~StopDealer() { StopProcess(p); }
    } stopDealer{dealerProcess};

    PlayerProgram player(kim.socket());

    // Game 1: Register → Get Players → Get Cards → marks → Discard → New Cards → Show All.
    PlayWholeGame(kim, player, dir.path(), 3);
    ASSERT_FALSE(HasFatalFailure());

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
    EXPECT_EQ(player.window().game().state().GamePhase, QStringLiteral("GameOver"));
    EXPECT_TRUE(player.messages.isEmpty()) << player.messages.join('\n').toStdString();
}

// A dealer that changes its deck after committing to it is caught by the player's program (a
// dealer built with the test switches: the release one has none).
TEST_F(EndToEnd, ADealerThatSwapsACardAfterCommittingIsCaught) {
    ClientProcess kim(SocketPath(QStringLiteral("kim.sock")), QStringLiteral("Kim"), server.port());
    ASSERT_TRUE(kim.WaitReady());
    QProcess dealerProcess;
    dealerProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    dealerProcess.start(
        QStringLiteral(VELMORA_TEST_DEALER_BIN),
        QStringList{"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()), "--robots", "2",
                    "--registration-time", "6", "--discard-time", "20", "--pause", "30",
                    "--robot-delay", "100", "--test-swap-after-commitment"});
    struct StopDealer {
        QProcess& p;
        ~StopDealer() { StopProcess(p); }
    } stopDealer{dealerProcess};

    PlayerProgram player(kim.socket());
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: Fair deck commitment: ")).isEmpty());
    player.Click("NewGame");
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^ESP from Dealer: DEAL\\d{10}$")).isEmpty());
    player.Click("GetPlayers");
    player.Click("GetCards");
    player.Click("Fold");
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: Fair deck seeds: "), 60000).isEmpty());
    player.Click("FinalCards");

    const auto& showdown = player.window().aids().watch().showdown();
    ASSERT_TRUE(showdown.has_value());
    EXPECT_EQ(showdown->fair.state, fairdeck::FairVerdict::State::kFailed);
    EXPECT_TRUE(showdown->fair.problems.contains(
        QStringLiteral("the revealed deck is not the one the dealer committed to")))
        << showdown->fair.Summary().toStdString();
    EXPECT_TRUE(player.window().aids().StripText().contains(QStringLiteral("Fair deck failed")))
        << player.window().aids().StripText().toStdString();
    EXPECT_TRUE(player.window().aids().strip()->toolTip().contains(
        QStringLiteral("not the one the dealer committed to")));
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
    EXPECT_TRUE(player.messages[0].contains(QStringLiteral("The table is as it was")))
        << player.messages[0].toStdString();
    // Not registered: nothing was shuffled and Get Players stays off; Show All, which reads
    // the chat, says that it could not and changes nothing.
    EXPECT_TRUE(player.TakeDrawings().empty());
    EXPECT_FALSE(
        player.window().findChild<QPushButton*>(QStringLiteral("GetPlayers"))->isEnabled());
    player.Click("FinalCards");
    ASSERT_EQ(player.messages.size(), 2);
    EXPECT_TRUE(player.messages[1].startsWith(QStringLiteral("The chat could not be read")))
        << player.messages[1].toStdString();
    EXPECT_TRUE(player.window().game().controls().List2.isEmpty());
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

namespace {

// velmora-dealer with one robot player, quick to deal, on the server `serverArguments` name.
class OneRobotDealer {
public:
    explicit OneRobotDealer(const QStringList& serverArguments) {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral(VELMORA_DEALER_BIN),
                       serverArguments + QStringList{"--robots", "1", "--registration-time", "8",
                                                     "--discard-time", "30", "--pause", "3",
                                                     "--robot-delay", "100"});
    }
    ~OneRobotDealer() { StopProcess(process_); }

private:
    QProcess process_;
};

// A folder of the test's own for configuration, data and link sockets.
class GameWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    }
    QString SocketPath(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// The client and the dealer both over TLS to a server whose self-signed certificate they are
// told to trust by its fingerprint.
TEST_F(GameWorld, AWholeGameOverTls) {
    chat_test::TestCertificates certificates;
    QString error;
    if (!certificates.Make(&error)) {
        GTEST_SKIP() << error.toStdString();
    }
    chat_test::NgircdServer::Options options;
    options.certificateFile = certificates.CertificateFile();
    options.keyFile = certificates.KeyFile();
    options.dhFile = certificates.DhFile();
    chat_test::NgircdServer server(options);
    ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    const QStringList overTls{
        QStringLiteral("--server"), QStringLiteral("ircs://127.0.0.1:%1").arg(server.tlsPort()),
        QStringLiteral("--accept-certificate"), irc::FingerprintText(certificates.Fingerprint())};

    ClientProcess kim(SocketPath(QStringLiteral("kim.sock")), QStringLiteral("Kim"), overTls);
    ASSERT_TRUE(kim.WaitReady());
    OneRobotDealer dealer(overTls);
    PlayerProgram player(kim.socket());
    PlayWholeGame(kim, player, dir.path(), 2);
    // The client, the dealer and the robot each came in over TLS.
    EXPECT_GE(server.output().count(": initialized TLS"), 3) << server.output().toStdString();
}

// Past one machine: the dealer and its robot on server A, the player on server B of the same
// network. The game crosses the link both ways.
TEST_F(GameWorld, AWholeGameAcrossLinkedServers) {
    chat_test::NgircdServer::Options a;
    a.name = "irc-a.velmora.test";
    a.peers = {{"irc-b.velmora.test", 0, "link-secret"}};
    chat_test::NgircdServer serverA(a);
    QString error;
    ASSERT_TRUE(serverA.Start(&error)) << error.toStdString();
    chat_test::NgircdServer::Options b;
    b.name = "irc-b.velmora.test";
    b.peers = {{"irc-a.velmora.test", serverA.port(), "link-secret"}};
    chat_test::NgircdServer serverB(b);
    ASSERT_TRUE(serverB.Start(&error)) << error.toStdString();
    ASSERT_TRUE(serverB.WaitForLink("irc-a.velmora.test")) << serverB.output().toStdString();

    ClientProcess kim(SocketPath(QStringLiteral("kim.sock")), QStringLiteral("Kim"),
                      serverB.port());
    ASSERT_TRUE(kim.WaitReady());
    OneRobotDealer dealer(
        {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(serverA.port())});
    PlayerProgram player(kim.socket());
    PlayWholeGame(kim, player, dir.path(), 2);
    // Kim is a user of B only; the dealer and the robot of A only.
    EXPECT_TRUE(serverB.output().contains("User \"Kim!")) << serverB.output().toStdString();
    EXPECT_FALSE(serverB.output().contains("User \"Dealer!"));
    EXPECT_TRUE(serverA.output().contains("User \"Dealer!")) << serverA.output().toStdString();
    EXPECT_FALSE(serverA.output().contains("User \"Kim!"));
}

}  // namespace

namespace {

// --save-profile writes the options given over the saved ones, and ends at once.
TEST(SavedProfile, BothProgramsSaveTheirOptionsOverTheSavedOnes) {
    struct Case {
        const char* program;
        const char* file;
    };
    for (const Case& c :
         {Case{VELMORA_CLIENT_BIN, "client.conf"}, Case{VELMORA_DEALER_BIN, "dealer.conf"}}) {
        SCOPED_TRACE(c.program);
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
        const auto run = [&](const QStringList& args) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QString::fromLatin1(c.program), args);
            EXPECT_TRUE(p.waitForFinished(10000));
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        };
        run({"--server", "ircs://irc.example.org", "--nick", "Tolli", "--channel", "#cards",
             "--save-profile"});
        run({"--nick", "Lee", "--save-profile"});
        const auto saved = irc::LoadProfile(
            dir.filePath(QStringLiteral("velmora/") + QString::fromLatin1(c.file)));
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->server, QStringLiteral("ircs://irc.example.org"));
        EXPECT_EQ(saved->nick, QStringLiteral("Lee"));
        EXPECT_EQ(saved->channel, QStringLiteral("#cards"));
    }
}

}  // namespace

namespace {

// The turn alert, reading the chat as the program does: Get Cards is due within a second of the
// dealer's deal arriving, and not before; a deal that another avatar sends raises nothing.
TEST_F(EndToEnd, TurnAlertMarksGetCardsWhenTheDealersDealArrives) {
    ClientProcess kim(SocketPath(QStringLiteral("kim.sock")), QStringLiteral("Kim"), server.port());
    ASSERT_TRUE(kim.WaitReady());
    ClientProcess mallory(SocketPath(QStringLiteral("mallory.sock")), QStringLiteral("Mallory"),
                          server.port());
    ASSERT_TRUE(mallory.WaitReady());
    QProcess dealerProcess;
    dealerProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    dealerProcess.start(QStringLiteral(VELMORA_DEALER_BIN),
                        QStringList{"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()),
                                    "--robots", "1", "--registration-time", "8", "--discard-time",
                                    "30", "--pause", "30", "--robot-delay", "100"});
    struct StopDealer {
        QProcess& p;
        ~StopDealer() { StopProcess(p); }
    } stopDealer{dealerProcess};

    PlayerProgram player(kim.socket(), std::chrono::milliseconds(500));
    const app::TurnAlert& alert = player.window().turnAlert();
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: \\*\\*\\*")).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert.Marked(QStringLiteral("NewGame")); }, 2000));
    player.Click("NewGame");
    EXPECT_FALSE(alert.Marked(QStringLiteral("NewGame")));

    // Mallory's deal, before the dealer's: nothing is due after more than a second.
    ASSERT_EQ(mallory.Send(2, QStringLiteral("Kim"), QStringLiteral("DEAL5152500102")), 0);
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^ESP from Mallory: DEAL")).isEmpty());
    QTest::qWait(1200);
    EXPECT_FALSE(alert.board().Due(game::Move::GetCards));

    const QRegularExpression dealerDeal(QStringLiteral("^ESP from Dealer: DEAL\\d{10}$"));
    QElapsedTimer clock;
    clock.start();
    qint64 dealSeen = -1;
    qint64 dueAt = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const bool due = alert.board().Due(game::Move::GetCards);
            const bool dealt = !kim.Lines().filter(dealerDeal).isEmpty();
            if (due) {
                EXPECT_TRUE(dealt) << "Get Cards was due before the deal arrived";
                dueAt = clock.elapsed();
                return true;
            }
            if (dealt && dealSeen < 0) {
                dealSeen = clock.elapsed();
            }
            return false;
        },
        30000));
    const qint64 delay = dealSeen < 0 ? 0 : dueAt - dealSeen;
    EXPECT_LE(delay, 1000) << "Get Cards was marked " << delay << " ms after the deal arrived";
    std::printf("[ turn alert ] Get Cards due %lld ms after the test saw the deal\n",
                static_cast<long long>(delay));
    // Marked once Get Players has enabled it; taking the cards takes the mark away.
    player.Click("GetPlayers");
    EXPECT_TRUE(alert.Marked(QStringLiteral("GetCards")));
    player.Click("GetCards");
    EXPECT_FALSE(alert.Marked(QStringLiteral("GetCards")));
    EXPECT_NE(player.window().game().state().Hand[1], 51);  // Mallory's cards were not taken
    EXPECT_TRUE(player.messages.isEmpty()) << player.messages.join('\n').toStdString();
}

}  // namespace

// velmora-dealer as a program: what its command line takes, and what players in the channel
// see of its lines and times, on an IRC server of the test's own.
#include "chat/irc/irc_connection.h"
#include "common/dealercore/dealer_texts.h"
#include "ngircd_server.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

void Stop(QProcess& p) {
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

// The release dealer has no switch that makes it cheat, not even a hidden one.
TEST(DealerProgram, TheReleaseDealerHasNoTestSwitches) {
    QProcess dealer;
    dealer.start(QStringLiteral(VELMORA_DEALER_BIN),
                 {"--server", "127.0.0.1:1", "--test-swap-after-commitment"});
    ASSERT_TRUE(dealer.waitForFinished(5000));
    EXPECT_NE(dealer.exitCode(), 0);
    EXPECT_TRUE(dealer.readAllStandardError().contains("Unknown option"));

    QProcess help;
    help.start(QStringLiteral(VELMORA_DEALER_BIN), {"--help-all"});
    ASSERT_TRUE(help.waitForFinished(5000));
    const QByteArray text = help.readAllStandardOutput();
    EXPECT_TRUE(text.contains("--seed"));
    EXPECT_FALSE(text.contains("swap"));
}

// The command line as the man page has it: mistakes end the dealer with status 2 and a line that
// says what is wrong, and the help names the program however it was started, with every
// number's range and default.
TEST(DealerProgram, ReadsItsCommandLineAsItsManPageSays) {
    struct Case {
        QStringList arguments;
        int status;
        const char* says;  // on standard error
    };
    const Case cases[] = {
        {{"--no-such-option"}, 2, "Unknown option 'no-such-option'"},
        {{"--robots", "7"}, 2, "--robots takes a whole number from 0 to 6"},
        {{"--pause", "soon"}, 2, "--pause takes a whole number from 0 to 3600"},
        {{"--server"}, 2, "Missing value after '--server'"},
        {{"stray"}, 2, "unexpected argument stray"},
        {{"--nick", "DEALER"}, 2, "the nick DEALER would make players' programs misread"},
    };
    for (const Case& c : cases) {
        QProcess dealer;
        dealer.start(QStringLiteral(VELMORA_DEALER_BIN), c.arguments);
        ASSERT_TRUE(dealer.waitForFinished(5000));
        EXPECT_EQ(dealer.exitCode(), c.status) << c.says;
        const QByteArray said = dealer.readAllStandardError();
        EXPECT_TRUE(said.startsWith(QByteArray("velmora-dealer: ") + c.says)) << said.toStdString();
        EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    }

    for (const char* asked : {"--help", "--help-all"}) {
        QProcess help;
        help.start(QStringLiteral(VELMORA_DEALER_BIN), {asked});
        ASSERT_TRUE(help.waitForFinished(5000));
        EXPECT_EQ(help.exitCode(), 0);
        // One line per option and its words, however the help wraps them.
        const QString text = QString::fromUtf8(help.readAllStandardOutput()).simplified();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Usage: velmora-dealer [options]")))
            << text.left(80).toStdString();
        for (const char* range :
             {"--registration-time <s> Seconds that registration stays open: 1 to 3600 (default "
              "30)",
              "pat: 1 to 3600 (default 60)",
              "--pause <s> Seconds between games: 0 to 3600 (default 30)", "0 to 5 (default 3)",
              "1 to 6 (default 2)", "Robot2, ...: 0 to 6 (default 0)", "0 to 60000 (default 1000)",
              "0 to 60000 (default 3000)", "(default Dealer)", "(default #velmora)",
              "(default 127.0.0.1:6667)", "--quiet"}) {
            EXPECT_TRUE(text.contains(QLatin1String(range))) << range;
        }
    }
}

// Trust and login settings that cannot be used end the dealer before it connects, with a line
// that says what is wrong.
TEST(DealerProgram, RefusesUnusableTrustAndLoginSettings) {
    struct Case {
        QStringList arguments;
        const char* says;
    };
    const Case cases[] = {
        {{"--server", "127.0.0.1:1", "--ca-certificates", "/nonexistent/ca.pem"},
         "needs a TLS server"},
        {{"--server", "ircs://localhost:1", "--ca-certificates", "/nonexistent/ca.pem"},
         "holds no PEM certificate"},
        {{"--server", "127.0.0.1:1", "--robots", "1", "--robot-password-file",
          "/nonexistent/robots"},
         "/nonexistent/robots"},
    };
    for (const Case& c : cases) {
        QProcess dealer;
        dealer.start(QStringLiteral(VELMORA_DEALER_BIN), c.arguments);
        ASSERT_TRUE(dealer.waitForFinished(5000));
        EXPECT_EQ(dealer.exitCode(), 2) << c.says;
        const QByteArray said = dealer.readAllStandardError();
        EXPECT_TRUE(said.contains(c.says)) << said.toStdString();
    }
}

// Players in the channel: each answers every banner with "I'm in" and discards nothing as soon
// as it is dealt. Every line the dealer says reaches them with the time it arrived.
class Players {
public:
    Players(quint16 port, const QStringList& names) {
        clock_.start();
        for (const QString& name : names) {
            irc::IrcConnection::Settings s;
            s.port = port;
            s.nick = name;
            auto c = std::make_unique<irc::IrcConnection>(s);
            irc::IrcConnection* raw = c.get();
            if (players_.empty()) {
                QObject::connect(raw, &irc::IrcConnection::channelMessage,
                                 [this](const QString& nick, const QString& text) {
                                     if (nick == QLatin1String("Dealer")) {
                                         said_.push_back({clock_.elapsed(), text});
                                     }
                                 });
            }
            QObject::connect(
                raw, &irc::IrcConnection::channelMessage,
                [raw](const QString& nick, const QString& text) {
                    if (nick == QLatin1String("Dealer") && text == dealercore::BannerText()) {
                        raw->SendMessage(nick, QLatin1String(dealercore::kRegisterText));
                    }
                });
            QObject::connect(raw, &irc::IrcConnection::privateMessage,
                             [raw](const QString& nick, const QString& text) {
                                 if (text.startsWith(QLatin1String(dealercore::kDealPrefix))) {
                                     raw->SendMessage(nick,
                                                      QLatin1String(dealercore::kDiscardPrefix) +
                                                          QStringLiteral("0000000000"));
                                 }
                             });
            c->Start();
            players_.push_back(std::move(c));
        }
    }

    bool WaitInChannel() {
        return QTest::qWaitFor(
            [this] {
                for (const auto& p : players_) {
                    if (p->state() != irc::IrcConnection::State::InChannel) {
                        return false;
                    }
                }
                return true;
            },
            10000);
    }

    struct Line {
        qint64 at;  // ms
        QString text;
    };
    const std::vector<Line>& said() const { return said_; }
    int Count(const QString& start) const {
        int n = 0;
        for (const Line& l : said_) {
            n += l.text.startsWith(start) ? 1 : 0;
        }
        return n;
    }

private:
    QElapsedTimer clock_;
    std::vector<std::unique_ptr<irc::IrcConnection>> players_;
    std::vector<Line> said_;
};

class DealerOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    }
    void TearDown() override { Stop(dealer); }
    void StartDealer(const QStringList& arguments) {
        dealer.start(
            QStringLiteral(VELMORA_DEALER_BIN),
            QStringList{"--server", QStringLiteral("127.0.0.1:%1").arg(server.port())} + arguments);
        ASSERT_TRUE(dealer.waitForStarted(5000));
    }

    chat_test::NgircdServer server;
    QProcess dealer;
};

// A reproducible deck is known before the game: the dealer makes no fair-deck claim for it, and
// says so when it starts.
TEST_F(DealerOnServer, ASeededDealerDealsWithoutTheFairDeckAndSaysSo) {
    Players players(server.port(), {"Kim", "Lee"});
    ASSERT_TRUE(players.WaitInChannel());
    StartDealer({"--seed", "7", "--registration-time", "2", "--pause", "1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return players.Count("HANDS ") >= 1; }, 30000));
    EXPECT_EQ(players.Count("Player 1 - "), 1);
    for (const auto& line : players.said()) {
        EXPECT_FALSE(line.text.contains(QStringLiteral("Fair deck"))) << line.text.toStdString();
    }
    Stop(dealer);
    EXPECT_TRUE(dealer.readAllStandardError().contains("without the fair deck"));
}

// The dealer's log: one line on standard error for each connection and each game, as players
// saw the game; with --quiet only the warnings.
TEST_F(DealerOnServer, LogsItsConnectionAndEachGameAsOneLine) {
    Players players(server.port(), {"Kim", "Lee"});
    ASSERT_TRUE(players.WaitInChannel());
    StartDealer({"--registration-time", "2", "--pause", "30", "--no-fair-deck"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return players.Count("Next game in") >= 1; }, 30000));
    Stop(dealer);
    const QStringList log = QString::fromUtf8(dealer.readAllStandardError()).split('\n');
    QString winner;
    for (size_t i = 0; i + 1 < players.said().size(); ++i) {
        if (players.said()[i].text.startsWith(QLatin1String("HANDS "))) {
            winner = players.said()[i + 1].text;
        }
    }
    ASSERT_FALSE(winner.isEmpty());
    const QString at = QStringLiteral("127.0.0.1:%1").arg(server.port());
    for (const QString& line : {QStringLiteral("velmora-dealer: Dealer: connected to ") + at,
                                QStringLiteral("velmora-dealer: Dealer: joined #velmora as Dealer"),
                                QStringLiteral("velmora-dealer: game 1: ") + winner}) {
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n"
                                        << log.join('\n').toStdString();
    }
    const QStringList started = log.filter(QStringLiteral("velmora-dealer: game 1 started: "));
    ASSERT_EQ(started.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(started[0].endsWith(QStringLiteral("Kim, Lee")) ||
                started[0].endsWith(QStringLiteral("Lee, Kim")))
        << started[0].toStdString();

    // Quiet: the seed's warning, nothing else.
    StartDealer({"--registration-time", "2", "--pause", "30", "--seed", "7", "--quiet"});
    // In the channel and dealing: the lines of its connection would have been logged by now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return players.Count("Registration is open") >= 2; }, 30000));
    Stop(dealer);
    const QByteArray quiet = dealer.readAllStandardError();
    EXPECT_EQ(quiet.count('\n'), 1) << quiet.toStdString();
    EXPECT_TRUE(quiet.contains("without the fair deck")) << quiet.toStdString();
}

// A lost connection is a warning, and coming back a line of its own.
TEST_F(DealerOnServer, LogsALostConnectionAndItsReturn) {
    StartDealer({});
    QByteArray log;
    auto logged = [&](const char* text) {
        return QTest::qWaitFor(
            [&] {
                log += dealer.readAllStandardError();
                return log.contains(text);
            },
            30000);
    };
    ASSERT_TRUE(logged("Dealer: joined #velmora as Dealer")) << log.toStdString();
    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    ASSERT_TRUE(logged("Dealer: joined #velmora again as Dealer")) << log.toStdString();
    EXPECT_TRUE(log.contains("velmora-dealer: Dealer: Connection to the server lost ("))
        << log.toStdString();
    EXPECT_EQ(log.count("connected to 127.0.0.1"), 2) << log.toStdString();
}

// With short times and the last game's lines still going out when the next one begins, the
// registration time runs from when players see "Registration is open": four players who answer
// every banner are dealt in every game.
TEST_F(DealerOnServer, RegistrationRunsAsLongAsItSaysAfterABusyGame) {
    Players players(server.port(), {"Kim", "Lee", "Ann", "Bob"});
    ASSERT_TRUE(players.WaitInChannel());
    StartDealer({"--registration-time", "3", "--pause", "1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return players.Count("HANDS ") >= 3; }, 90000))
        << players.Count("HANDS ") << " games played";
    EXPECT_EQ(players.Count("Nobody registered"), 0);
    EXPECT_EQ(players.Count("Not enough players"), 0);
    qint64 opened = -1;
    for (const auto& line : players.said()) {
        if (line.text.startsWith(QLatin1String("Registration is open"))) {
            opened = line.at;
        } else if (line.text.startsWith(QLatin1String("Player 1 - "))) {
            // The roster follows the close; lines reach the players within a few tens of ms of
            // each other, so 3 s less a little.
            EXPECT_GE(line.at - opened, 2900)
                << "registration open for " << line.at - opened << " ms";
        } else if (line.text.startsWith(QLatin1String("HANDS "))) {
            EXPECT_EQ(line.text.mid(6 + 40).toStdString(), std::string(20, '0'));
            EXPECT_FALSE(line.text.mid(6, 40).contains(QStringLiteral("0000000000")))
                << line.text.toStdString();
        }
    }
}

}  // namespace

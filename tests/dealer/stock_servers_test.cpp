// velmora-dealer on stock IRC servers with their stock flood settings: ngircd, ircd-hybrid 8.2
// and InspIRCd 3. Each case runs on each server (the reconnect throttle on ircd-hybrid, whose
// throttle it is); a server that is not there is skipped with the package that brings it.
#include "chat/irc/irc_connection.h"
#include "common/fairdeck/fair_check.h"
#include "dealer_process.h"
#include "raw_irc_client.h"
#include "stock_server.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using chat_test::DealerProcess;
using chat_test::RawIrcClient;
using chat_test::ServerKind;
using chat_test::StockServer;
using irc::IrcConnection;

class DealerOnStockServer : public ::testing::TestWithParam<ServerKind> {
protected:
    void StartServer(bool stockThrottle) {
        const QString missing = StockServer::Missing(GetParam());
        if (!missing.isEmpty()) {
            GTEST_SKIP() << missing.toStdString();
        }
        StockServer::Options options;
        options.stockThrottle = stockThrottle;
        server_ = std::make_unique<StockServer>(GetParam(), options);
        QString error;
        ASSERT_TRUE(server_->Start(&error)) << error.toStdString();
    }
    void TearDown() override {
        dealer_.Stop();
        clients_.clear();
    }
    void StartDealer(const QStringList& arguments) {
        dealer_.Start(QStringLiteral("127.0.0.1:%1").arg(server_->port()), arguments);
    }
    QString DealerLog() { return dealer_.Log(); }
    IrcConnection* Client(const QString& nick) {
        IrcConnection::Settings s;
        s.port = server_->port();
        s.nick = nick;
        clients_.push_back(std::make_unique<IrcConnection>(s));
        return clients_.back().get();
    }
    // None of the dealer's avatars lost its connection or was refused.
    void ExpectNoAvatarLost() { dealer_.ExpectNoAvatarLost(); }

    std::unique_ptr<StockServer> server_;
    DealerProcess dealer_;
    std::vector<std::unique_ptr<IrcConnection>> clients_;
};

// Thirty onlookers each ask the dealer one thing within a few seconds: every one is answered, and
// the dealer is never dropped for flooding.
TEST_P(DealerOnStockServer, ThirtyOnlookersAreAllAnswered) {
    StartServer(/*stockThrottle=*/false);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    StartDealer({"--registration-time", "600", "--min-players", "2"});
    IrcConnection* watcher = Client(QStringLiteral("Watcher"));
    watcher->Start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return watcher->IsMember(QStringLiteral("Dealer")); }, 30000));
    constexpr int kAskers = 30;
    std::vector<int> answers(kAskers, 0);
    std::vector<IrcConnection*> askers;
    for (int i = 0; i < kAskers; ++i) {
        IrcConnection* c = Client(QStringLiteral("Asker%1").arg(i));
        QObject::connect(c, &IrcConnection::privateMessage,
                         [&answers, i](const QString& nick, const QString&) {
                             if (nick == QLatin1String("Dealer")) {
                                 ++answers[size_t(i)];
                             }
                         });
        c->Start();
        askers.push_back(c);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (IrcConnection* c : askers) {
                if (c->state() != IrcConnection::State::InChannel) {
                    return false;
                }
            }
            return true;
        },
        60000));
    // Five questions a second: ircd-hybrid passes a user at most ten messages a second from
    // others (and tells the rest's senders they were throttled), however the receiver paces.
    for (IrcConnection* c : askers) {
        c->SendMessage(QStringLiteral("Dealer"), QStringLiteral("what is this?"));
        QTest::qWait(200);
    }
    const bool all = QTest::qWaitFor(
        [&] {
            for (const int n : answers) {
                if (n == 0) {
                    return false;
                }
            }
            return true;
        },
        150000);
    int answered = 0;
    for (const int n : answers) {
        answered += n > 0 ? 1 : 0;
    }
    EXPECT_TRUE(all) << answered << " of " << kAskers << " answered";
    qInfo("%s: %d of %d onlookers answered", chat_test::KindName(GetParam()), answered, kAskers);
    EXPECT_TRUE(watcher->IsMember(QStringLiteral("Dealer")));
    ExpectNoAvatarLost();
}

// Six seats, five of them robots that connect on their own, with a short discard time: the robots
// play from the first game, and the last player dealt, who never discards, has the whole discard
// time from when its deal reached it.
TEST_P(DealerOnStockServer, SixSeatsEachWithItsWholeDiscardTime) {
    StartServer(/*stockThrottle=*/true);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    IrcConnection* kim = Client(QStringLiteral("Kim"));
    QElapsedTimer clock;
    clock.start();
    qint64 dealt = -1;
    qint64 timeUp = -1;
    bool open = false;
    bool full = false;
    bool notEnough = false;
    QObject::connect(kim, &IrcConnection::channelMessage,
                     [&](const QString& nick, const QString& text) {
                         if (nick != QLatin1String("Dealer")) {
                             return;
                         }
                         open = open || text.startsWith(QLatin1String("Registration is open"));
                         full = full || text.startsWith(QLatin1String("Player 6 - Kim"));
                         notEnough = notEnough || text.startsWith(QLatin1String("Not enough"));
                     });
    QObject::connect(kim, &IrcConnection::privateMessage,
                     [&](const QString& nick, const QString& text) {
                         if (nick != QLatin1String("Dealer")) {
                             return;
                         }
                         if (text.startsWith(QLatin1String("DEAL")) && dealt < 0) {
                             dealt = clock.elapsed();
                         } else if (text.startsWith(QLatin1String("Time is up")) && timeUp < 0) {
                             timeUp = clock.elapsed();
                         }
                     });
    kim->Start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return kim->state() == IrcConnection::State::InChannel; }, 20000));
    QTest::qWait(3000);  // the server's throttle: Kim connected from the same address
    StartDealer({"--robots", "5", "--registration-time", "10", "--discard-time", "10", "--pause",
                 "60", "--robot-delay", "100", "--no-fair-deck"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return open; }, 60000)) << DealerLog().toStdString();
    // The robots answer within about a second; Kim takes the last seat.
    QTest::qWait(4000);
    kim->SendMessage(QStringLiteral("Dealer"), QStringLiteral("I'm in"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return timeUp >= 0 || notEnough; }, 60000))
        << DealerLog().toStdString();
    EXPECT_FALSE(notEnough);
    EXPECT_TRUE(full) << "five robots and Kim seated in the first game";
    ASSERT_GE(dealt, 0);
    EXPECT_GE(timeUp - dealt, 9900) << "Kim had " << timeUp - dealt << " ms of 10 s to discard";
    qInfo("%s: Kim had %lld ms of 10 s to discard", chat_test::KindName(GetParam()),
          static_cast<long long>(timeUp - dealt));
    ExpectNoAvatarLost();
}

// A whole game of six robots to its final hands and the reveal, which an onlooker checks as the
// player program does: the revealed deck is the one committed to, and every final hand is dealt
// from it.
TEST_P(DealerOnStockServer, SixRobotsPlayAWholeFairGame) {
    StartServer(/*stockThrottle=*/false);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    IrcConnection* watcher = Client(QStringLiteral("Watcher"));
    fairdeck::Sighting seen;
    bool seedsSeen = false;
    QObject::connect(watcher, &IrcConnection::channelMessage,
                     [&](const QString& nick, const QString& text) {
                         if (nick != QLatin1String("Dealer")) {
                             return;
                         }
                         if (const auto c = fairdeck::ReadCommitment(text)) {
                             seen = fairdeck::Sighting{};
                             seen.commitment = *c;
                         } else if (text.startsWith(QLatin1String("Player ")) &&
                                    text.contains(QLatin1String(" - "))) {
                             ++seen.seats;
                         } else if (text.startsWith(QLatin1String("HANDS "))) {
                             for (int i = 0; i < 30; ++i) {
                                 seen.finals[size_t(i)] = text.mid(6 + 2 * i, 2).toInt();
                             }
                         } else if (const auto secret = fairdeck::ReadSecret(text)) {
                             seen.revealSeen = true;
                             seen.secret = secret;
                         } else if (const auto order = fairdeck::ReadOrder(text)) {
                             seen.order = order;
                         } else if (const auto seeds = fairdeck::ReadSeeds(text)) {
                             seen.seeds = seeds;
                             seedsSeen = true;
                         }
                     });
    watcher->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher->state() == IrcConnection::State::InChannel; },
                                20000));
    StartDealer({"--robots", "6", "--connect-gap", "300", "--robot-delay", "100",
                 "--registration-time", "5", "--discard-time", "10", "--pause", "600"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return seedsSeen; }, 120000)) << DealerLog().toStdString();
    EXPECT_EQ(seen.seats, 6);
    const fairdeck::FairVerdict verdict = fairdeck::CheckFairDeck(seen);
    EXPECT_EQ(verdict.state, fairdeck::FairVerdict::State::kVerified)
        << verdict.problems.join(QStringLiteral("; ")).toStdString();
    int shown = 0;
    for (int seat = 0; seat < 6; ++seat) {
        shown += seen.finals[size_t(seat * 5)] != 0 ? 1 : 0;
    }
    qInfo("%s: %d of 6 hands shown at the end, %s", chat_test::KindName(GetParam()), shown,
          qPrintable(verdict.Summary()));
    ExpectNoAvatarLost();
}

// A seated player writes thirty bad discards at once, with no pacing. The dealer answers a few
// and then no more, the robots' game goes on at its pace, the flooder keeps its seat to the end
// of its whole discard time, and no avatar of the dealer is dropped for flooding (the flooder
// may be).
TEST_P(DealerOnStockServer, BadDiscardFloodNeitherStallsNorDropsTheDealer) {
    StartServer(/*stockThrottle=*/false);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    IrcConnection* watcher = Client(QStringLiteral("Watcher"));
    QElapsedTimer clock;
    clock.start();
    qint64 handsAt = -1;
    QObject::connect(watcher, &IrcConnection::channelMessage,
                     [&](const QString& nick, const QString& text) {
                         if (nick == QLatin1String("Dealer") &&
                             text.startsWith(QLatin1String("HANDS")) && handsAt < 0) {
                             handsAt = clock.elapsed();
                         }
                     });
    watcher->Start();
    RawIrcClient flooder;
    ASSERT_TRUE(flooder.Connect(server_->port(), "Flooder"));
    flooder.Send("JOIN #velmora");
    constexpr int kDiscardSeconds = 8;
    StartDealer({"--robots", "2", "--connect-gap", "300", "--robot-delay", "100",
                 "--registration-time", "5", "--discard-time", QString::number(kDiscardSeconds),
                 "--pause", "600", "--no-fair-deck"});
    const auto fromDealer = [](const char* what) {
        return [what](const QByteArray& line) {
            return line.startsWith(":Dealer!") && line.contains(what);
        };
    };
    ASSERT_FALSE(flooder.WaitFor(fromDealer(" :Registration is open"), 60000).isEmpty())
        << DealerLog().toStdString();
    flooder.Send("PRIVMSG Dealer :I'm in");
    ASSERT_FALSE(flooder.WaitFor(fromDealer("PRIVMSG Flooder :DEAL"), 30000).isEmpty())
        << DealerLog().toStdString();
    const qint64 dealtAt = clock.elapsed();
    QByteArray flood;
    for (int i = 0; i < 30; ++i) {
        flood += "PRIVMSG Dealer :DISCARD 99" + QByteArray::number(i) + "\r\n";
    }
    flooder.Send(flood.chopped(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handsAt >= 0; }, 60000)) << DealerLog().toStdString();
    int answers = 0;
    int unread = 0;
    for (const QByteArray& line : flooder.lines()) {
        if (line.startsWith(":Dealer!") && line.contains(" Flooder :")) {
            ++answers;
            unread += line.contains("could not read that discard") ? 1 : 0;
        }
    }
    // The seat, the deal, a few answers and the word that it stops answering, the time-up.
    EXPECT_LE(answers, 10) << answers << " lines to the flooder";
    if (flooder.connected()) {
        EXPECT_GE(unread, 1);
    }
    // The flooder never discarded: the draw ended at its time, and no later than the pacing of
    // a few lines after it.
    EXPECT_GE(handsAt - dealtAt, kDiscardSeconds * 1000 - 500);
    EXPECT_LE(handsAt - dealtAt, (kDiscardSeconds + 8) * 1000);
    qInfo(
        "%s: final hands %lld ms after the flooder's deal (discard time %d s); %d lines to the "
        "flooder, %d about an unreadable discard; flooder %s",
        chat_test::KindName(GetParam()), static_cast<long long>(handsAt - dealtAt), kDiscardSeconds,
        answers, unread, flooder.connected() ? "still connected" : "dropped");
    ExpectNoAvatarLost();
}

// The robots and the dealer connect at once to a server that throttles reconnects from one
// address as shipped: the ones refused try again after the throttle's pause, the log names the
// setting an operator raises, and every robot plays the first game.
using DealerOnThrottlingServer = DealerOnStockServer;
TEST_P(DealerOnThrottlingServer, ThrottledRobotsTryAgainAndPlay) {
    StartServer(/*stockThrottle=*/true);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    IrcConnection* watcher = Client(QStringLiteral("Watcher"));
    int seated = 0;
    QObject::connect(
        watcher, &IrcConnection::channelMessage, [&](const QString& nick, const QString& text) {
            if (nick == QLatin1String("Dealer") && text.startsWith(QLatin1String("Player ")) &&
                text.contains(QLatin1String(" - Robot"))) {
                ++seated;
            }
        });
    watcher->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher->state() == IrcConnection::State::InChannel; },
                                20000));
    QTest::qWait(2500);  // the throttle: the watcher connected from the same address
    StartDealer({"--robots", "2", "--connect-gap", "0", "--robot-delay", "100",
                 "--registration-time", "3", "--discard-time", "3", "--pause", "600",
                 "--no-fair-deck"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return seated == 2; }, 90000)) << DealerLog().toStdString();
    const QString log = DealerLog();
    EXPECT_TRUE(log.contains(QStringLiteral("throttle_time"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("cannot take part"))) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Hybrid, DealerOnThrottlingServer, ::testing::Values(ServerKind::kHybrid),
                         [](const ::testing::TestParamInfo<ServerKind>&) {
                             return std::string("hybrid");
                         });

INSTANTIATE_TEST_SUITE_P(Servers, DealerOnStockServer,
                         ::testing::Values(ServerKind::kNgircd, ServerKind::kHybrid,
                                           ServerKind::kInspircd),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                             switch (info.param) {
                                 case ServerKind::kNgircd:
                                     return std::string("ngircd");
                                 case ServerKind::kHybrid:
                                     return std::string("hybrid");
                                 case ServerKind::kInspircd:
                                     return std::string("inspircd");
                             }
                             return std::string();
                         });

}  // namespace

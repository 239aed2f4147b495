// velmora-dealer on stock IRC servers with their stock flood settings: ngircd, ircd-hybrid 8.2
// and InspIRCd 3. Each case runs on each server; a server that is not there is skipped with the
// package that brings it.
#include "chat/irc/irc_connection.h"
#include "dealer/protocol.h"
#include "dealer_process.h"
#include "stock_server.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using chat_test::DealerProcess;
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

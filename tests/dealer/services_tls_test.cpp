// velmora-dealer on InspIRCd as networks run it: accounts kept by Atheme and logged in to with
// SASL PLAIN, and TLS checked against the network's own certificate authority. Skipped with the
// package to unpack when InspIRCd or Atheme is missing.
#include "atheme_services.h"
#include "chat/irc/irc_connection.h"
#include "dealer_process.h"
#include "raw_irc_client.h"
#include "stock_server.h"
#include "test_certificates.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using chat_test::AthemeServices;
using chat_test::DealerProcess;
using chat_test::RawIrcClient;
using chat_test::ServerKind;
using chat_test::StockServer;

// A file readable only by its owner, as an operator keeps a password.
QString WriteSecret(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text + "\n");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return path;
}

class DealerWithAtheme : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QString& missing :
             {StockServer::Missing(ServerKind::kInspircd), AthemeServices::Missing()}) {
            if (!missing.isEmpty()) {
                GTEST_SKIP() << missing.toStdString();
            }
        }
        StockServer::Options options;
        options.servicesName = AthemeServices::kName;
        options.linkPassword = "link-words";
        server_ = std::make_unique<StockServer>(ServerKind::kInspircd, options);
        QString error;
        ASSERT_TRUE(server_->Start(&error)) << error.toStdString();
        ASSERT_TRUE(services_.Start(StockServer::Name(ServerKind::kInspircd), server_->linkPort(),
                                    options.linkPassword, &error))
            << error.toStdString();
    }

    // Registers the nick as an account with NickServ, as its owner would.
    void Register(const QByteArray& nick, const QByteArray& password) {
        RawIrcClient owner;
        ASSERT_TRUE(owner.Connect(server_->port(), nick));
        owner.Send("PRIVMSG NickServ :REGISTER " + password + " " + nick.toLower() +
                   "@velmora.test");
        const QByteArray answer = owner.WaitFor(
            [](const QByteArray& line) { return line.startsWith(":NickServ!"); }, 10000);
        ASSERT_TRUE(answer.contains("is now registered")) << answer.toStdString();
        owner.Send("QUIT");
        QTest::qWait(300);
    }

    // The account the server says `nick` is logged in to (WHOIS), or empty.
    QByteArray AccountOf(RawIrcClient& asker, const QByteArray& nick) {
        asker.Send("WHOIS " + nick);
        QByteArray account;
        for (;;) {
            const QByteArray reply = asker.WaitFor(
                [](const QByteArray& line) {
                    return line.contains(" 330 ") || line.contains(" 318 ") ||
                           line.contains(" 401 ");
                },
                10000);
            const QList<QByteArray> words = reply.split(' ');
            if (reply.contains(" 330 ") && words.size() > 4) {
                account = words[4];
            } else {
                return account;  // the end of the answer, or no answer
            }
        }
    }

    std::unique_ptr<StockServer> server_;
    AthemeServices services_;
    QTemporaryDir secrets_;
    DealerProcess dealer_;
};

// The dealer and a robot log in to their accounts while connecting: the server says so, and the
// passwords, read from files, never show in what the dealer prints.
TEST_F(DealerWithAtheme, DealerAndRobotLogInToTheirAccounts) {
    Register("Dealer", "deal-pass-4417");
    Register("Robot1", "robot-pass-2209");
    if (HasFatalFailure()) {
        return;
    }
    RawIrcClient watcher;
    ASSERT_TRUE(watcher.Connect(server_->port(), "Watcher"));
    watcher.Send("JOIN #velmora");
    dealer_.Start(QStringLiteral("127.0.0.1:%1").arg(server_->port()),
                  {"--account", "Dealer", "--password-file",
                   WriteSecret(secrets_, "dealer", "deal-pass-4417"), "--robots", "1",
                   "--robot-password-file", WriteSecret(secrets_, "robots", "robot-pass-2209"),
                   "--connect-gap", "300", "--registration-time", "600", "--no-fair-deck"});
    ASSERT_FALSE(watcher
                     .WaitFor(
                         [](const QByteArray& line) {
                             return line.contains("PRIVMSG #velmora :Registration is open");
                         },
                         30000)
                     .isEmpty())
        << dealer_.Log().toStdString();
    EXPECT_EQ(AccountOf(watcher, "Dealer"), "Dealer");
    EXPECT_EQ(AccountOf(watcher, "Robot1"), "Robot1");
    const QString log = dealer_.Log();
    EXPECT_TRUE(log.contains(QStringLiteral("Logged in as Dealer"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("pass-"))) << log.toStdString();
    dealer_.ExpectNoAvatarLost();
}

// A wrong password: the dealer says the server refused the login and exits, without trying the
// password again, and without printing it.
TEST_F(DealerWithAtheme, WrongPasswordEndsTheDealerAtOnce) {
    Register("Dealer", "right-pass-5120");
    if (HasFatalFailure()) {
        return;
    }
    dealer_.Start(QStringLiteral("127.0.0.1:%1").arg(server_->port()),
                  {"--account", "Dealer", "--password-file",
                   WriteSecret(secrets_, "dealer", "wrong-pass-5121"), "--no-fair-deck"});
    ASSERT_TRUE(dealer_.process().waitForFinished(30000)) << dealer_.Log().toStdString();
    EXPECT_EQ(dealer_.process().exitCode(), 1);
    const QString log = dealer_.Log();
    EXPECT_EQ(log.count(QStringLiteral("The server refused the login to the account Dealer")), 1)
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("pass-"))) << log.toStdString();
}

class DealerOverTls : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = StockServer::Missing(ServerKind::kInspircd);
        if (!missing.isEmpty()) {
            GTEST_SKIP() << missing.toStdString();
        }
        QString error;
        ASSERT_TRUE(certificates_.Make(&error)) << error.toStdString();
        StockServer::Options options;
        options.certificateFile = certificates_.CertificateFile();
        options.keyFile = certificates_.KeyFile();
        options.dhFile = certificates_.DhFile();
        server_ = std::make_unique<StockServer>(ServerKind::kInspircd, options);
        ASSERT_TRUE(server_->Start(&error)) << error.toStdString();
        // The authority, where an operator would keep it.
        caFile_ = dir_.filePath(QStringLiteral("ca.pem"));
        QFile ca(caFile_);
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        for (const QSslCertificate& c : certificates_.Authority()) {
            ca.write(c.toPem());
        }
    }
    // The server as the certificate names it.
    QString Url() const { return QStringLiteral("ircs://localhost:%1").arg(server_->port()); }

    chat_test::TestCertificates certificates_;
    std::unique_ptr<StockServer> server_;
    QTemporaryDir dir_;
    QString caFile_;
    DealerProcess dealer_;
};

// The dealer and its robots check the server's certificate against the network's authority and
// play a whole game over TLS, which an onlooker on TLS too sees to its final hands.
TEST_F(DealerOverTls, WholeGameWithTheCertificateChecked) {
    irc::IrcConnection::Settings s;
    s.host = QStringLiteral("localhost");
    s.port = server_->port();
    s.tls = true;
    s.caCertificates = certificates_.Authority();
    s.nick = QStringLiteral("Watcher");
    irc::IrcConnection watcher(s);
    bool hands = false;
    bool winner = false;
    QObject::connect(&watcher, &irc::IrcConnection::channelMessage,
                     [&](const QString& nick, const QString& text) {
                         if (nick != QLatin1String("Dealer")) {
                             return;
                         }
                         if (text.startsWith(QLatin1String("HANDS"))) {
                             hands = true;
                         } else if (hands && (text.contains(QLatin1String(" wins with ")) ||
                                              text.contains(QLatin1String(" split the pot ")))) {
                             winner = true;
                         }
                     });
    watcher.Start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return watcher.state() == irc::IrcConnection::State::InChannel; }, 20000));
    dealer_.Start(Url(), {"--ca-certificates", caFile_, "--robots", "2", "--connect-gap", "300",
                          "--robot-delay", "100", "--registration-time", "3", "--discard-time", "5",
                          "--pause", "600"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return winner; }, 90000)) << dealer_.Log().toStdString();
    dealer_.ExpectNoAvatarLost();
}

// Without the authority the certificate is not trusted: the dealer says why and exits, rather
// than connecting unchecked or trying again and again.
TEST_F(DealerOverTls, UntrustedCertificateEndsTheDealer) {
    dealer_.Start(Url(), {"--no-fair-deck"});
    ASSERT_TRUE(dealer_.process().waitForFinished(30000)) << dealer_.Log().toStdString();
    EXPECT_EQ(dealer_.process().exitCode(), 1);
    const QString log = dealer_.Log();
    EXPECT_EQ(log.count(QStringLiteral("The server's certificate was refused")), 1)
        << log.toStdString();
}

}  // namespace

// IrcConnection over TLS against a real ngircd with a certificate the test makes: a trusted
// certificate for the right host, a wrong host, an unknown authority, a pinned fingerprint; a
// TLS connection to a plain-text port; and no password ever sent before the encryption.
#include "chat/irc/irc_connection.h"
#include "chat/irc/tls_trust.h"
#include "ngircd_server.h"
#include "test_certificates.h"

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace irc {
namespace {

using namespace std::chrono_literals;
using State = IrcConnection::State;

// Wraps one IrcConnection and records every notice and state change in order; both signals are
// connected before Start, so nothing emitted from the first attempt on is missed.
struct Watched {
    explicit Watched(const IrcConnection::Settings& s) : irc(s) {
        QObject::connect(&irc, &IrcConnection::notice, &irc,
                         [this](const QString& t) { notices.append(t); });
        QObject::connect(&irc, &IrcConnection::stateChanged, &irc,
                         [this](State st) { states.append(st); });
        irc.Start();
    }
    // Runs the event loop until the connection reaches `state`; false after `ms` milliseconds, 15
    // s by default.
    bool WaitFor(State state, int ms = 15000) {
        return QTest::qWaitFor([&] { return irc.state() == state; }, ms);
    }
    // All notices joined with " | ", printed when an assertion fails to show what the connection
    // reported.
    std::string Told() const { return notices.join(QStringLiteral(" | ")).toStdString(); }

    IrcConnection irc;
    QStringList notices;
    QList<State> states;
};

// The certificates and one ngircd server are made once for the whole suite; if either cannot be
// made, skip_ holds the reason and every test is skipped rather than failed.
class TlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certificates_ = new chat_test::TestCertificates;
        QString error;
        if (!certificates_->Make(&error)) {
            // server_ stays null here, which is harmless only because SetUp skips each test before
            // it reaches server_.
            skip_ = error;
            return;
        }
        chat_test::NgircdServer::Options options;
        options.certificateFile = certificates_->CertificateFile();
        options.keyFile = certificates_->KeyFile();
        options.dhFile = certificates_->DhFile();
        server_ = new chat_test::NgircdServer(options);
        if (!server_->Start(&error)) {
            skip_ = QStringLiteral("ngircd with TLS did not start: ") + error;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        delete certificates_;
        server_ = nullptr;
        certificates_ = nullptr;
    }
    void SetUp() override {
        if (!skip_.isEmpty()) {
            GTEST_SKIP() << skip_.toStdString();
        }
    }

    // Settings for the server's TLS port with no trusted authority; each test adds the trust it
    // needs. The short pauses (50 ms first, at most 200 ms) keep the retry-counting tests quick.
    static IrcConnection::Settings Tls(const QString& host, const QString& nick) {
        IrcConnection::Settings s;
        s.host = host;
        s.port = server_->tlsPort();
        s.tls = true;
        s.nick = nick;
        s.firstReconnectPause = 50ms;
        s.maxReconnectPause = 200ms;
        return s;
    }

    static inline chat_test::TestCertificates* certificates_ = nullptr;
    static inline chat_test::NgircdServer* server_ = nullptr;
    static inline QString skip_;
};

TEST_F(TlsTest, ATrustedCertificateForTheRightHostConnects) {
    IrcConnection::Settings s = Tls(QStringLiteral("localhost"), QStringLiteral("Ann"));
    // Trusting the test's own authority; "localhost" is the host the certificate was made for.
    s.caCertificates = certificates_->Authority();
    Watched ann(s);
    ASSERT_TRUE(ann.WaitFor(State::InChannel)) << ann.Told();

    // A second client on the plain-text port of the same server must hear the TLS client's line in
    // the channel.
    IrcConnection::Settings plain;
    plain.port = server_->port();
    plain.nick = QStringLiteral("Bea");
    Watched bea(plain);
    ASSERT_TRUE(bea.WaitFor(State::InChannel)) << bea.Told();
    QStringList heard;
    QObject::connect(&bea.irc, &IrcConnection::channelMessage, &bea.irc,
                     [&](const QString&, const QString& text) { heard.append(text); });
    // An empty target sends to the channel, which is where Bea listens.
    ASSERT_TRUE(ann.irc.SendMessage(QString(), QStringLiteral("over TLS")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.contains(QStringLiteral("over TLS")); }, 10000));
}

// A certificate that fails the check ends the connection with a line saying why and how to pin
// it, and is not tried again and again; its pinned fingerprint lets the same connection in.
TEST_F(TlsTest, ARefusedCertificateFailsOnceAndAPinnedOneIsTaken) {
    struct Case {
        const char* what;
        QString host;
        bool trustAuthority;
        const char* reason;  // a part of the refusal
    };
    // One case has the host right but the authority untrusted; the other trusts the authority but
    // connects by address, so the host name does not match.
    const Case cases[] = {
        {"unknown authority", QStringLiteral("localhost"), false, "issuer certificate"},
        {"wrong host", QStringLiteral("127.0.0.1"), true, "host name did not match"},
    };
    const QString fingerprint = FingerprintText(certificates_->Fingerprint());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IrcConnection::Settings s = Tls(c.host, QStringLiteral("Cy"));
        if (c.trustAuthority) {
            s.caCertificates = certificates_->Authority();
        }
        Watched refused(s);
        ASSERT_TRUE(refused.WaitFor(State::Failed)) << refused.Told();
        const QString reason = refused.irc.FailureReason();
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.reason), Qt::CaseInsensitive))
            << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("--accept-certificate ") + fingerprint))
            << reason.toStdString();
        // With pauses of 50 to 200 ms, 400 ms would allow several retries, so a single Connecting
        // shows that a refused certificate is not retried.
        QTest::qWait(400);  // several reconnect pauses
        EXPECT_EQ(refused.states.count(State::Connecting), 1);
        EXPECT_EQ(refused.irc.state(), State::Failed);

        // The fingerprint goes through its text form and back, so the text shown to the user is
        // known to parse; pinned, the same host and trust settings reach the channel.
        s.acceptedCertificates = {*ParseFingerprint(fingerprint)};
        Watched pinned(s);
        EXPECT_TRUE(pinned.WaitFor(State::InChannel)) << pinned.Told();
    }
}

TEST_F(TlsTest, TlsToAPlainTextPortIsRetriedWithGrowingPauses) {
    IrcConnection::Settings s = Tls(QStringLiteral("127.0.0.1"), QStringLiteral("Dee"));
    s.port = server_->port();
    // The certificate is pinned, so trust is never the reason for failing; only the handshake
    // against a plain-text listener can fail.
    s.acceptedCertificates = {certificates_->Fingerprint()};
    s.pingTimeout = 400ms;  // the plain server may wait for a line end that never comes
    Watched dee(s);
    // At least three retries; never Registering, as the handshake never completes, and never
    // Failed, because a failed handshake is retried, unlike a refused certificate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dee.states.count(State::WaitingRetry) >= 3; }, 15000))
        << dee.Told();
    EXPECT_FALSE(dee.states.contains(State::Registering));
    EXPECT_FALSE(dee.states.contains(State::Failed));
    EXPECT_TRUE(dee.notices.first().startsWith(QStringLiteral("Cannot reach the server")))
        << dee.Told();
    // The last notice names the capped 200 ms pause, so the pauses grew to maxReconnectPause.
    EXPECT_TRUE(dee.notices.last().endsWith(QStringLiteral("in 0.2 s."))) << dee.Told();
}

// A server password and an account password go out only inside TLS: to a plain-text listener
// the connection sends nothing readable, whatever that listener says.
TEST(TlsDowngrade, NoPasswordGoesOutBeforeTheEncryption) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    QByteArray got;
    // Each accepted client gets a plain-text NOTICE, and every byte it sends is added to `got`.
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = listener.nextPendingConnection()) {
            s->write(":fake NOTICE * :plain text here\r\n");
            QObject::connect(s, &QTcpSocket::readyRead, [&, s] { got += s->readAll(); });
        }
    });
    // The run without an account sends only the server password; the run with an account would
    // also log in with AUTHENTICATE. `got` is not cleared between runs, so the checks cover both.
    for (const QString& account : {QString(), QStringLiteral("ann")}) {
        IrcConnection::Settings s;
        s.port = listener.serverPort();
        s.tls = true;
        s.nick = QStringLiteral("Ann");
        s.account = account;
        s.password = "sesame";
        s.firstReconnectPause = 50ms;
        Watched ann(s);
        // Waiting for two retries means at least one whole attempt has ended before `got` is
        // checked.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ann.states.count(State::WaitingRetry) >= 2; }, 10000))
            << ann.Told();
        EXPECT_FALSE(got.contains("sesame"));
        EXPECT_FALSE(got.contains("AUTHENTICATE"));
        EXPECT_FALSE(got.contains("PASS"));
        // No NICK either: registration never started in plain text.
        EXPECT_FALSE(got.contains("NICK"));
        // The password is not repeated in the notices shown to the user either.
        EXPECT_FALSE(ann.Told().find("sesame") != std::string::npos);
    }
}

}  // namespace
}  // namespace irc

// Logging in with SASL, taking the wanted nick back and the server's case mapping, against the
// scripted server (ngircd has no SASL and no services to hold nicks).
#include "chat/irc/irc_connection.h"
#include "fake_irc_server.h"

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>

#include <vector>

namespace irc {
namespace {

using namespace std::chrono_literals;
using State = IrcConnection::State;

// Runs the Qt event loop until `done` returns true or `ms` milliseconds pass, and returns whether
// it came true, so the scripted server and the connection both get to run while the test waits.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    return QTest::qWaitFor(done, ms);
}

// Holds a connection together with the text of every notice it emitted. The constructor connects
// the signal before calling Start, so notices emitted during the first connect are recorded too.
struct Watched {
    explicit Watched(const IrcConnection::Settings& s) : irc(s) {
        QObject::connect(&irc, &IrcConnection::notice, &irc,
                         [this](const QString& t) { notices.append(t); });
        irc.Start();
    }
    // Joins all notices with " | " so that a failed expectation prints everything the user was
    // told.
    std::string Told() const { return notices.join(QStringLiteral(" | ")).toStdString(); }
    bool Told(const QString& part) const {
        return notices.join(QStringLiteral(" | ")).contains(part);
    }

    IrcConnection irc;
    QStringList notices;
};

// The account and password make the connection log in with SASL. A burst of 10 lets the whole
// exchange go out without pacing waits, and the 50 ms reconnect pause makes any retry show up well
// within the tests' waits.
IrcConnection::Settings LoginSettings(quint16 port) {
    IrcConnection::Settings s;
    s.port = port;
    s.nick = QStringLiteral("Ann");
    s.account = QStringLiteral("ann");
    s.password = "sesame";
    s.firstReconnectPause = 50ms;
    s.burst = 10;  // the whole exchange at once
    s.loginTimeout = 3s;
    return s;
}

// The SASL PLAIN payload is the authorization id, the account and the password, separated by NUL
// bytes. The length 14 (3 + 1 + 3 + 1 + 6) is given explicitly because building it from a plain C
// string would stop at the first NUL.
const QByteArray kPlain = "AUTHENTICATE " + QByteArray("ann\0ann\0sesame", 14).toBase64();

TEST(IrcLoginTest, SaslPlainLogsInBeforeTheWelcome) {
    chat_test::FakeServer fake;
    Watched ann(LoginSettings(fake.port()));
    ASSERT_TRUE(fake.WaitForLine("USER velmora 0 * :Velmora"));
    // Capability negotiation has to open before NICK, so that registration stays on hold until the
    // login ends.
    EXPECT_TRUE(fake.got().startsWith("CAP LS 302\r\nNICK Ann\r\n")) << fake.got().toStdString();
    EXPECT_FALSE(fake.got().contains("PASS")) << "the password is the account's, not the server's";
    // The capabilities come in two lines, as CAP LS 302 allows.
    fake.Send(
        ":fake CAP * LS * :multi-prefix away-notify\r\n:fake CAP * LS :sasl=EXTERNAL,PLAIN\r\n");
    // The two LS lines are taken as one list: sasl is requested only after the continued line
    // marked with "*" is followed by the last one.
    ASSERT_TRUE(fake.WaitForLine("CAP REQ :sasl"));
    fake.Send(":fake CAP * ACK :sasl\r\n");
    // PLAIN is chosen even though EXTERNAL is listed first.
    ASSERT_TRUE(fake.WaitForLine("AUTHENTICATE PLAIN"));
    // "AUTHENTICATE +" is the server's empty challenge, and the client answers it with the encoded
    // payload.
    fake.Send("AUTHENTICATE +\r\n");
    ASSERT_TRUE(fake.WaitForLine(kPlain));
    fake.Send(
        ":fake 900 Ann Ann!a@h ann :You are now logged in as ann\r\n"
        ":fake 903 Ann :SASL authentication successful\r\n");
    // CAP END comes only after the 903 success, so registration completes after the login.
    ASSERT_TRUE(fake.WaitForLine("CAP END"));
    ASSERT_TRUE(fake.Welcome("Ann", "Zed"));
    ASSERT_TRUE(WaitFor([&] { return ann.irc.state() == State::InChannel; })) << ann.Told();
    EXPECT_TRUE(ann.Told(QStringLiteral("Logged in as ann."))) << ann.Told();
    // The password must never reach anything shown to the user.
    EXPECT_FALSE(ann.Told(QStringLiteral("sesame")));
}

// Each way a login can end without one: the script is what the server answers to which line.
TEST(IrcLoginTest, RefusedMissingAndUnansweredLogins) {
    // A single step of the script: a line to wait for from the client, and the bytes the server
    // sends back.
    struct Exchange {
        QByteArray after;   // the client's line the answer waits for
        QByteArray answer;  // the server's lines
    };
    struct Case {
        const char* what;
        std::vector<Exchange> script;
        // When `joins` is false, the case expects State::Failed and a single connection instead of
        // a join.
        bool joins;    // registration goes on (else the connection fails)
        QString told;  // a part of what the user is told
        bool capEnd;   // CAP END is sent
        // Only the "never answered" case shortens the timeout, to 300 ms, so that it expires
        // within the test's waits.
        std::chrono::milliseconds loginTimeout = 3s;
    };
    const std::vector<Case> cases = {
        {"refused",
         {{"USER velmora 0 * :Velmora", ":fake CAP * LS :sasl\r\n"},
          {"CAP REQ :sasl", ":fake CAP * ACK :sasl\r\n"},
          {"AUTHENTICATE PLAIN", "AUTHENTICATE +\r\n"},
          {kPlain, ":fake 904 Ann :SASL authentication failed\r\n"}},
         false,
         QStringLiteral("refused the login to the account ann (SASL authentication failed)"),
         false},
        {"no CAP at all",
         {{"USER velmora 0 * :Velmora",
           ":fake 421 Ann CAP :Unknown command\r\n:fake 001 Ann :Welcome\r\n"}},
         true,
         QStringLiteral("Not logged in as ann: the server does not know capability requests"),
         false},
        {"no SASL offered",
         {{"USER velmora 0 * :Velmora", ":fake CAP * LS :multi-prefix\r\n"},
          {"CAP END", ":fake 001 Ann :Welcome\r\n"}},
         true,
         QStringLiteral("offers no account login"),
         true},
        {"capability refused",
         {{"USER velmora 0 * :Velmora", ":fake CAP * LS :sasl\r\n"},
          {"CAP REQ :sasl", ":fake CAP * NAK :sasl\r\n"},
          {"CAP END", ":fake 001 Ann :Welcome\r\n"}},
         true,
         QStringLiteral("refused the login capability"),
         true},
        {"never answered",
         {{"CAP END", ":fake 001 Ann :Welcome\r\n"}},
         true,
         QStringLiteral("did not finish the login to the account ann in time"),
         true,
         300ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new scripted server, so connections() counts only that case's attempts.
        chat_test::FakeServer fake;
        IrcConnection::Settings settings = LoginSettings(fake.port());
        settings.loginTimeout = c.loginTimeout;
        Watched ann(settings);
        // The answers are sent strictly in order, each one only after its trigger line has
        // arrived, which keeps the client's line order under test.
        for (const Exchange& e : c.script) {
            ASSERT_TRUE(fake.WaitForLine(e.after)) << fake.got().toStdString();
            fake.Send(e.answer);
        }
        if (c.joins) {
            ASSERT_TRUE(fake.AnswerJoin("Ann", "Zed"));
            EXPECT_TRUE(WaitFor([&] { return ann.irc.state() == State::InChannel; })) << ann.Told();
        } else {
            ASSERT_TRUE(WaitFor([&] { return ann.irc.state() == State::Failed; })) << ann.Told();
            EXPECT_TRUE(ann.irc.FailureReason().contains(c.told)) << ann.Told();
            // At 50 ms apart, 300 ms leaves room for six retries. A count of one therefore shows
            // that Failed is final.
            QTest::qWait(300);  // six reconnect pauses: a refused login is not tried again
            EXPECT_EQ(fake.connections(), 1);
        }
        EXPECT_TRUE(ann.Told(c.told)) << ann.Told();
        EXPECT_FALSE(ann.Told(QStringLiteral("sesame")));
        // Where the server knows no CAP at all, or the login was refused, CAP END must not be
        // sent.
        if (!c.capEnd) {
            EXPECT_FALSE(fake.got().contains("CAP END")) << fake.got().toStdString();
        }
    }
}

// Registered as Ann2 because Ann was taken: an ISON that finds Ann offline, or Ann quitting,
// makes the connection ask for Ann again.
TEST(IrcNickTest, TheWantedNickIsTakenBackWhenItIsFree) {
    chat_test::FakeServer fake;
    IrcConnection::Settings s;
    s.port = fake.port();
    s.nick = QStringLiteral("Ann");
    // A 100 ms reclaim interval makes ISON polls frequent. The 20 ms line interval keeps pacing
    // from delaying them.
    s.reclaimInterval = 100ms;
    s.lineInterval = 20ms;
    Watched ann(s);
    ASSERT_TRUE(fake.WaitForLine("USER velmora 0 * :Velmora"));
    // A 433 before the welcome makes the client register with the next nick, Ann2.
    fake.Send(":fake 433 * Ann :Nickname already in use\r\n");
    ASSERT_TRUE(fake.WaitForLine("NICK Ann2"));
    fake.Send(":fake 001 Ann2 :Welcome\r\n");
    ASSERT_TRUE(fake.AnswerJoin("Ann2", "Ann"));
    ASSERT_TRUE(WaitFor([&] { return ann.irc.state() == State::InChannel; }));

    ASSERT_TRUE(fake.WaitForLine("ISON Ann"));
    // A 303 that lists the wanted nick means it is still held. During the 250 ms wait, two or
    // three polls pass without any NICK attempt.
    fake.Send(":fake 303 Ann2 :Ann\r\n");  // still online
    QTest::qWait(250);
    // The CRLF is included so that "NICK Ann2" does not match.
    EXPECT_FALSE(fake.got().contains("NICK Ann\r\n"));
    fake.Send(":fake 303 Ann2 :\r\n");  // gone
    ASSERT_TRUE(fake.WaitForLine("NICK Ann"));
    // A 433 on a reclaim attempt leaves the current nick unchanged.
    fake.Send(":fake 433 Ann2 Ann :Nickname already in use\r\n");  // taken again meanwhile
    EXPECT_EQ(ann.irc.Nick(), QStringLiteral("Ann2"));

    fake.Forget();
    // The holder's QUIT matches the wanted nick only after case folding, and it triggers the
    // attempt without waiting for the next ISON.
    fake.Send(":ann!x@h QUIT :bye\r\n");  // its holder leaves (case folded)
    ASSERT_TRUE(fake.WaitForLine("NICK Ann"));
    // The nick changes only when the server confirms it with a NICK message.
    fake.Send(":Ann2!a@h NICK :Ann\r\n");
    ASSERT_TRUE(WaitFor([&] { return ann.irc.Nick() == QStringLiteral("Ann"); }));
    EXPECT_TRUE(ann.Told(QStringLiteral("The nick Ann is free again; now using it.")))
        << ann.Told();
    fake.Forget();
    QTest::qWait(250);
    // Once the wanted nick is held, no more ISON lines are sent.
    EXPECT_FALSE(fake.got().contains("ISON")) << "nothing to ask once the nick is ours";
}

// Names compare by the CASEMAPPING the server announces: with ascii, [ and { differ.
TEST(IrcNickTest, NamesCompareByTheServersCaseMapping) {
    // Under rfc1459, the brackets [ ] fold to { }. Under ascii, only the letters A to Z fold.
    for (const QByteArray& mapping : {QByteArray("rfc1459"), QByteArray("ascii")}) {
        SCOPED_TRACE(mapping.toStdString());
        chat_test::FakeServer fake;
        IrcConnection::Settings s;
        s.port = fake.port();
        s.nick = QStringLiteral("Ann");
        Watched ann(s);
        ASSERT_TRUE(fake.WaitForLine("USER velmora 0 * :Velmora"));
        fake.Send(":fake 005 Ann CHANTYPES=# CASEMAPPING=" + mapping +
                  " :are supported by this server\r\n");
        ASSERT_TRUE(fake.Welcome("Ann", "[Kim]"));
        ASSERT_TRUE(WaitFor([&] { return ann.irc.state() == State::InChannel; }));
        // "[KIM]" differs from "[Kim]" only in letters, so it matches under both mappings.
        EXPECT_TRUE(ann.irc.IsMember(QStringLiteral("[KIM]")));
        // "{kim}" matches "[Kim]" only when the brackets fold as well.
        EXPECT_EQ(ann.irc.IsMember(QStringLiteral("{kim}")), mapping == "rfc1459");
    }
}

}  // namespace
}  // namespace irc

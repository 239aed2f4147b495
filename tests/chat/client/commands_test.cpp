// The user's commands over IRC: what each one sends to the server, what the server's answers
// show the user, and what is refused before anything is sent. A scripted server plays the
// answers; a real ngircd shows that the lines are what a stock server takes.
#include "chat/client/client_core.h"
#include "chat/client/irc_backend.h"
#include "chat/irc/irc_connection.h"
#include "common/linkproto/link_status.h"
#include "fake_irc_server.h"
#include "ngircd_server.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QSignalSpy>

#include <memory>

namespace client {
namespace {

using namespace std::chrono_literals;
using State = irc::IrcConnection::State;

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    return QTest::qWaitFor(done, ms);
}

irc::IrcConnection::Settings SettingsFor(const QString& nick, quint16 port) {
    irc::IrcConnection::Settings s;
    s.port = port;
    s.nick = nick;
    s.firstReconnectPause = 100ms;
    // Commands are not paced in these tests: many go out at once.
    s.burst = 100;
    s.sendBudget = 0;
    return s;
}

// The client's core over IRC, and every notice it gave the user.
struct Client {
    // The core is built over the backend, and `backend` is declared before `core`, so it is
    // constructed first. Notices are collected from construction on, before Start, so none is
    // missed.
    Client(const QString& nick, quint16 port) : backend(SettingsFor(nick, port)), core(backend) {
        QObject::connect(&core, &ClientCore::notice,
                         [this](const QString& text) { notices.append(text); });
    }
    // True only once the connection has joined its channel; every test waits on this before
    // typing.
    bool InChannel() { return backend.connection().state() == State::InChannel; }
    // Waits until some notice equals `text` exactly, not by prefix; tests that only know how a
    // notice starts filter `notices` instead.
    bool Noticed(const QString& text) {
        return WaitFor([&] { return notices.contains(text); });
    }
    // The transcript as text, one line per entry joined by "\r\n", as the expected strings below
    // show.
    QString Transcript() const { return QString::fromUtf8(core.TranscriptText()); }

    IrcBackend backend;
    ClientCore core;
    // Every notice in order. Tests clear it before a case so they can count that case's notices
    // alone.
    QStringList notices;
};

// Each test starts with Kim welcomed into the channel by the scripted server, with the members
// given as "@Ann Bob".
class ScriptedServerTest : public ::testing::Test {
protected:
    // Start comes first, so there is a connection for the fake to welcome. A test may only send
    // once InChannel holds.
    void SetUp() override {
        kim.backend.Start();
        ASSERT_TRUE(fake.Welcome("Kim", "@Ann Bob"));
        ASSERT_TRUE(WaitFor([&] { return kim.InChannel(); }));
    }

    // `fake` is declared before `kim`, so its port exists when `kim` is built, and `kim` is
    // destroyed first.
    chat_test::FakeServer fake;
    Client kim{QStringLiteral("Kim"), fake.port()};
};

TEST_F(ScriptedServerTest, EachCommandSendsItsLineAndTextCannotAddAnother) {
    // Each case pairs what was typed with the one line the server must get. Line breaks inside
    // text become spaces, so "/ME  deals\r\nQUIT :bye" goes out as one PRIVMSG and no QUIT. The
    // command word is matched in any case, the channel name too, and a leading "//" or "/ " sends
    // the rest as speech. The \x01 ends its string literal before ACTION because a hex escape
    // would otherwise take the A and C as more digits.
    struct Case {
        QString typed;
        QByteArray sent;
    } cases[] = {
        {"/me waves",
         "PRIVMSG #velmora :\x01"
         "ACTION waves\x01"},
        {"/ME  deals\r\nQUIT :bye",
         "PRIVMSG #velmora :\x01"
         "ACTION deals  QUIT :bye\x01"},
        {"/nick Kimberly", "NICK Kimberly"},
        {"/topic Five card draw", "TOPIC #velmora :Five card draw"},
        {"/topic a\nJOIN #other", "TOPIC #velmora :a JOIN #other"},
        {"/topic #VELMORA Five card stud", "TOPIC #velmora :Five card stud"},
        {"/whois Ann", "WHOIS Ann"},
        {"/query Bob hi there", "PRIVMSG Bob :hi there"},
        {"/msg Bob  spaced", "PRIVMSG Bob :spaced"},
        {"//etc/motd", "PRIVMSG #velmora :/etc/motd"},
        {"/ /me is what I typed", "PRIVMSG #velmora :/me is what I typed"},
    };
    for (const Case& c : cases) {
        // So that got() holds only this case's output, the fake's record is cleared first;
        // comparing it whole shows that nothing else went out.
        fake.Forget();
        EXPECT_EQ(kim.core.UserInput(c.typed).status, linkproto::kLinkSent)
            << c.typed.toStdString();
        ASSERT_TRUE(fake.WaitForLine(c.sent)) << c.typed.toStdString();
        EXPECT_EQ(fake.got(), c.sent + "\r\n") << c.typed.toStdString();
    }
    // Actions are kept as the actions of others are: the avatar's line, between asterisks.
    EXPECT_TRUE(kim.Transcript().startsWith(QStringLiteral(
        "Kim: *waves*\r\nKim: *deals  QUIT :bye*\r\nESP to Bob: hi there\r\nESP to Bob: spaced")))
        << kim.Transcript().toStdString();
}

TEST_F(ScriptedServerTest, MistakesAreRefusedWithAReasonAndNothingGoesOut) {
    // One over the limit: each x is one byte in UTF-8, so with the limit of 4000 the /me notice
    // names, this string is 4001 bytes.
    const QString tooLong(ClientCore::kMaxTextBytes + 1, u'x');
    struct Case {
        QString typed;
        QString notice;  // how the notice starts
    } cases[] = {
        {"/me", "Not sent (type /me text)."},
        {"/me   ", "Not sent (type /me text)."},
        {"/nick", "Not sent (type /nick name)."},
        {"/nick 1kim", "Not sent (bad request: \"1kim\" cannot be a nick)."},
        {"/whois", "Not sent (type /whois Name)."},
        {"/whois bad,name", "Not sent (no such avatar"},
        {"/query Bob", "Not sent (type /query Name text)."},
        {"/me " + tooLong, "Not sent (text too long: at most 4000 bytes)."},
        {"/topic " + tooLong, "Not sent (text too long"},
        {"/topic #other Stud",
         "Not sent (this client is only in #velmora; /topic text sets its topic)."},
        {"/quit " + tooLong, "Not sent (text too long"},
        {"/dance",
         "Not sent (unknown command /dance; the commands are /me /esp /msg /query "
         "/nick /topic /whois /quit /help, and text to speak)."},
    };
    // The record is cleared once for the whole table. Any line a refused case had sent would still
    // be there at the end, where got() must hold only "WHOIS Zed".
    fake.Forget();
    for (const Case& c : cases) {
        kim.notices.clear();
        // A refusal is any status but kLinkSent, and it gives exactly one notice.
        EXPECT_NE(kim.core.UserInput(c.typed).status, linkproto::kLinkSent)
            << c.typed.toStdString();
        ASSERT_EQ(kim.notices.size(), 1) << c.typed.toStdString();
        EXPECT_TRUE(kim.notices.first().startsWith(c.notice)) << kim.notices.first().toStdString();
    }
    // Said plainly, and sent nowhere: the client stays in its one locale.
    for (const QString& typed : {QStringLiteral("/join #other"), QStringLiteral("/part")}) {
        kim.notices.clear();
        // These count as handled, so the status is kLinkSent, yet nothing reaches the server, as
        // the check of got() below shows.
        EXPECT_EQ(kim.core.UserInput(typed).status, linkproto::kLinkSent);
        ASSERT_EQ(kim.notices.size(), 1);
        EXPECT_TRUE(
            kim.notices.first().startsWith(QStringLiteral("This client stays in its one locale")));
    }
    // A well-formed nick nobody has still goes out, unlike "bad,name", which is refused before
    // sending. The state check shows that no refused case cost the channel, and the empty
    // transcript that none was kept.
    EXPECT_EQ(kim.core.UserInput(QStringLiteral("/whois Zed")).status, linkproto::kLinkSent);
    ASSERT_TRUE(fake.WaitForLine("WHOIS Zed"));
    EXPECT_EQ(fake.got(), "WHOIS Zed\r\n");
    EXPECT_EQ(kim.backend.connection().state(), State::InChannel);
    EXPECT_TRUE(kim.Transcript().isEmpty());
}

TEST_F(ScriptedServerTest, TheServersAnswersAreShown) {
    QSignalSpy topics(&kim.backend, &LocaleBackend::topicChanged);
    // With no topic known, /topic alone is answered by the client at once, with no wait on the
    // server.
    kim.core.UserInput(QStringLiteral("/topic"));
    EXPECT_EQ(kim.notices.last(), QStringLiteral("The locale has no topic."));

    // The topic given on joining, and one set by another.
    fake.Send(":fake 332 Kim #velmora :Five card draw\r\n");
    ASSERT_TRUE(WaitFor([&] { return topics.size() == 1; }));
    EXPECT_EQ(kim.backend.Topic(), QStringLiteral("Five card draw"));
    kim.core.UserInput(QStringLiteral("/topic"));
    EXPECT_EQ(kim.notices.last(), QStringLiteral("The topic: Five card draw"));
    fake.Send(":Ann!a@h TOPIC #velmora :Stud \x02tonight\x02\r\n");
    // The \x02 bold codes are stripped from both the notice and the stored topic.
    EXPECT_TRUE(kim.Noticed(QStringLiteral("Ann changed the topic to: Stud tonight")));
    EXPECT_EQ(kim.backend.Topic(), QStringLiteral("Stud tonight"));
    // Another channel's topic is not ours.
    fake.Send(":Ann!a@h TOPIC #other :elsewhere\r\n:fake 332 Kim #other :elsewhere\r\n");
    // Neither line above names #velmora, so Topic() must still be "Stud tonight" below. The 482
    // refusal of Kim's own /topic leaves it unchanged too.
    kim.core.UserInput(QStringLiteral("/topic Mine now"));
    fake.Send(":fake 482 Kim #velmora :You're not channel operator\r\n");
    EXPECT_TRUE(kim.Noticed(QStringLiteral("#velmora: You're not channel operator")));
    EXPECT_EQ(kim.backend.Topic(), QStringLiteral("Stud tonight"));

    // WHOIS: each reply a line; a nick nobody has is said so.
    kim.notices.clear();
    kim.core.UserInput(QStringLiteral("/whois Ann"));
    ASSERT_TRUE(fake.WaitForLine("WHOIS Ann"));
    // Each numeric becomes one notice tagged with the nick. 317's 65 seconds show as 00:01:05, and
    // 401 and 402, about other names, lead with that name.
    fake.Send(
        ":fake 311 Kim Ann ann h.example * :Ann Smith\r\n"
        ":fake 319 Kim Ann :@#velmora\r\n"
        ":fake 312 Kim Ann fake :The scripted server\r\n"
        ":fake 330 Kim Ann annacct :is logged in as\r\n"
        ":fake 671 Kim Ann :is using a secure connection\r\n"
        ":fake 313 Kim Ann :is an IRC operator\r\n"
        ":fake 317 Kim Ann 65 :seconds idle\r\n"
        ":fake 318 Kim Ann :End of WHOIS list\r\n"
        ":fake 401 Kim Zed :No such nick or channel name\r\n"
        ":fake 402 Kim far.example :No such server\r\n");
    // The last reply's notice marks the end of the batch; then the whole list is compared, order
    // included.
    ASSERT_TRUE(kim.Noticed(QStringLiteral("far.example: No such server")));
    EXPECT_EQ(kim.notices,
              (QStringList{"[Ann] (ann@h.example): Ann Smith", "[Ann] @#velmora",
                           "[Ann] fake (The scripted server)", "[Ann] is logged in as annacct",
                           "[Ann] is using a secure connection", "[Ann] is an IRC operator",
                           "[Ann] idle 00:01:05", "[Ann] End of WHOIS",
                           "Zed: No such nick or channel name", "far.example: No such server"}));

    // Losing the channel forgets its topic.
    fake.Close();
    ASSERT_TRUE(WaitFor([&] { return kim.backend.Topic().isEmpty(); }));
}

TEST_F(ScriptedServerTest, ANewNickIsKeptOrItsRefusalShown) {
    QSignalSpy state(&kim.backend, &LocaleBackend::stateChanged);
    kim.core.UserInput(QStringLiteral("/nick Ann"));
    ASSERT_TRUE(fake.WaitForLine("NICK Ann"));
    // 433 answers the NICK just sent, so its refusal is shown to the user.
    fake.Send(":fake 433 Kim Ann :Nickname already in use\r\n");
    EXPECT_TRUE(
        kim.Noticed(QStringLiteral("Cannot change the nick to Ann: Nickname already in use")));
    fake.Send(":fake 432 Kim Ann :Erroneous nickname\r\n");  // not asked again: nothing to say
    kim.core.UserInput(QStringLiteral("/nick Kimberly"));
    ASSERT_TRUE(fake.WaitForLine("NICK Kimberly"));
    // The server's echo from Kim's old prefix is what renames. OwnName, the member list and the
    // transcript's name all follow it.
    fake.Send(":Kim!k@h NICK :Kimberly\r\n");
    EXPECT_TRUE(kim.Noticed(QStringLiteral("You are now known as Kimberly.")));
    EXPECT_EQ(kim.backend.OwnName(), QStringLiteral("Kimberly"));
    EXPECT_TRUE(kim.backend.Members().contains(QStringLiteral("Kimberly")));
    EXPECT_FALSE(state.isEmpty());  // the window's title follows
    EXPECT_EQ(
        kim.notices.count(QStringLiteral("Cannot change the nick to Ann: Erroneous nickname")), 0);
    kim.core.UserInput(QStringLiteral("/me nods"));
    EXPECT_TRUE(kim.Transcript().endsWith(QStringLiteral("Kimberly: *nods*")));

    // The chosen nick is the one asked for again after a reconnect.
    fake.Close();
    ASSERT_TRUE(WaitFor([&] { return fake.connections() == 2; }));
    ASSERT_TRUE(fake.WaitForLine("NICK Kimberly"));
}

TEST_F(ScriptedServerTest, QuitSaysTheReasonAndEndsWhenTheServerHasIt) {
    QSignalSpy requested(&kim.core, &ClientCore::quitRequested);
    QSignalSpy done(&kim.backend, &LocaleBackend::quitDone);
    // The "\r\n" before JOIN is flattened into the reason, so a single QUIT line goes out.
    // quitRequested fires at once, but quitDone only after the server closes the link; the
    // connection then stops rather than reconnecting.
    EXPECT_EQ(kim.core.UserInput(QStringLiteral("/quit off to bed\r\nJOIN #x")).status,
              linkproto::kLinkSent);
    EXPECT_EQ(requested.size(), 1);
    ASSERT_TRUE(fake.WaitForLine("QUIT :off to bed  JOIN #x"));
    fake.Close();
    ASSERT_TRUE(WaitFor([&] { return done.size() == 1; }));
    EXPECT_EQ(kim.backend.connection().state(), State::Stopped);
}

TEST(QuitTest, QuitWithoutAConnectionEndsAtOnce) {
    // The backend is never started, so there is no connection; /quit must still end, with no
    // server to answer it.
    Client kim(QStringLiteral("Kim"), 1);
    QSignalSpy done(&kim.backend, &LocaleBackend::quitDone);
    kim.core.UserInput(QStringLiteral("/quit"));
    EXPECT_TRUE(WaitFor([&] { return done.size() == 1; }, 5000));
}

// The same commands through a stock server: another avatar sees the action, the topic and the
// new nick, and WHOIS and a taken nick are answered as ngircd answers them.
TEST(NgircdCommandsTest, AStockServerTakesTheCommands) {
    chat_test::NgircdServer server;
    QString error;
    // On failure, Start leaves the reason in `error`.
    ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    Client kim(QStringLiteral("Kim"), server.port());
    kim.backend.Start();
    ASSERT_TRUE(WaitFor([&] { return kim.InChannel(); }));
    Client ann(QStringLiteral("Ann"), server.port());
    ann.backend.Start();
    // Ann being in the channel is not enough: Kim must also list her, so that both are members
    // before anything is typed.
    ASSERT_TRUE(WaitFor([&] { return ann.InChannel() && kim.backend.Members().size() == 2; }));

    // The first in the channel is its operator: Kim may set the topic.
    kim.core.UserInput(QStringLiteral("/topic Five card draw"));
    ASSERT_TRUE(WaitFor([&] { return ann.backend.Topic() == QStringLiteral("Five card draw"); }));
    EXPECT_TRUE(ann.Noticed(QStringLiteral("Kim changed the topic to: Five card draw")));

    kim.core.UserInput(QStringLiteral("/me waves"));
    ASSERT_TRUE(WaitFor([&] { return ann.Transcript().contains(QStringLiteral("Kim: *waves*")); }));

    kim.core.UserInput(QStringLiteral("/whois Ann"));
    ASSERT_TRUE(kim.Noticed(QStringLiteral("[Ann] End of WHOIS")));
    // Exactly one line starting "[Ann] (" shows that the user-and-host reply came once.
    EXPECT_TRUE(kim.notices.filter(QStringLiteral("[Ann] (")).size() == 1)
        << kim.notices.join(" | ").toStdString();
    kim.core.UserInput(QStringLiteral("/whois Nobody"));
    // ngircd names the nick in lower case.
    EXPECT_TRUE(WaitFor([&] {
        return !kim.notices.filter(QStringLiteral("nobody: No such nick"), Qt::CaseInsensitive)
                    .isEmpty();
    })) << kim.notices.join(QStringLiteral(" | ")).toStdString();

    // Ann holds that nick, so the server refuses it; only the prefix is checked, since the reason
    // text is the server's own.
    kim.core.UserInput(QStringLiteral("/nick Ann"));
    ASSERT_TRUE(WaitFor([&] {
        return !kim.notices.filter(QStringLiteral("Cannot change the nick to Ann: ")).isEmpty();
    }));
    kim.core.UserInput(QStringLiteral("/nick Kimmy"));
    ASSERT_TRUE(WaitFor([&] { return ann.backend.Members().contains(QStringLiteral("Kimmy")); }));
    EXPECT_EQ(kim.backend.OwnName(), QStringLiteral("Kimmy"));
    // Ann sees the rename as a leaving followed by an arriving, in that order.
    EXPECT_TRUE(ann.Transcript().contains(QStringLiteral("Kim has left.\r\nKimmy has arrived.")));
}

}  // namespace
}  // namespace client

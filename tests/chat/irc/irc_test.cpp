// IrcConnection against a real ngircd on a loopback port: joining, talking, pacing, nick
// clashes, server restarts, foreign encodings, leaving, a wrong password and a frozen server.
#include "chat/irc/irc_connection.h"
#include "chat/irc/irc_text.h"
#include "fake_irc_server.h"
#include "ngircd_server.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace irc {
namespace {

using namespace std::chrono_literals;
using State = IrcConnection::State;
using Said = std::pair<QString, QString>;  // nick, text

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The 20 s default is there because the real server can hold back a client's lines for a while.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    return QTest::qWaitFor(done, ms);
}

// One connection and everything it reported.
struct Avatar {
    // Every signal is connected before the test calls Start, and the connection is the context
    // object. The Avatar is only ever held by pointer, so the captured `this` stays valid.
    explicit Avatar(const IrcConnection::Settings& settings)
        : irc(std::make_unique<IrcConnection>(settings)) {
        IrcConnection* c = irc.get();
        QObject::connect(c, &IrcConnection::channelMessage, c,
                         [this](const QString& n, const QString& t) {
                             channel.push_back({n, t});
                         });
        QObject::connect(c, &IrcConnection::privateMessage, c,
                         [this](const QString& n, const QString& t) {
                             esp.push_back({n, t});
                         });
        QObject::connect(c, &IrcConnection::memberJoined, c,
                         [this](const QString& n) { joined.append(n); });
        QObject::connect(c, &IrcConnection::memberLeft, c,
                         [this](const QString& n) { left.append(n); });
        QObject::connect(c, &IrcConnection::notice, c,
                         [this](const QString& t) { notices.append(t); });
        QObject::connect(c, &IrcConnection::ownNickChanged, c,
                         [this](const QString& n) { nicks.append(n); });
        // The states are recorded in order, so tests can check that a reconnect never happened.
        QObject::connect(c, &IrcConnection::stateChanged, c, [this](State s) { states.append(s); });
    }

    bool InChannel() const { return irc->state() == State::InChannel; }
    // This matches on the start of a notice, since notices carry details after their fixed
    // opening.
    bool HasNotice(const QString& start) const {
        for (const QString& n : notices) {
            if (n.startsWith(start)) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<IrcConnection> irc;
    std::vector<Said> channel;
    std::vector<Said> esp;
    QStringList joined, left, notices, nicks;
    QList<State> states;
};

// A client that registers by hand, to send bytes IrcConnection would never send.
class RawClient {
public:
    // readyRead is connected before connecting, so no bytes are missed. The 001 welcome means
    // registered, and 366, the end of the names list, means the join finished.
    bool Register(quint16 port, const QByteArray& nick, const QByteArray& channel) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { got_ += socket_.readAll(); });
        socket_.connectToHost(QHostAddress::LocalHost, port);
        if (!socket_.waitForConnected(10000)) {
            return false;
        }
        Send("NICK " + nick + "\r\nUSER raw 0 * :Raw\r\n");
        if (!WaitForText(" 001 ")) {
            return false;
        }
        Send("JOIN " + channel + "\r\n");
        return WaitForText(" 366 ");
    }
    void Send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    // This searches everything received so far, not only the bytes that arrived after the last
    // call.
    bool WaitForText(const QByteArray& text) {
        return WaitFor([&] { return got_.contains(text); });
    }

private:
    QTcpSocket socket_;
    QByteArray got_;
};

class IrcServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server_.Start(&error)) << error.toStdString();
    }

    // Reconnect pauses from 200 ms up to 2 s let restart tests reconnect within their waits.
    IrcConnection::Settings SettingsFor(const QString& nick) const {
        IrcConnection::Settings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server_.port();
        s.nick = nick;
        s.firstReconnectPause = 200ms;
        s.maxReconnectPause = 2s;
        return s;
    }

    // A started connection, in the channel unless that takes longer than the wait.
    std::unique_ptr<Avatar> Enter(const IrcConnection::Settings& settings) {
        // EXPECT is used rather than ASSERT, so the avatar is returned even on timeout, and the
        // notices explain the failure.
        auto avatar = std::make_unique<Avatar>(settings);
        avatar->irc->Start();
        const Avatar* a = avatar.get();
        EXPECT_TRUE(WaitFor([a] { return a->InChannel(); }))
            << settings.nick.toStdString() << ": " << a->notices.join(U(" | ")).toStdString();
        return avatar;
    }
    std::unique_ptr<Avatar> Enter(const QString& nick) { return Enter(SettingsFor(nick)); }

    chat_test::NgircdServer server_;
};

TEST_F(IrcServerTest, TwoAvatarsJoinAndTalkBothWays) {
    auto ann = Enter(U("Ann"));
    // The member list includes our own nick.
    EXPECT_EQ(ann->irc->Members(), QStringList{U("Ann")});
    auto bea = Enter(U("bea"));
    ASSERT_TRUE(WaitFor([&] { return ann->joined.contains(U("bea")); }));
    EXPECT_EQ(ann->irc->Members(), (QStringList{U("Ann"), U("bea")}));
    EXPECT_EQ(bea->irc->Members(), (QStringList{U("Ann"), U("bea")}));
    // `joined` records only arrivals after our own join.
    EXPECT_TRUE(bea->joined.isEmpty()) << "members found on joining are no arrivals";
    EXPECT_TRUE(ann->irc->IsMember(U("BEA")));
    EXPECT_TRUE(bea->irc->IsMe(U("BEA")));

    // The non-breaking space, é and € have to survive the round trip unchanged.
    const QString hello = QString::fromUtf16(u"Hello\u00a0there, caf\u00e9 \u20ac5");
    // An empty target means the channel.
    ASSERT_TRUE(ann->irc->SendMessage(QString(), hello));
    ASSERT_TRUE(WaitFor([&] { return !bea->channel.empty(); }));
    EXPECT_EQ(bea->channel, (std::vector<Said>{{U("Ann"), hello}}));

    ASSERT_TRUE(bea->irc->SendMessage(QString(), U("hi Ann")));
    ASSERT_TRUE(WaitFor([&] { return !ann->channel.empty(); }));
    EXPECT_EQ(ann->channel, (std::vector<Said>{{U("bea"), U("hi Ann")}}));

    const QString psst = QString::fromUtf16(u"psst\u00a0\u00e9");
    // The target "ann" reaches Ann through case folding.
    ASSERT_TRUE(bea->irc->SendMessage(U("ann"), psst));
    ASSERT_TRUE(WaitFor([&] { return !ann->esp.empty(); }));
    EXPECT_EQ(ann->esp, (std::vector<Said>{{U("bea"), psst}}));

    ASSERT_TRUE(ann->irc->SendMessage(U("bea"), U("back at you")));
    ASSERT_TRUE(WaitFor([&] { return !bea->esp.empty(); }));
    EXPECT_EQ(bea->esp, (std::vector<Said>{{U("Ann"), U("back at you")}}));
    EXPECT_EQ(ann->channel.size(), 1u);  // no ESP shows as channel talk
}

TEST_F(IrcServerTest, LongTextArrivesWholeAndTheSenderStays) {
    auto ann = Enter(U("Ann"));
    auto bea = Enter(U("Bea"));
    QString text;
    // Words are added until the UTF-8 form reaches 600 bytes, which is more than one line can
    // hold. Each word has a two-byte ö, so a split must fall between characters.
    for (int i = 0; text.toUtf8().size() < 600; ++i) {
        text += QString::fromUtf16(u"w\u00f6rd%1 ").arg(i);
    }
    text.chop(1);  // the server drops a blank at the end of a line
    ASSERT_TRUE(ann->irc->SendMessage(QString(), text));
    ASSERT_TRUE(ann->irc->SendMessage(QString(), U("done")));
    ASSERT_TRUE(
        WaitFor([&] { return !bea->channel.empty() && bea->channel.back().second == "done"; }));
    QString joined;
    // Everything but the final "done" is joined back together, to show that the pieces rebuild the
    // text without anything lost or added.
    for (std::size_t i = 0; i + 1 < bea->channel.size(); ++i) {
        joined += bea->channel[i].second;
    }
    EXPECT_GE(bea->channel.size(), 3u);
    EXPECT_EQ(joined, text);
    EXPECT_TRUE(ann->InChannel());
    EXPECT_FALSE(ann->states.contains(State::WaitingRetry));
}

TEST_F(IrcServerTest, ThirtyQueuedLinesArriveInOrderWithoutADisconnect) {
    auto ann = Enter(U("Ann"));
    auto bea = Enter(U("Bea"));
    std::vector<Said> sent;
    for (int i = 1; i <= 30; ++i) {
        const QString line = QStringLiteral("line %1").arg(i);
        ASSERT_TRUE(ann->irc->SendMessage(QString(), line));
        sent.push_back({U("Ann"), line});
    }
    // At most a burst goes out at once; the rest waits its turn.
    EXPECT_LE(ann->irc->QueueRoom(),
              IrcConnection::Settings{}.queueLimit - 30 + IrcConnection::Settings{}.burst);
    // Thirty paced lines take longer than the default wait.
    ASSERT_TRUE(WaitFor([&] { return bea->channel.size() >= sent.size(); }, 60000));
    EXPECT_EQ(bea->channel, sent);
    EXPECT_TRUE(ann->InChannel());
    EXPECT_FALSE(ann->states.contains(State::WaitingRetry));
    // A queue back to its full room means every line has gone out.
    EXPECT_EQ(ann->irc->QueueRoom(), IrcConnection::Settings{}.queueLimit);
}

TEST_F(IrcServerTest, AnInjectedCommandArrivesAsOneBlankedLine) {
    auto ann = Enter(U("Ann"));
    auto bea = Enter(U("Bea"));
    const QString text =
        U("hi\r\nQUIT :bye\r\nPRIVMSG #velmora :forged\nJOIN #x") + QChar(0) + U("tail");
    ASSERT_TRUE(ann->irc->SendMessage(QString(), text));
    ASSERT_TRUE(ann->irc->SendMessage(QString(), U("after")));
    ASSERT_TRUE(WaitFor([&] { return bea->channel.size() >= 2; }));
    EXPECT_EQ(bea->channel, (std::vector<Said>{{U("Ann"), IrcConnection::OutgoingText(text)},
                                               {U("Ann"), U("after")}}));
    // CR, LF and NUL each become one space, which is why "\r\n" leaves two blanks.
    EXPECT_EQ(IrcConnection::OutgoingText(text),
              U("hi  QUIT :bye  PRIVMSG #velmora :forged JOIN #x tail"));
    EXPECT_TRUE(ann->InChannel());
    // Bea still sees Ann as a member, with no departure recorded, so the forged QUIT never ran.
    EXPECT_TRUE(bea->irc->IsMember(U("Ann")));
    EXPECT_TRUE(bea->left.isEmpty());
}

TEST_F(IrcServerTest, NickInUseTakesAnother) {
    auto ann = Enter(U("Ann"));
    // "ann" clashes with "Ann" under case folding.
    auto other = Enter(U("ann"));
    const QString nick = other->irc->Nick();
    EXPECT_NE(nick.toLower(), U("ann"));
    EXPECT_TRUE(IsValidNick(nick));
    EXPECT_TRUE(other->notices.contains(U("The nick ann is in use; now using %1.").arg(nick)))
        << other->notices.join(U(" | ")).toStdString();
    EXPECT_EQ(other->nicks.back(), nick);
    EXPECT_TRUE(other->irc->IsMe(nick));
    ASSERT_TRUE(WaitFor([&] { return ann->joined.contains(nick); }));
    EXPECT_EQ(other->irc->Members(), (QStringList{U("Ann"), nick}));
}

TEST_F(IrcServerTest, ServerRestartReconnectsAndRebuildsTheMembers) {
    auto ann = Enter(U("Ann"));
    auto bea = Enter(U("Bea"));
    ASSERT_TRUE(WaitFor([&] { return ann->irc->Members().size() == 2; }));
    ann->states.clear();
    QString error;
    // The connection drops when the server stops.
    server_.Stop();
    ASSERT_TRUE(WaitFor([&] { return ann->irc->state() == State::WaitingRetry; }));
    EXPECT_TRUE(ann->irc->Members().isEmpty());
    EXPECT_TRUE(ann->HasNotice(U("Connection to the server lost")))
        << ann->notices.join(U(" | ")).toStdString();
    // While the connection is down, SendMessage refuses the text instead of queueing it.
    EXPECT_FALSE(ann->irc->SendMessage(QString(), U("into the void")));
    ASSERT_TRUE(server_.Start(&error)) << error.toStdString();
    // The longer wait covers backoff pauses of up to 2 s plus the server's own start.
    ASSERT_TRUE(WaitFor([&] { return ann->InChannel() && bea->InChannel(); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return ann->irc->Members().size() == 2; }));
    EXPECT_EQ(ann->irc->Members(), (QStringList{U("Ann"), U("Bea")}));
    // The states were cleared before the stop, so the first one recorded is the retry.
    EXPECT_EQ(ann->states.front(), State::WaitingRetry);
    EXPECT_EQ(ann->states.back(), State::InChannel);
    ASSERT_TRUE(bea->irc->SendMessage(QString(), U("we are back")));
    ASSERT_TRUE(WaitFor([&] { return !ann->channel.empty(); }));
    EXPECT_EQ(ann->channel.back(), Said(U("Bea"), U("we are back")));
}

TEST_F(IrcServerTest, ForeignBytesAreDecodedAndCleaned) {
    auto ann = Enter(U("Ann"));
    RawClient raw;
    ASSERT_TRUE(raw.Register(server_.port(), "Raw", "#velmora"));
    ASSERT_TRUE(WaitFor([&] { return ann->irc->IsMember(U("Raw")); }));

    // A line that is not valid UTF-8 is read in a single-byte legacy encoding, as the é, the curly
    // quotes and the € in the expected text show. Bold and colour codes, including the "4,12"
    // colour numbers, are removed.
    raw.Send(
        "PRIVMSG #velmora :caf\xe9 \x02"
        "bold\x02 \x03"
        "4,12red\x03 \x93q\x94 \x80"
        "5\r\n");
    // Valid UTF-8 is taken as UTF-8. The tab becomes a space, and the underline and reset codes
    // are removed.
    raw.Send("PRIVMSG #velmora :\xc3\xa9t\xc3\xa9\t\x1funder\x0f\r\n");
    raw.Send(
        "PRIVMSG Ann :\x01"
        "ACTION waves\x01\r\n");
    // VERSION is answered with a NOTICE and never shown as a message.
    raw.Send("PRIVMSG Ann :\x01VERSION\x01\r\n");
    // "end" is the last line, so three channel messages mean that every line before it has been
    // handled.
    raw.Send("PRIVMSG #velmora :end\r\n");
    ASSERT_TRUE(WaitFor([&] { return ann->channel.size() >= 3; }));
    EXPECT_EQ(ann->channel, (std::vector<Said>{{U("Raw"), U("café bold red “q” €5")},
                                               {U("Raw"), U("été under")},
                                               {U("Raw"), U("end")}}));
    EXPECT_EQ(ann->esp, (std::vector<Said>{{U("Raw"), U("*waves*")}}));
    EXPECT_TRUE(raw.WaitForText("NOTICE Raw :\x01VERSION "));

    // A member's nick change is reported as a departure of the old nick and an arrival of the new
    // one.
    raw.Send("NICK Raw2\r\n");
    ASSERT_TRUE(WaitFor([&] { return ann->joined.contains(U("Raw2")); }));
    EXPECT_TRUE(ann->left.contains(U("Raw")));
    EXPECT_EQ(ann->irc->Members(), (QStringList{U("Ann"), U("Raw2")}));

    raw.Send("PART #velmora :bye\r\n");
    ASSERT_TRUE(WaitFor([&] { return ann->left.contains(U("Raw2")); }));
    EXPECT_EQ(ann->irc->Members(), QStringList{U("Ann")});
}

TEST_F(IrcServerTest, LeavingIsSeenAndAStoppedConnectionStaysAway) {
    auto ann = Enter(U("Ann"));
    auto bea = Enter(U("Bea"));
    ASSERT_TRUE(WaitFor([&] { return ann->irc->IsMember(U("Bea")); }));
    ann->joined.clear();
    // Stop leaves the channel with the given reason and is Stopped at once.
    bea->irc->Stop(U("good night"));
    EXPECT_EQ(bea->irc->state(), State::Stopped);
    ASSERT_TRUE(WaitFor([&] { return ann->left.contains(U("Bea")); }));
    EXPECT_EQ(ann->irc->Members(), QStringList{U("Ann")});
    // Several reconnect pauses later Bea is still away.
    QTest::qWait(1500);
    EXPECT_EQ(bea->irc->state(), State::Stopped);
    EXPECT_FALSE(ann->irc->IsMember(U("Bea")));
    EXPECT_TRUE(ann->joined.isEmpty());
}

TEST_F(IrcServerTest, AFrozenServerCountsAsLost) {
    IrcConnection::Settings settings = SettingsFor(U("Ann"));
    // ngircd may hold back a client's lines for a few seconds (its penalty time), so an
    // answer may take that long.
    settings.idlePing = 300ms;
    settings.pingTimeout = 3s;
    auto ann = Enter(settings);
    ann->states.clear();
    // Quiet but alive: our PINGs are answered, so the connection holds past the time a server
    // that answers nothing would be given (a PING after idlePing, then pingTimeout).
    QTest::qWait(static_cast<int>((settings.idlePing + settings.pingTimeout + 1s).count()));
    EXPECT_TRUE(ann->InChannel());
    EXPECT_TRUE(ann->states.isEmpty()) << ann->notices.join(U(" | ")).toStdString();
    server_.Pause();
    // Once the server stops answering, the unanswered PING makes the connection count as lost.
    ASSERT_TRUE(WaitFor([&] { return ann->irc->state() == State::WaitingRetry; }));
    EXPECT_TRUE(ann->HasNotice(U("Connection to the server lost")));
    server_.Resume();
    // The old session still holds "Ann" until the server notices it is gone.
    ASSERT_TRUE(WaitFor([&] { return ann->InChannel(); }))
        << ann->notices.join(U(" | ")).toStdString();
}

TEST(IrcFakeServerTest, OddLinesKicksNickChangesAndErrors) {
    chat_test::FakeServer fake;
    IrcConnection::Settings settings;
    settings.port = fake.port();
    settings.nick = U("Ann");
    settings.firstReconnectPause = 100ms;
    Avatar ann(settings);
    ann.irc->Start();
    // The @ and + prefixes are stripped from the names in the list.
    ASSERT_TRUE(fake.Welcome("Ann", "@Op +Zed"));
    ASSERT_TRUE(WaitFor([&] { return ann.InChannel(); }));
    EXPECT_EQ(ann.irc->Members(), (QStringList{U("Ann"), U("Op"), U("Zed")}));

    // A line without LF past the receive bound is dropped whole; a long line is taken whole.
    const QByteArray chunk(8192, 'x');
    fake.Send(":Zed!z@h PRIVMSG #velmora :");
    for (int i = 0; i < 16; ++i) {
        fake.Send(chunk);
        QTest::qWait(5);
    }
    const QByteArray longText(700, 'y');
    fake.Send("\r\n:Zed!z@h PRIVMSG #velmora :" + longText + "\r\n");
    fake.Send(
        ":Zed!z@h PRIVMSG #velmora :\x01"
        "ACTION grins\x01\r\n");
    ASSERT_TRUE(WaitFor([&] { return ann.channel.size() >= 2; }));
    EXPECT_EQ(ann.channel, (std::vector<Said>{{U("Zed"), QString::fromLatin1(longText)},
                                              {U("Zed"), U("*grins*")}}));

    // Kicked: the list empties, and after a pause we join again.
    fake.Send(":Op!o@h KICK #velmora Ann :out\r\n");
    // A kick empties the list. The 0.1 s rejoin wait in the notice matches firstReconnectPause.
    ASSERT_TRUE(WaitFor([&] { return ann.irc->Members().isEmpty(); }));
    EXPECT_TRUE(ann.HasNotice(U("Kicked from #velmora by Op (out); joining again in 0.1 s.")))
        << ann.notices.join(U(" | ")).toStdString();
    ASSERT_TRUE(fake.AnswerJoin("Ann", "Op"));
    ASSERT_TRUE(WaitFor([&] { return ann.irc->Members().size() == 2; }));

    // The server renames us; another member renames itself.
    fake.Send(":Ann!a@h NICK :Anna\r\n:Op!o@h NICK :Boss\r\n");
    ASSERT_TRUE(WaitFor([&] { return ann.joined.contains(U("Boss")); }));
    EXPECT_EQ(ann.nicks.back(), U("Anna"));
    EXPECT_EQ(ann.irc->Nick(), U("Anna"));
    EXPECT_EQ(ann.left, QStringList{U("Op")});
    EXPECT_EQ(ann.irc->Members(), (QStringList{U("Anna"), U("Boss")}));

    // ERROR after registration is a lost connection, not a failure.
    fake.Send("ERROR :Closing link (Killed by Boss)\r\n");
    fake.Close();
    ASSERT_TRUE(WaitFor([&] { return ann.irc->state() == State::WaitingRetry; }));
    EXPECT_TRUE(ann.HasNotice(U("Connection to the server lost (Closing link (Killed by Boss))")))
        << ann.notices.join(U(" | ")).toStdString();
    ASSERT_TRUE(WaitFor([&] { return fake.connections() == 2; }));
    ASSERT_TRUE(fake.Welcome("Ann", "Boss"));
    ASSERT_TRUE(WaitFor([&] { return ann.InChannel(); }));
    // The new connection registers with the configured nick, not the one the server gave us.
    EXPECT_EQ(ann.irc->Nick(), U("Ann"));
    EXPECT_EQ(ann.irc->Members(), (QStringList{U("Ann"), U("Boss")}));
}

// Channel talk handed over in batches reads as it does one line at a time: the same lines, the
// same text, and every other event in its place between them.
TEST(IrcFakeServerTest, TalkInBatchesKeepsEveryLineAndItsPlace) {
    // "#VELMORA" is still our channel, while "#elsewhere" produces nothing. The line separator
    // U+2028 becomes a blank, as the three spaces in the expected text show. A server NOTICE keeps
    // its plain form, and a member's channel NOTICE is shown as "-Zed-".
    const QByteArray script =
        ":Zed!z@h PRIVMSG #velmora :one\r\n"
        ":Zed!z@h PRIVMSG #VELMORA :two\r\n"
        ":Bo!b@h PRIVMSG #velmora :\x02"
        "bold\x02 caf\xe9\r\n"
        ":Zed!z@h PRIVMSG Ann :secret\r\n"
        ":Cy!c@h JOIN #velmora\r\n"
        ":Cy!c@h PRIVMSG #velmora :\x01"
        "ACTION waves\x01\r\n"
        ":Cy!c@h PRIVMSG #velmora :na\xc3\xafve \xe2\x80\xa8 end\r\n"
        ":Cy!c@h PRIVMSG Ann :\x01"
        "ACTION winks\x01\r\n"
        ":Cy!c@h PRIVMSG #elsewhere :not ours\r\n"
        ":irc.fake NOTICE Ann :server says\r\n"
        ":Zed!z@h NOTICE #velmora :heads up\r\n"
        ":Zed!z@h PRIVMSG #velmora :after the notices\r\n"
        ":Bo!b@h QUIT :bye\r\n"
        ":Zed!z@h PRIVMSG #velmora :last\r\n"
        // A control character in a nick is shown as U+FFFD, never as a blank that a reader
        // trimming the name would drop: "Zed\x07" stays another avatar than "Zed".
        ":Zed\x07!z@h PRIVMSG #velmora :said by another\r\n"
        ":Zed\x07!z@h PRIVMSG Ann :DEAL0102030405\r\n"
        ":Ex\x1f!e@h JOIN #velmora\r\n";
    const QStringList expected = {
        U("say Zed: one"),
        U("say Zed: two"),
        U("say Bo: bold café"),
        U("esp Zed: secret"),
        U("join Cy"),
        U("say Cy: *waves*"),
        U("say Cy: naïve   end"),
        U("esp Cy: *winks*"),
        U("notice server says"),
        U("notice -Zed- heads up"),
        U("say Zed: after the notices"),
        U("left Bo"),
        U("say Zed: last"),
        U("say Zed\uFFFD: said by another"),
        U("esp Zed\uFFFD: DEAL0102030405"),
        U("join Ex\uFFFD"),
    };
    for (const bool batches : {false, true}) {
        SCOPED_TRACE(batches ? "in batches" : "a line at a time");
        chat_test::FakeServer fake;
        IrcConnection::Settings settings;
        settings.port = fake.port();
        settings.nick = U("Ann");
        settings.talkInBatches = batches;
        IrcConnection irc(settings);
        QStringList log;
        // `most` holds the largest batch handed over, to show that batching really happened.
        qsizetype most = 0;
        QObject::connect(
            &irc, &IrcConnection::channelMessage,
            [&](const QString& n, const QString& t) { log.append("say " + n + ": " + t); });
        QObject::connect(&irc, &IrcConnection::channelTalk, [&](const TalkBatch& lines) {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // An action keeps its kind; a line at a time it comes between asterisks.
                const QString text = lines.Text(i);
                log.append("say " + lines.Nick(i) + ": " +
                           (lines.IsAction(i) ? "*" + text + "*" : text));
            }
            most = std::max(most, lines.size());
        });
        QObject::connect(
            &irc, &IrcConnection::privateMessage,
            [&](const QString& n, const QString& t) { log.append("esp " + n + ": " + t); });
        QObject::connect(
            &irc, &IrcConnection::privateAction,
            [&](const QString& n, const QString& t) { log.append("esp " + n + ": *" + t + "*"); });
        QObject::connect(&irc, &IrcConnection::memberJoined,
                         [&](const QString& n) { log.append("join " + n); });
        QObject::connect(&irc, &IrcConnection::memberLeft,
                         [&](const QString& n) { log.append("left " + n); });
        QObject::connect(&irc, &IrcConnection::notice,
                         [&](const QString& t) { log.append("notice " + t); });
        irc.Start();
        ASSERT_TRUE(fake.Welcome("Ann", "Zed Bo"));
        ASSERT_TRUE(WaitFor([&] { return irc.state() == State::InChannel; }));
        fake.Send(script);
        ASSERT_TRUE(WaitFor([&] { return log.size() >= expected.size(); }));
        EXPECT_EQ(log, expected);
        if (batches) {
            EXPECT_GE(most, 2) << "the lines before the private one came together";
        }
    }
}

TEST(IrcPasswordTest, AWrongPasswordFailsWithoutRetrying) {
    chat_test::NgircdServer::Options options;
    options.password = "sesame";
    chat_test::NgircdServer server(options);
    QString error;
    ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    IrcConnection::Settings settings;
    settings.port = server.port();
    settings.nick = U("Ann");
    settings.password = "not-sesame";
    settings.firstReconnectPause = 50ms;
    Avatar ann(settings);
    ann.irc->Start();
    ASSERT_TRUE(WaitFor([&] { return ann.irc->state() == State::Failed; }));
    EXPECT_FALSE(ann.irc->FailureReason().isEmpty());
    EXPECT_FALSE(ann.irc->FailureReason().contains(U("sesame")));
    for (const QString& n : ann.notices) {
        EXPECT_FALSE(n.contains(U("sesame"))) << n.toStdString();
    }
    // 1000 ms covers twenty 50 ms pauses, and a single Connecting state shows that no retry
    // happened.
    QTest::qWait(1000);  // twenty reconnect pauses
    EXPECT_EQ(ann.states.count(State::Connecting), 1);
    EXPECT_EQ(ann.irc->state(), State::Failed);

    // The same settings with the right password do join, so it was the password alone that failed.
    settings.password = "sesame";
    Avatar bea(settings);
    bea.irc->Start();
    EXPECT_TRUE(WaitFor([&] { return bea.InChannel(); }))
        << bea.notices.join(U(" | ")).toStdString();
}

// A throttle before registration passes: the connection waits at least the throttle pause, says
// what the server said and what its operator could raise, and comes in on the next try. Once in,
// the lines asked about are known read when the PONG to the PING after them comes.
TEST(IrcFakeServerTest, AThrottleIsRetriedAndAPongSaysWhatWasRead) {
    chat_test::FakeServer fake;
    IrcConnection::Settings settings;
    settings.port = fake.port();
    settings.nick = U("Ann");
    settings.firstReconnectPause = 50ms;
    settings.throttlePause = 600ms;
    Avatar ann(settings);
    std::vector<quint64> taken;
    QObject::connect(ann.irc.get(), &IrcConnection::linesTaken,
                     [&taken](quint64 lines) { taken.push_back(lines); });
    ann.irc->Start();
    ASSERT_TRUE(fake.WaitForLine("USER velmora 0 * :Velmora"));
    QElapsedTimer since;
    since.start();
    // An ERROR that throttles before registration counts as passing, not as a failure.
    fake.Send("ERROR :Your host is trying to (re)connect too fast -- throttled\r\n");
    fake.Close();
    ASSERT_TRUE(WaitFor([&] { return ann.irc->state() == State::WaitingRetry; }));
    ASSERT_FALSE(ann.notices.isEmpty());
    EXPECT_TRUE(ann.notices.last().contains(U("too fast -- throttled")))
        << ann.notices.last().toStdString();
    // The notice names the server setting, throttle_time, that the server's operator could raise.
    EXPECT_TRUE(ann.notices.last().contains(U("throttle_time")))
        << ann.notices.last().toStdString();
    ASSERT_TRUE(WaitFor([&] { return fake.connections() == 2; }));
    // 550 ms leaves 50 ms of timer slack below the 600 ms throttle pause.
    EXPECT_GE(since.elapsed(), 550) << "retried before the throttle pause";
    ASSERT_TRUE(fake.Welcome("Ann", "Zed"));
    ASSERT_TRUE(WaitFor([&] { return ann.InChannel(); }));

    ASSERT_TRUE(ann.irc->SendMessage(U("Zed"), U("deal")));
    // The mark is the count of lines queued so far, and the PING carries it as its token.
    const quint64 mark = ann.irc->AskTaken();
    EXPECT_EQ(mark, ann.irc->QueuedLines());
    const QByteArray ping = "PING :taken-" + QByteArray::number(mark);
    ASSERT_TRUE(fake.WaitForLine(ping));
    // The PING goes after the lines it asks about.
    EXPECT_LT(fake.got().indexOf("PRIVMSG Zed :deal"), fake.got().indexOf(ping));
    EXPECT_TRUE(taken.empty());
    // Only the PONG with the matching token reports those lines as read.
    fake.Send(":fake PONG fake :taken-" + QByteArray::number(mark) + "\r\n");
    ASSERT_TRUE(WaitFor([&] { return !taken.empty(); }));
    EXPECT_EQ(taken, std::vector<quint64>{mark});
}

// Tests run in parallel: a port another program took between the test server's choice and its
// start is passed over, not mistaken for the server.
TEST(NgircdServerTest, APortTakenByAnotherProgramIsPassedOver) {
    QTcpServer squatter;
    // Port 0 gets a free port, and the server is then told to use that same, now occupied, port.
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    chat_test::NgircdServer::Options options;
    options.port = squatter.serverPort();
    chat_test::NgircdServer server(options);
    QString error;
    ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    EXPECT_NE(server.port(), squatter.serverPort());
    IrcConnection::Settings settings;
    settings.port = server.port();
    settings.nick = U("Ann");
    Avatar ann(settings);
    ann.irc->Start();
    EXPECT_TRUE(WaitFor([&] { return ann.InChannel(); }))
        << ann.notices.join(U(" | ")).toStdString();
}

}  // namespace
}  // namespace irc

namespace irc {
namespace {

TEST(IrcFakeServerTest, MessagesWaitingWhenTheConnectionDropsGoOutAfterTheRejoin) {
    chat_test::FakeServer fake;
    IrcConnection::Settings settings;
    settings.port = fake.port();
    settings.nick = U("Ann");
    settings.firstReconnectPause = 100ms;
    // NICK, USER and JOIN take three of the six lines of the burst; of the five messages, the
    // first go out at once and the rest wait a whole interval, far longer than noticing the drop.
    settings.burst = 6;
    settings.lineInterval = 15s;
    Avatar ann(settings);
    ann.irc->Start();
    ASSERT_TRUE(fake.Welcome("Ann", "Zed"));
    ASSERT_TRUE(WaitFor([&] { return ann.InChannel(); }));
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(ann.irc->SendMessage(QString(), U("line %1").arg(i)));
    }
    // The lines still waiting are the queue limit minus its free room.
    const int waiting = settings.queueLimit - ann.irc->QueueRoom();
    ASSERT_GE(waiting, 1);
    ASSERT_LE(waiting, 4);
    const int sentAtOnce = 5 - waiting;
    // Waiting for the last line sent at once means the close comes after it was received.
    ASSERT_TRUE(fake.WaitForLine("PRIVMSG #velmora :line " + QByteArray::number(sentAtOnce)));
    fake.Close();
    ASSERT_TRUE(WaitFor([&] { return ann.irc->state() == State::WaitingRetry; }));
    // The notice gives the number of lines that will go out after the rejoin.
    EXPECT_TRUE(
        ann.notices.join(U(" | ")).contains(U("%1 unsent line(s) will go out when").arg(waiting)))
        << ann.notices.join(U(" | ")).toStdString();
    ASSERT_TRUE(WaitFor([&] { return fake.connections() == 2; }));
    ASSERT_TRUE(fake.Welcome("Ann", "Zed"));
    for (int i = sentAtOnce + 1; i <= 5; ++i) {
        EXPECT_TRUE(fake.WaitForLine("PRIVMSG #velmora :line " + QByteArray::number(i))) << i;
    }
    // What went out before the drop is not sent again.
    for (int i = 1; i <= sentAtOnce; ++i) {
        // The CRLF makes the match exact, so a line seen on the first connection counts only if it
        // was sent again.
        EXPECT_FALSE(
            fake.got().contains("PRIVMSG #velmora :line " + QByteArray::number(i) + "\r\n"))
            << i;
    }
}

}  // namespace
}  // namespace irc

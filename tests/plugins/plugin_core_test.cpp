// The plugins' shared core without a chat client: the transcript built from server lines, and
// the link served on a loop of the test's own.
#include "common/linkproto/frame_decoder.h"
#include "common/linkproto/link_wire.h"
#include "common/linkproto/socket_path.h"
#include "plugins/common/chat_feed.h"
#include "plugins/common/link_core.h"
#include "plugins/common/send_rules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using plugins::ChatFeed;
using plugins::LinkCore;
using plugins::SendOutcome;

QStringList Lines(const ChatFeed& feed) {
    if (feed.Text().isEmpty()) {
        return {};
    }
    return QString::fromUtf8(feed.Text()).split(QStringLiteral("\r\n"));
}

// We are Kim in #velmora; each server line gives the lines velmora-client would write for it.
TEST(ChatFeed, ServerLinesBecomeTheTranscriptsLines) {
    struct Case {
        const char* line;
        QStringList expected;
    };
    const Case cases[] = {
        {":Dealer!d@h PRIVMSG #velmora :hello all", {"Dealer: hello all"}},
        {":Dealer!d@h PRIVMSG #VELMORA :case folds", {"Dealer: case folds"}},
        {":Dealer!d@h PRIVMSG Kim :DEAL0102030405", {"ESP from Dealer: DEAL0102030405"}},
        {":Dealer!d@h PRIVMSG kim :nick folds", {"ESP from Dealer: nick folds"}},
        {"@time=2026-01-01T00:00:00Z :Dealer!d@h PRIVMSG #velmora :tagged", {"Dealer: tagged"}},
        {":Dealer!d@h PRIVMSG #velmora :\x02"
         "bold\x0f and \x03"
         "4,5red",
         {"Dealer: bold and red"}},
        {":Dealer!d@h PRIVMSG #velmora :\x01"
         "ACTION shuffles\x01",
         {"Dealer: *shuffles*"}},
        {":Dealer!d@h PRIVMSG #velmora :\x01VERSION\x01", {}},
        {":Dealer!d@h PRIVMSG #other :elsewhere", {}},
        {":Dealer!d@h PRIVMSG Someone :not to us", {}},
        {":Dealer!d@h NOTICE #velmora :a notice", {}},
        {":server.example NOTICE Kim :from the server", {}},
        {":Lee!l@h JOIN #velmora", {"Lee has arrived."}},
        {":Lee!l@h JOIN :#velmora", {}},  // already in
        {":Lee!l@h NICK :Lea", {"Lee has left.", "Lea has arrived."}},
        {":Lea!l@h PART #velmora :bye", {"Lea has left."}},
        {":Lea!l@h QUIT :gone", {}},  // not in the channel any more
        {":Dealer!d@h QUIT :gone", {"Dealer has left."}},
        {":Max!m@h JOIN #other", {}},
        {":Max!m@h JOIN #velmora", {"Max has arrived."}},
        {":Op!o@h KICK #velmora Max :out", {"Max has left."}},
        // A control character in a nick is U+FFFD, never a blank: "Dealer\x07" is not "Dealer".
        {":Dealer\x07!d@h PRIVMSG Kim :DEAL0102030405", {"ESP from Dealer\uFFFD: DEAL0102030405"}},
        {":Dealer\x07!d@h PRIVMSG #velmora :hi", {"Dealer\uFFFD: hi"}},
        {":Ex\x1f!e@h JOIN #velmora", {"Ex\uFFFD has arrived."}},
        {"not an irc line at all", {}},
        {"", {}},
    };
    ChatFeed feed;
    feed.SetOwnNick(QStringLiteral("Kim"));
    feed.SetChannel(QStringLiteral("#velmora"));
    for (const char* setup : {":Kim!k@h JOIN #velmora", ":srv 353 Kim = #velmora :Kim @Dealer",
                              ":srv 366 Kim #velmora :End of /NAMES list."}) {
        feed.TakeIncoming(setup);
    }
    ASSERT_TRUE(feed.InChannel());
    ASSERT_EQ(feed.LineCount(), 0);  // our own join is no line
    for (const Case& c : cases) {
        const qsizetype before = feed.LineCount();
        feed.TakeIncoming(QByteArray(c.line));
        EXPECT_EQ(Lines(feed).mid(before), c.expected) << c.line;
    }
}

TEST(ChatFeed, OwnLinesAndANickChangeOfOurOwn) {
    ChatFeed feed;
    feed.SetOwnNick(QStringLiteral("Kim"));
    feed.SetChannel(QStringLiteral("#velmora"));
    feed.Adopt({QStringLiteral("Kim"), QStringLiteral("Dealer")});  // loaded after the join
    feed.TakeOutgoing("PRIVMSG #velmora :hello");
    feed.TakeOutgoing("PRIVMSG Dealer :I'm in");
    feed.TakeOutgoing(
        "PRIVMSG #velmora :\x01"
        "ACTION waves\x01");
    feed.TakeOutgoing("PRIVMSG Dealer :\x01VERSION\x01");
    feed.TakeOutgoing("NOTICE Dealer :not a message");
    feed.TakeIncoming(":Kim!k@h NICK :Kimmy");  // ours: no line
    feed.TakeOutgoing("PRIVMSG #velmora :line\tbreak");
    feed.TakeIncoming(":Dealer!d@h QUIT :gone");  // known from the adopted members
    EXPECT_EQ(Lines(feed), (QStringList{"Kim: hello", "ESP to Dealer: I'm in", "Kim: *waves*",
                                        "Kimmy: line break", "Dealer has left."}));
}

TEST(ChatFeed, NoChannelChosenNoLines) {
    ChatFeed feed;
    feed.SetOwnNick(QStringLiteral("Kim"));
    feed.TakeIncoming(":Dealer!d@h PRIVMSG Kim :hello");
    feed.OwnMessage(QStringLiteral("Dealer"), QStringLiteral("hi"));
    EXPECT_TRUE(feed.Text().isEmpty());
    // Choosing a channel later keeps what was written and starts a new roster.
    feed.SetChannel(QStringLiteral("#velmora"));
    feed.OwnMessage(QStringLiteral("Dealer"), QStringLiteral("hi"));
    feed.SetChannel(QStringLiteral("#other"));
    EXPECT_EQ(Lines(feed), QStringList{"ESP to Dealer: hi"});
    EXPECT_FALSE(feed.InChannel());
}

TEST(SendRules, WhatIsRefusedBeforeTheClientSeesIt) {
    struct Case {
        QString channel;
        int mode;
        QString target;
        QString text;
        std::optional<linkproto::Status> refused;
    };
    const Case cases[] = {
        {"#velmora", 0, "", "hello", std::nullopt},
        {"#velmora", 2, " Dealer ", "I'm in", std::nullopt},
        {"", 0, "", "hello", linkproto::Status::Offline},
        {"#velmora", 2, "no body", "hi", linkproto::Status::NoSuchAvatar},
        {"#velmora", 2, "", "hi", linkproto::Status::NoSuchAvatar},
        {"#velmora", 0, "", QString(4000, 'x'), std::nullopt},
        {"#velmora", 0, "", QString(4001, 'x'), linkproto::Status::TooLong},
        {"#velmora", 0, "", QString(2000, QChar(0xe9)), std::nullopt},  // 4000 bytes
        {"#velmora", 0, "", QString(2001, QChar(0xe9)), linkproto::Status::TooLong},
        {"#velmora", 0, "", "   ", linkproto::Status::BadRequest},
    };
    for (const Case& c : cases) {
        const auto r = plugins::RefuseSend(c.channel, c.mode, c.target, c.text);
        EXPECT_EQ(r ? std::optional(r->status) : std::nullopt, c.refused)
            << c.channel.toStdString() << " " << c.target.toStdString() << " " << c.text.size();
    }
}

// A host with a poll() loop of its own and a scripted client.
class LoopHost : public plugins::LinkCoreHost {
public:
    QByteArray TranscriptText() override { return transcript; }
    QByteArray TranscriptSession() override { return session; }
    SendOutcome Send(int mode, const QString& target, const QString& text) override {
        sent << QStringLiteral("%1|%2|%3").arg(mode).arg(target, text);
        return outcome;
    }
    void Watch(int fd, bool read, bool write) override { watched[fd] = {read, write}; }
    void Unwatch(int fd) override { watched.erase(fd); }
    void Tell(const QString& message) override { told << message; }

    // Runs the core's side until nothing is ready for `ms`.
    void Pump(LinkCore& core, int ms = 50) {
        for (;;) {
            std::vector<pollfd> fds;
            for (const auto& [fd, want] : watched) {
                fds.push_back(
                    {fd, short((want.first ? POLLIN : 0) | (want.second ? POLLOUT : 0)), 0});
            }
            if (poll(fds.data(), fds.size(), ms) <= 0) {
                return;
            }
            for (const pollfd& p : fds) {
                if (p.revents != 0 && watched.count(p.fd)) {
                    core.OnReady(p.fd, p.revents & (POLLIN | POLLHUP | POLLERR),
                                 p.revents & POLLOUT);
                }
            }
        }
    }

    QByteArray transcript;
    QByteArray session;
    SendOutcome outcome;
    QStringList sent;
    QStringList told;
    std::map<int, std::pair<bool, bool>> watched;
};

class LinkCoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    int Connect() {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto address = linkproto::LinkSocketAddress(path);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
        host.Pump(core);
        return fd;
    }
    // Writes `bytes`, lets the core work, and reads one answer: status and explanation.
    std::pair<int, QString> Ask(int fd, const QByteArray& bytes, QByteArray* payload = nullptr) {
        if (send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size()) {
            return {-1, QStringLiteral("closed")};
        }
        linkproto::FrameDecoder answers(linkproto::kLinkMinAnswerBytes,
                                        linkproto::kLinkMaxAnswerBytes);
        std::vector<char> buffer(size_t(4) << 20);
        for (int round = 0; round < 5000; ++round) {
            host.Pump(core, 5);
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n == 0) {
                return {-1, QStringLiteral("closed")};
            }
            if (n < 0) {
                continue;
            }
            QByteArrayView input(buffer.data(), n);
            if (answers.Next(&input) == linkproto::FrameDecoder::Step::Frame) {
                const auto head = linkproto::DecodeLinkAnswerHead(answers.body());
                if (payload) {
                    *payload = answers.body().mid(head->payloadOffset);
                }
                return {head->status, head->explanation};
            }
        }
        return {-2, QStringLiteral("no answer")};
    }
    static QByteArray Request(linkproto::LinkOp op, const QString& title, int mode = 0,
                              const QString& target = {}, const QString& text = {}) {
        return linkproto::EncodeLinkRequest({op, title, mode, target, text, {}, 0});
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("link"));
    LoopHost host;
    LinkCore core{host};
};

TEST_F(LinkCoreTest, AnswersEachOperation) {
    ASSERT_TRUE(core.Listen(path, nullptr));
    struct stat info {};
    ASSERT_EQ(lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    host.transcript = QByteArray("Dealer: \xc2\xa0hello\r\nESP from Dealer: DEAL0102030405");
    host.outcome = {linkproto::Status::Busy,
                    QStringLiteral("busy: still connecting to the server")};
    const int fd = Connect();
    using linkproto::LinkOp;
    struct Case {
        QByteArray request;
        int status;
        QString explanation;
    };
    QByteArray unknown;
    linkproto::AppendBigEndian32(unknown, 1);
    unknown.append(char(9));
    const Case cases[] = {
        {Request(LinkOp::Register, "Rodir"), 0, "registered"},
        {Request(LinkOp::Register, ""), 1, "bad request: the program has no title"},
        {Request(LinkOp::Communicate, "Rodir", 0, "", "hi"), 6,
         "busy: still connecting to the server"},
        {Request(LinkOp::Communicate, "Rodir", 1, "", "hi"), 1,
         "bad request: mode 1 is neither 0 (say) nor 2 (ESP)"},
        {Request(LinkOp::Communicate, "Rodir", 2, "Dealer", "two\nlines"), 1,
         "bad request: the text must be one line"},
        {Request(LinkOp::Communicate, "Rodir", 2, "Deal\rer", "hi"), 1,
         "bad request: the text must be one line"},
        {unknown, 1, "bad request: unknown operation 9"},  // and the connection stays open
        {Request(LinkOp::GetAllText, "Rodir"), 0, "text follows"},
        {Request(LinkOp::Unregister, "Rodir"), 0, "unregistered"},
    };
    for (const Case& c : cases) {
        QByteArray payload;
        const auto [status, explanation] = Ask(fd, c.request, &payload);
        EXPECT_EQ(status, c.status) << c.explanation.toStdString();
        EXPECT_EQ(explanation, c.explanation);
        if (c.explanation == QLatin1String("text follows")) {
            EXPECT_EQ(payload, host.transcript);
        }
    }
    EXPECT_EQ(host.sent, QStringList{"0||hi"});  // only the well-formed one reached the client
    close(fd);
    host.Pump(core);
    EXPECT_TRUE(core.RegisteredTitles().isEmpty());
}

// GetNewText gives what came after the program's text only when it holds text of this very
// transcript that ends where a line ends; the whole text from 0 otherwise.
TEST_F(LinkCoreTest, NewTextFollowsTheProgramsTextOrTheWholeTextComes) {
    ASSERT_TRUE(core.Listen(path, nullptr));
    const QByteArray first("Dealer: \xc2\xa0hello\r\nESP from Dealer: DEAL0102030405");
    const QByteArray added("\r\nLee has arrived.\r\nLee: hi");
    host.transcript = first + added;
    const int fd = Connect();
    struct Case {
        const char* name;
        QByteArray hostSession;
        QByteArray session;
        qint64 held;
        qint64 from;  // 0: the whole text
    };
    const QByteArray own("0123456789abcdef0123456789abcdef");
    const qint64 all = host.transcript.size();
    const Case cases[] = {
        {"what came after", own, own, first.size(), first.size()},
        {"nothing new", own, own, all, all},
        {"the first read", own, "", 0, 0},
        {"another transcript", own, "fedcba9876543210fedcba9876543210", first.size(), 0},
        {"held inside a line", own, own, first.size() - 3, 0},
        {"held inside the CR LF", own, own, first.size() + 1, 0},
        {"more than there is", own, own, all + 2, 0},
        {"a host that names no transcript", "", "", first.size(), 0},
        {"a host that names none, asked with a name", "", own, first.size(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.session = c.hostSession;
        const QByteArray request = linkproto::EncodeLinkRequest(
            {linkproto::LinkOp::GetNewText, QStringLiteral("Rodir"), 0, {}, {}, c.session, c.held});
        QByteArray payload;
        const auto [status, explanation] = Ask(fd, request, &payload);
        ASSERT_EQ(status, 0) << explanation.toStdString();
        EXPECT_EQ(explanation, c.from > 0 ? "new text follows" : "text follows");
        linkproto::NewTextPrefix prefix;
        ASSERT_EQ(linkproto::DecodeNewTextPrefix(payload, payload.size(), &prefix),
                  linkproto::PrefixDecode::Ok);
        EXPECT_EQ(prefix.session, c.hostSession);
        EXPECT_EQ(prefix.from, c.from);
        EXPECT_EQ(payload.mid(prefix.bytes), host.transcript.mid(c.from));
    }
}

// Each transcript is named anew: two feeds never share a name, and a feed keeps its own.
TEST(ChatFeed, NamesItsTranscript) {
    ChatFeed a;
    ChatFeed b;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                    .match(QString::fromLatin1(a.Session()))
                    .hasMatch())
        << a.Session().toStdString();
    EXPECT_NE(a.Session(), b.Session());
    const QByteArray before = a.Session();
    a.SetChannel(QStringLiteral("#velmora"));
    a.TakeIncoming(":Dealer!d@h PRIVMSG #velmora :hello");
    EXPECT_EQ(a.Session(), before);
}

TEST_F(LinkCoreTest, ABrokenFrameClosesOnlyItsConnection) {
    ASSERT_TRUE(core.Listen(path, nullptr));
    const int good = Connect();
    ASSERT_EQ(Ask(good, Request(linkproto::LinkOp::Register, "Rodir")).first, 0);
    QByteArray tooLong;
    linkproto::AppendBigEndian32(tooLong, linkproto::kLinkMaxRequestBytes + 1);
    QByteArray empty;
    linkproto::AppendBigEndian32(empty, 0);
    QByteArray unfit;  // a title that claims more than the body holds
    linkproto::AppendBigEndian32(unfit, 5);
    unfit.append(char(1));
    linkproto::AppendBigEndian32(unfit, 100);
    for (const QByteArray& broken : {tooLong, empty, unfit}) {
        const int bad = Connect();
        EXPECT_EQ(Ask(bad, broken).first, -1);  // closed, no answer
        close(bad);
    }
    EXPECT_EQ(host.told.size(), 3);
    EXPECT_EQ(Ask(good, Request(linkproto::LinkOp::Register, "Rodir")).first, 0);
    EXPECT_EQ(core.RegisteredTitles(), QStringList{"Rodir"});
    close(good);
}

// A big transcript goes out as the reader takes it; meanwhile others are answered.
TEST_F(LinkCoreTest, ASlowReaderHoldsUpNobodyElse) {
    ASSERT_TRUE(core.Listen(path, nullptr));
    host.transcript = QByteArray(8 << 20, 'x');
    const int slow = Connect();
    const QByteArray ask = Request(linkproto::LinkOp::GetAllText, "Rodir");
    ASSERT_EQ(write(slow, ask.constData(), size_t(ask.size())), ask.size());
    host.Pump(core);
    // The core waits to write more, and reads nothing of that program meanwhile.
    ASSERT_TRUE(std::any_of(host.watched.begin(), host.watched.end(),
                            [](const auto& w) { return w.second.second && !w.second.first; }));
    const int other = Connect();
    EXPECT_EQ(Ask(other, Request(linkproto::LinkOp::Register, "Rodir")).first, 0);
    // Now the slow reader takes it all.
    QByteArray payload;
    const auto [status, explanation] = Ask(slow, QByteArray(), &payload);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(payload.size(), host.transcript.size());
    close(slow);
    close(other);
}

TEST_F(LinkCoreTest, WhatIsAlreadyAtThePath) {
    // A stale socket: removed, and the link served.
    {
        LoopHost otherHost;
        LinkCore gone(otherHost);
        ASSERT_TRUE(gone.Listen(path, nullptr));
        // Leave the file behind as a killed client would.
        const QString kept = path + QStringLiteral(".kept");
        ASSERT_EQ(link(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()),
                  0);
        gone.Close();
        ASSERT_EQ(rename(QFile::encodeName(kept).constData(), QFile::encodeName(path).constData()),
                  0);
    }
    QString error;
    ASSERT_TRUE(core.Listen(path, &error)) << error.toStdString();
    // A live one: left alone.
    LoopHost secondHost;
    LinkCore second(secondHost);
    EXPECT_FALSE(second.Listen(path, &error));
    EXPECT_EQ(error, QStringLiteral("another chat client is already serving the link at ") + path);
    const int fd = Connect();
    EXPECT_EQ(Ask(fd, Request(linkproto::LinkOp::Register, "Rodir")).first, 0);
    close(fd);
    second.Close();
    EXPECT_TRUE(QFile::exists(path));  // the second never removes the first one's socket
    // A file that is not a socket: never removed.
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(second.Listen(plain, &error));
    EXPECT_EQ(error, plain + QStringLiteral(" exists and is not a socket"));
    EXPECT_TRUE(QFile::exists(plain));
    core.Close();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(LinkCoreTest, AProgramOfAnotherUserIsClosedAtOnce) {
    core.SetAllowedUid(getuid() + 1);
    ASSERT_TRUE(core.Listen(path, nullptr));
    const int fd = Connect();
    EXPECT_EQ(Ask(fd, Request(linkproto::LinkOp::Register, "Rodir")).first, -1);
    ASSERT_EQ(host.told.size(), 1);
    EXPECT_TRUE(host.told[0].startsWith(
        QStringLiteral("refused a program of another user (uid %1, pid ").arg(getuid())))
        << host.told[0].toStdString();
    close(fd);
}

}  // namespace

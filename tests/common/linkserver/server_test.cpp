// The link's shared server on a poll() loop of the test's own, with raw sockets for programs:
// what the chat client and both plugins serve, whichever loop drives it.
#include "common/linkserver/server.h"
#include "common/linkproto/frame_decoder.h"
#include "common/linkproto/link_wire.h"
#include "common/linkproto/socket_path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using linkproto::LinkOp;
using linkserver::Notice;
using linkserver::SendOutcome;
using linkserver::Server;
using testing::ElementsAre;

// A host with a poll() loop of its own and a scripted chat client.
class LoopHost : public linkserver::Host {
public:
    // The transcript in pieces of `pieceBytes` (0: one piece), as a host that keeps it in
    // blocks hands it out.
    QList<QByteArray> TranscriptPieces() override {
        if (pieceBytes == 0) {
            return {transcript};
        }
        QList<QByteArray> pieces;
        for (qsizetype at = 0; at < transcript.size(); at += pieceBytes) {
            pieces.append(transcript.mid(at, pieceBytes));
        }
        return pieces;
    }
    QByteArray TranscriptSession() override { return session; }
    SendOutcome Send(int mode, const QString& target, const QString& text) override {
        sent << QStringLiteral("%1|%2|%3").arg(mode).arg(target, text);
        return outcome;
    }
    void Watch(int fd, bool read, bool write) override { watched[fd] = {read, write}; }
    void Unwatch(int fd) override { watched.erase(fd); }
    void Tell(Notice notice, const QString& message) override {
        (notice == Notice::Refused ? refused : closed) << message;
    }
    void Registered(const QString& title) override { events << "+" + title; }
    void Unregistered(const QString& title) override { events << "-" + title; }

    // Runs the server's side until nothing is ready for `ms`.
    void Pump(Server& server, int ms = 50) {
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
                    server.OnReady(p.fd, p.revents & (POLLIN | POLLHUP | POLLERR),
                                   p.revents & POLLOUT);
                }
            }
        }
    }

    QByteArray transcript;
    qsizetype pieceBytes = 0;
    QByteArray session;
    SendOutcome outcome;
    QStringList sent;
    QStringList refused;
    QStringList closed;
    QStringList events;
    std::map<int, std::pair<bool, bool>> watched;
};

struct Answer {
    int status = -1;
    QString explanation;
    QByteArray payload;
};

class LinkServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    int Connect() {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto address = linkproto::LinkSocketAddress(path);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
        decoders_.erase(fd);
        host.Pump(server, 5);
        return fd;
    }
    // Lets the server work for up to `ms`, then takes the answers that came on `fd`; false once
    // the connection is closed.
    bool Take(int fd, std::vector<Answer>* answers, int ms = 5) {
        host.Pump(server, ms);
        linkproto::FrameDecoder& decoder =
            decoders_
                .try_emplace(fd, linkproto::kLinkMinAnswerBytes, linkproto::kLinkMaxAnswerBytes)
                .first->second;
        for (;;) {
            const ssize_t n = recv(fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
            if (n == 0) {
                return false;
            }
            if (n < 0) {
                return true;
            }
            QByteArrayView input(buffer_.data(), n);
            while (!input.isEmpty()) {
                if (decoder.Next(&input) != linkproto::FrameDecoder::Step::Frame) {
                    continue;
                }
                const auto head = linkproto::DecodeLinkAnswerHead(decoder.body());
                if (!head) {
                    ADD_FAILURE() << "a malformed answer";
                    return false;
                }
                answers->push_back(
                    {head->status, head->explanation, decoder.body().mid(head->payloadOffset)});
            }
        }
    }
    // Reads answers from `fd` until `count` came, the connection closed or nothing more came for
    // a long while.
    std::vector<Answer> Read(int fd, size_t count) {
        std::vector<Answer> answers;
        for (int round = 0; round < 5000 && answers.size() < count; ++round) {
            if (!Take(fd, &answers)) {
                break;
            }
        }
        return answers;
    }
    // Sends all of `bytes`, taking answers while the socket is full.
    void Send(int fd, QByteArrayView bytes, std::vector<Answer>* answers) {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = send(fd, bytes.data() + done, size_t(bytes.size() - done),
                                   MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                done += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                Take(fd, answers, 0);
            } else {
                ADD_FAILURE() << "cannot send: " << std::strerror(errno);
                return;
            }
        }
    }
    // Writes `bytes` and reads one answer; status -1 when the connection closed instead.
    Answer Ask(int fd, const QByteArray& bytes) {
        if (send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size()) {
            return {};
        }
        std::vector<Answer> answers = Read(fd, 1);
        return answers.empty() ? Answer{} : answers.front();
    }
    static QByteArray Request(LinkOp op, const QString& title, int mode = 0,
                              const QString& target = {}, const QString& text = {}) {
        return linkproto::EncodeLinkRequest({op, title, mode, target, text, {}, 0});
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("link"));
    LoopHost host;
    Server server{host};

private:
    std::map<int, linkproto::FrameDecoder> decoders_;
    std::vector<char> buffer_ = std::vector<char>(size_t(4) << 20);
};

TEST_F(LinkServerTest, AnswersEachOperation) {
    ASSERT_TRUE(server.Listen(path, nullptr));
    host.transcript = QByteArray("Dealer: \xc2\xa0hello\r\nESP from Dealer: DEAL0102030405");
    host.outcome = {linkproto::Status::Busy, QStringLiteral("still connecting to the server")};
    const int fd = Connect();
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
        {Request(LinkOp::Register, "Rodir"), 0, "registered"},  // again: harmless
        {Request(LinkOp::Register, ""), 1, "bad request: the program has no title"},
        {Request(LinkOp::Communicate, "Rodir", 0, "", "hi"), 6,
         "busy: still connecting to the server"},
        {Request(LinkOp::Communicate, "Rodir", 1, "", "hi"), 1,
         "bad request: mode 1 is neither 0 (say) nor 2 (ESP)"},
        {Request(LinkOp::Communicate, "Rodir", -1, "", "hi"), 1,
         "bad request: mode -1 is neither 0 (say) nor 2 (ESP)"},
        // A line break would let a program put a command of its own to the chat server.
        {Request(LinkOp::Communicate, "Rodir", 2, "Dealer", "two\nlines"), 1,
         "bad request: the text must be one line"},
        {Request(LinkOp::Communicate, "Rodir", 2, "Deal\rer", "hi"), 1,
         "bad request: the text must be one line"},
        {Request(LinkOp::Communicate, "Rodir", 0, "", QString::fromLatin1("nul\0here", 8)), 1,
         "bad request: the text must be one line"},
        {unknown, 1, "bad request: unknown operation 9"},  // and the connection stays open
        {Request(LinkOp::GetAllText, "Rodir"), 0, "text follows"},
        {Request(LinkOp::Unregister, "Rodir"), 0, "unregistered"},
    };
    for (const Case& c : cases) {
        const Answer answer = Ask(fd, c.request);
        EXPECT_EQ(answer.status, c.status) << c.explanation.toStdString();
        EXPECT_EQ(answer.explanation, c.explanation);
        EXPECT_EQ(answer.payload,
                  c.explanation == QLatin1String("text follows") ? host.transcript : QByteArray());
    }
    EXPECT_EQ(host.sent, QStringList{"0||hi"});  // only the well-formed one reached the client
    EXPECT_THAT(host.events, ElementsAre("+Rodir", "-Rodir"));
    close(fd);
    host.Pump(server);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(LinkServerTest, AClosedConnectionUnregistersItsTitles) {
    ASSERT_TRUE(server.Listen(path, nullptr));
    const int fd = Connect();
    for (const char* title : {"Rodir", "Helper"}) {
        ASSERT_EQ(Ask(fd, Request(LinkOp::Register, title)).status, 0);
    }
    EXPECT_EQ(server.registeredTitles(), (QStringList{"Rodir", "Helper"}));
    close(fd);
    host.Pump(server);
    EXPECT_THAT(host.events, ElementsAre("+Rodir", "+Helper", "-Rodir", "-Helper"));
    EXPECT_TRUE(server.registeredTitles().isEmpty());
    EXPECT_TRUE(host.closed.isEmpty());  // a program that goes away is no fault
}

// GetNewText gives what came after the program's text only when it holds text of this very
// transcript that ends where a line ends; the whole text from 0 otherwise. The transcript's
// pieces may split anywhere, the CR LF included.
TEST_F(LinkServerTest, NewTextFollowsTheProgramsTextOrTheWholeTextComes) {
    ASSERT_TRUE(server.Listen(path, nullptr));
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
    for (const qsizetype pieceBytes : {0, 1, 7, int(first.size()) + 1}) {
        host.pieceBytes = pieceBytes;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << pieceBytes);
            host.session = c.hostSession;
            const QByteArray request = linkproto::EncodeLinkRequest(
                {LinkOp::GetNewText, QStringLiteral("Rodir"), 0, {}, {}, c.session, c.held});
            const Answer answer = Ask(fd, request);
            ASSERT_EQ(answer.status, 0) << answer.explanation.toStdString();
            EXPECT_EQ(answer.explanation, c.from > 0 ? "new text follows" : "text follows");
            linkproto::NewTextPrefix prefix;
            ASSERT_EQ(
                linkproto::DecodeNewTextPrefix(answer.payload, answer.payload.size(), &prefix),
                linkproto::PrefixDecode::Ok);
            EXPECT_EQ(prefix.session, c.hostSession);
            EXPECT_EQ(prefix.from, c.from);
            EXPECT_EQ(answer.payload.mid(prefix.bytes), host.transcript.mid(c.from));
        }
    }
}

TEST_F(LinkServerTest, ABrokenFrameClosesOnlyItsConnection) {
    ASSERT_TRUE(server.Listen(path, nullptr));
    const int good = Connect();
    ASSERT_EQ(Ask(good, Request(LinkOp::Register, "Rodir")).status, 0);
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
        EXPECT_EQ(Ask(bad, broken).status, -1);  // closed, no answer
        close(bad);
    }
    EXPECT_EQ(host.closed.size(), 3);
    EXPECT_EQ(Ask(good, Request(LinkOp::Register, "Rodir")).status, 0);
    EXPECT_EQ(server.registeredTitles(), QStringList{"Rodir"});
    close(good);
}

// A big transcript goes out as the reader takes it; meanwhile others are answered.
TEST_F(LinkServerTest, ASlowReaderHoldsUpNobodyElse) {
    ASSERT_TRUE(server.Listen(path, nullptr));
    host.transcript = QByteArray(8 << 20, 'x');
    const int slow = Connect();
    const QByteArray ask = Request(LinkOp::GetAllText, "Rodir");
    ASSERT_EQ(write(slow, ask.constData(), size_t(ask.size())), ask.size());
    host.Pump(server);
    // The server waits to write more, and reads nothing of that program meanwhile.
    ASSERT_TRUE(std::any_of(host.watched.begin(), host.watched.end(),
                            [](const auto& w) { return w.second.second && !w.second.first; }));
    const int other = Connect();
    EXPECT_EQ(Ask(other, Request(LinkOp::Register, "Rodir")).status, 0);
    // Now the slow reader takes it all.
    const std::vector<Answer> answers = Read(slow, 1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 0);
    EXPECT_EQ(answers[0].payload.size(), host.transcript.size());
    close(slow);
    close(other);
}

// A program may send its next requests before it reads an answer, a big one included: however
// its bytes arrive, each request is answered once, in order, and a request cut off by the close
// gets nothing.
TEST_F(LinkServerTest, RequestsSentAheadAreAnsweredOnceEachInOrder) {
    ASSERT_TRUE(server.Listen(path, nullptr));
    host.transcript = QByteArray(4 << 20, 'x');  // more than the socket holds
    {
        // Read ahead behind a big answer, with nothing more coming: answered once it has gone.
        const int fd = Connect();
        std::vector<Answer> answers;
        Send(fd,
             Request(LinkOp::Register, "Rodir") + Request(LinkOp::GetAllText, "Rodir") +
                 Request(LinkOp::Communicate, "Rodir", 0, {}, "after"),
             &answers);
        answers = Read(fd, 3);
        ASSERT_EQ(answers.size(), 3u);
        EXPECT_EQ(answers[2].explanation, "sent");
        EXPECT_EQ(host.sent, QStringList{"0||after"});
        close(fd);
    }
    QByteArray requests = Request(LinkOp::Register, "Rodir") + Request(LinkOp::GetAllText, "Rodir");
    QStringList expected{"registered", "text follows"};
    QStringList said;
    // More than the server reads at a time, so that requests also wait in the socket.
    for (int i = 0; requests.size() < (40 << 10); ++i) {
        const QString text = QStringLiteral("move %1").arg(i);
        requests += Request(LinkOp::Communicate, "Rodir", i % 3 == 2 ? 7 : 0, {}, text);
        if (i % 3 == 2) {
            expected << "bad request: mode 7 is neither 0 (say) nor 2 (ESP)";
        } else {
            expected << "sent";
            said << "0||" + text;
        }
    }
    requests += Request(LinkOp::Unregister, "Rodir");
    expected << "unregistered";
    for (const qsizetype step : {requests.size(), qsizetype(1), qsizetype(5), qsizetype(4099)}) {
        SCOPED_TRACE(step);
        host.sent.clear();
        const int fd = Connect();
        std::vector<Answer> answers;
        for (qsizetype at = 0; at < requests.size(); at += step) {
            Send(fd, QByteArrayView(requests).sliced(at, std::min(step, requests.size() - at)),
                 &answers);
            host.Pump(server, 0);
        }
        // Half a request, then the close.
        Send(fd, Request(LinkOp::Register, "Late").first(5), &answers);
        shutdown(fd, SHUT_WR);
        // Until the server closes: one answer more, if any came, is among them.
        for (int round = 0; round < 5000 && Take(fd, &answers); ++round) {
        }
        QStringList explanations;
        for (const Answer& a : answers) {
            explanations << a.explanation;
        }
        EXPECT_EQ(explanations, expected);
        ASSERT_GE(answers.size(), 2u);
        EXPECT_EQ(answers[1].payload.size(), host.transcript.size());
        EXPECT_EQ(host.sent, said);
        close(fd);
        host.Pump(server);
        EXPECT_EQ(server.connectionCount(), 0);
    }
    EXPECT_TRUE(host.closed.isEmpty());
}

// The bounds that keep a buggy program from exhausting the user's memory.
TEST_F(LinkServerTest, ConnectionsAndTitlesAreBounded) {
    ASSERT_TRUE(server.Listen(path, nullptr));
    std::vector<int> fds;
    for (int i = 0; i < linkserver::kMaxConnections; ++i) {
        fds.push_back(Connect());
    }
    ASSERT_EQ(server.connectionCount(), linkserver::kMaxConnections);
    // One more is told why before it asks anything, and closed; the user is told once.
    const int extra = Connect();
    const std::vector<Answer> refusal = Read(extra, 2);  // until it closes
    ASSERT_EQ(refusal.size(), 1u);
    EXPECT_EQ(refusal[0].status, linkproto::kLinkBusy);
    EXPECT_EQ(refusal[0].explanation.toStdString(),
              "busy: too many programs are connected to the chat client (at most 64)");
    close(extra);
    close(Connect());
    ASSERT_EQ(host.refused.size(), 1);
    // A program that closes makes room.
    close(fds.back());
    fds.pop_back();
    host.Pump(server);
    fds.push_back(Connect());
    EXPECT_EQ(Ask(fds.back(), Request(LinkOp::Register, "Late")).status, 0);

    // Titles per connection, and their length: "status explanation" for each Register.
    auto registerTitle = [&](const QString& title) {
        const Answer answer = Ask(fds.front(), Request(LinkOp::Register, title));
        return QString::number(answer.status) + u' ' + answer.explanation;
    };
    EXPECT_EQ(registerTitle(QString(257, u't')),
              "1 bad request: a title may have at most 256 characters");
    EXPECT_EQ(registerTitle(QString(256, u't')), "0 registered");
    for (int i = 2; i <= linkserver::kMaxTitlesPerConnection; ++i) {
        EXPECT_EQ(registerTitle(QStringLiteral("T%1").arg(i)), "0 registered") << i;
    }
    EXPECT_EQ(registerTitle("T17"), "1 bad request: a program may register at most 16 titles");
    EXPECT_EQ(registerTitle("T2"), "0 registered");       // one it has: harmless
    EXPECT_EQ(server.registeredTitles().size(), 1 + 16);  // "Late", and the first's 16
    for (int fd : fds) {
        close(fd);
    }
}

TEST_F(LinkServerTest, WhatIsAlreadyAtThePath) {
    // A stale socket: removed, and the link served.
    {
        LoopHost otherHost;
        Server gone(otherHost);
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
    ASSERT_TRUE(server.Listen(path, &error)) << error.toStdString();
    // A live one: left alone.
    LoopHost secondHost;
    Server second(secondHost);
    EXPECT_FALSE(second.Listen(path, &error));
    EXPECT_EQ(error, QStringLiteral("another chat client is already serving the link at ") + path);
    const int fd = Connect();
    EXPECT_EQ(Ask(fd, Request(LinkOp::Register, "Rodir")).status, 0);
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
    // Nothing else was left beside them.
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"link", "plain"}));
    server.Close();
    EXPECT_FALSE(QFile::exists(path));
}

// The socket file is the user's only, also at a path too long to be bound beside a folder of
// its own first.
TEST_F(LinkServerTest, TheSocketFileIsTheUsersOnly) {
    const QString longFolder = dir.filePath(QString(100 - dir.path().size() - 6, QLatin1Char('d')));
    ASSERT_TRUE(QDir().mkdir(longFolder));
    for (const QString& at : {path, longFolder + QStringLiteral("/link")}) {
        SCOPED_TRACE(at.size());
        QString error;
        ASSERT_TRUE(server.Listen(at, &error)) << error.toStdString();
        struct stat info {};
        ASSERT_EQ(lstat(QFile::encodeName(at).constData(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        path = at;
        const int fd = Connect();
        EXPECT_EQ(Ask(fd, Request(LinkOp::Register, "Rodir")).status, 0);
        close(fd);
        server.Close();
        EXPECT_FALSE(QFile::exists(at));
    }
    EXPECT_FALSE(server.Listen(QString(), nullptr));
    QString error;
    EXPECT_FALSE(server.Listen(dir.filePath(QString(120, QLatin1Char('x'))), &error));
    EXPECT_THAT(error.toStdString(), testing::HasSubstr("is too long"));
}

TEST_F(LinkServerTest, AProgramOfAnotherUserIsClosedAtOnce) {
    server.SetAllowedUid(getuid() + 1);
    ASSERT_TRUE(server.Listen(path, nullptr));
    const int fd = Connect();
    EXPECT_EQ(Ask(fd, Request(LinkOp::Register, "Rodir")).status, -1);
    ASSERT_EQ(host.refused.size(), 1);
    EXPECT_TRUE(host.refused[0].startsWith(
        QStringLiteral("refused a program of another user (uid %1, pid ").arg(getuid())))
        << host.refused[0].toStdString();
    EXPECT_TRUE(host.sent.isEmpty());
    EXPECT_EQ(server.connectionCount(), 0);
    close(fd);
}

}  // namespace

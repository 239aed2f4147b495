// The chat link end to end: SocketLink on the test's thread against a LinkServer on a thread of
// its own (SocketLink blocks), or against raw sockets that misbehave on purpose.
// One file for one component's whole flow, so its cases share one fixture.
#include "chat/client/link_server.h"
#include "common/linkproto/link_status.h"
#include "common/linkproto/link_wire.h"
#include "common/linkproto/socket_path.h"
#include "player/chatlink/link_session.h"
#include "player/chatlink/socket_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using chatlink::SocketLink;
using testing::ElementsAre;
using testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// Every registration in these tests uses this title, and the server's signals repeat it back in
// the recorded events.
const QString kTitle = QStringLiteral("Rodir Edozaz");

// The banner holds a no-break space (U+00A0), which must arrive as it is.
QByteArray ScriptedTranscript() {
    // The lines are CRLF-separated, with no break after the last one. The no-break space and the
    // suit symbols are several bytes in UTF-8 each, so a wrong decode would show up.
    return QStringLiteral(
               "*** Welcome to Velmora,\u00a0the locale of cards ***\r\n"
               "Mirela Vast: deal me in\r\n"
               "Dealer Orin: Hand 12 begins \u2660\u2665\r\n"
               "Kestrel: raise 20")
        .toUtf8();
}

// Each entry records one Send call the host received. The defaulted == lets ElementsAre compare
// these records whole.
struct Sent {
    int mode;
    QString target;
    QString text;
    bool operator==(const Sent&) const = default;
};

// Serves a scripted transcript, records sends and answers them with a scripted result.
class FakeHost : public client::LinkHost {
public:
    // The server calls this on its own thread while the test thread sets and reads the same
    // members, so every member is read or written under mutex_.
    QByteArray TranscriptText() const override {
        std::lock_guard lock(mutex_);
        return transcript_;
    }
    // The send is recorded before the result is returned. Until SetResult is called, the
    // default-constructed result is returned, and the tests expect it to read as "0 sent".
    client::SendResult Send(int mode, const QString& target, const QString& text) override {
        std::lock_guard lock(mutex_);
        sends_.push_back({mode, target, text});
        return result_;
    }
    void SetTranscript(QByteArray text) {
        std::lock_guard lock(mutex_);
        transcript_ = std::move(text);
    }
    void SetResult(client::SendResult result) {
        std::lock_guard lock(mutex_);
        result_ = std::move(result);
    }
    // It returns a copy, so the caller reads the list after the lock is released.
    std::vector<Sent> Sends() const {
        std::lock_guard lock(mutex_);
        return sends_;
    }

private:
    // The mutex is mutable so the const getters can lock it.
    mutable std::mutex mutex_;
    QByteArray transcript_ = ScriptedTranscript();
    client::SendResult result_;
    std::vector<Sent> sends_;
};

// How long a test waits for another thread (the server's, a raw peer's) to do its part. Only a
// fault uses it up; a loaded machine takes a fraction of it.
constexpr auto kPatience = 20s;

// Polls `done` until it holds; for what the server does after it answered.
bool Eventually(const std::function<bool()>& done) {
    // It checks every 5 ms until kPatience runs out, then checks once more after the deadline, so
    // a condition that came true during the last sleep still counts.
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// A LinkServer living on a thread with its own event loop; records its signals as text.
class ServerThread {
public:
    // anchor_ is moved to the thread before it starts, so work queued on anchor_ runs there. The
    // server is created inside Run and so belongs to that thread.
    explicit ServerThread(FakeHost& host) {
        anchor_.moveToThread(&thread_);
        thread_.start();
        Run([this, &host] {
            server_ = new client::LinkServer(host);
            // These connections have no context object, so the lambdas run on the thread that
            // emits the signal, the server's; Record locks because the test thread reads events_
            // at the same time.
            QObject::connect(
                server_, &client::LinkServer::programRegistered,
                [this](const QString& t) { Record(QStringLiteral("registered ") + t); });
            QObject::connect(
                server_, &client::LinkServer::programUnregistered,
                [this](const QString& t) { Record(QStringLiteral("unregistered ") + t); });
            QObject::connect(server_, &client::LinkServer::refused, [this](const QString& why) {
                Record(QStringLiteral("refused ") + why);
            });
        });
    }
    // The server is deleted on its own thread while that thread's event loop still runs. Only then
    // is the loop told to quit and waited for.
    ~ServerThread() {
        Run([this] { delete server_; });
        thread_.quit();
        thread_.wait();
    }

    bool Listen(const QString& path, QString* error = nullptr) {
        bool ok = false;
        // BlockingQueuedConnection makes Run wait until `work` has finished, so `ok` and `error`,
        // captured by reference, are still alive while it runs, and `ok` is already set on return.
        Run([&] { ok = server_->Listen(path, error); });
        return ok;
    }
    void Run(const std::function<void()>& work) {
        // Run must not be called from thread_ itself: a blocking queued call to the calling
        // thread's own object never returns.
        QMetaObject::invokeMethod(&anchor_, work, Qt::BlockingQueuedConnection);
    }
    int Connections() {
        int n = 0;
        Run([&] { n = server_->connectionCount(); });
        return n;
    }
    QStringList Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The reference may only be used inside Run, on the server's thread, as the tests do with
    // SetAllowedUid.
    client::LinkServer& server() { return *server_; }

private:
    void Record(const QString& event) {
        std::lock_guard lock(mutex_);
        events_.append(event);
    }

    QThread thread_;
    QObject anchor_;
    client::LinkServer* server_ = nullptr;
    mutable std::mutex mutex_;
    QStringList events_;
};

// Collects qWarning output from any thread while alive.
class WarningCapture {
public:
    // Only one capture is active at a time, held in the static current(). Messages from any thread
    // go through Handle. Messages that are not warnings are dropped rather than passed on to
    // previous_.
    WarningCapture() {
        std::lock_guard lock(mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&Handle);
    }
    ~WarningCapture() {
        qInstallMessageHandler(previous_);
        std::lock_guard lock(mutex());
        current() = nullptr;
    }
    QStringList Messages() const {
        std::lock_guard lock(mutex());
        return messages_;
    }

private:
    // These are function-local statics, so each one is set up on first use, before any handler can
    // call it.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static WarningCapture*& current() {
        static WarningCapture* c = nullptr;
        return c;
    }
    // The lock both guards messages_ and stops the destructor from clearing current() halfway
    // through an append.
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex());
        if (current() && type == QtWarningMsg) {
            current()->messages_.append(message);
        }
    }

    QtMessageHandler previous_ = nullptr;
    QStringList messages_;
};

sockaddr_un Address(const QString& path) {
    return linkproto::LinkSocketAddress(path).value();
}

// It returns -1 when the connect fails, for callers to test with ASSERT_GE.
int ConnectRaw(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may write fewer bytes than asked, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE. On any error it stops without a word, and the tests notice
// the outcome some other way.
void SendAll(int fd, QByteArrayView bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.data() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        done += n;
    }
}

// Reads until the peer closes; true when it closed.
bool PeerCloses(int fd) {
    // It polls in 50 ms steps until kPatience runs out. Any data that arrives is read and thrown
    // away; a recv result of 0 (an orderly close) or an error counts as closed.
    const auto end = Clock::now() + kPatience;
    char buffer[4096];
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return true;
            }
        }
    }
    return false;
}

// Reads one answer frame; nullopt when the connection closes first or the head is malformed.
std::optional<linkproto::LinkAnswerHead> ReadAnswer(int fd) {
    // The receive time-out of kPatience (20 s) makes the MSG_WAITALL reads below return short
    // rather than wait forever when no answer comes.
    const timeval patience{std::chrono::seconds(kPatience).count(), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char head[4];
    // A frame is a 4-byte big-endian length followed by a body of that length; ReadBigEndian32
    // reads the length from the head.
    if (::recv(fd, head, 4, MSG_WAITALL) != 4) {
        return std::nullopt;
    }
    QByteArray body(linkproto::ReadBigEndian32(head), Qt::Uninitialized);
    if (::recv(fd, body.data(), size_t(body.size()), MSG_WAITALL) != body.size()) {
        return std::nullopt;
    }
    return linkproto::DecodeLinkAnswerHead(body);
}

// A socket file whose listener is gone, as a crashed client leaves it.
void MakeStaleSocket(const QString& path) {
    // bind creates the socket file. Closing the listener leaves the file behind with nothing
    // listening, so a connect to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = Address(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));
}

// A chat client that misbehaves: it accepts one program, reads its request, then does what
// `behave` does with the connection, and closes it.
class RawServer {
public:
    // The socket is bound in the constructor, so the path exists before the link under test
    // connects; ok_ turns false when bind or listen fails. The thread accepts one connection and
    // reads one request frame, ignoring its body. It then hands the descriptor to `behave` and
    // closes it.
    RawServer(const QString& path, std::function<void(int fd)> behave) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(path);
        ok_ = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(listener_, 4) == 0;
        thread_ = std::thread([this, behave = std::move(behave)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            char head[4];
            if (::recv(fd, head, 4, MSG_WAITALL) == 4) {
                QByteArray body(linkproto::ReadBigEndian32(head), Qt::Uninitialized);
                ::recv(fd, body.data(), size_t(body.size()), MSG_WAITALL);
                behave(fd);
            }
            ::close(fd);
        });
    }
    // shutdown wakes an accept that is still waiting because no program ever connected, so the
    // join does not hang. The descriptor is closed only after the join.
    ~RawServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    bool ok() const { return ok_; }

private:
    int listener_ = -1;
    bool ok_ = false;
    std::thread thread_;
};

// Waits until the program closes the connection.
void UntilProgramCloses(int fd) {
    // The result is ignored: after kPatience it returns either way.
    PeerCloses(fd);
}

// What a link's callbacks were given.
struct Received {
    // The callbacks capture `this`, so a Received must outlive every link it was handed to.
    QStringList statuses;
    QStringList texts;

    chatlink::LinkCallbacks Callbacks() {
        chatlink::LinkCallbacks callbacks;
        callbacks.onLinkStatus = [this](const QString& s) { statuses.append(s); };
        callbacks.onAllText = [this](const QString& t) { texts.append(t); };
        return callbacks;
    }
};

// Each test gets a temporary folder of its own, so the socket paths of different tests never meet.
class LinkTest : public testing::Test {
protected:
    QString SocketPath() const { return dir_.path() + QStringLiteral("/link"); }

    QTemporaryDir dir_;
    FakeHost host_;
};

TEST_F(LinkTest, SixOperationsEndToEnd) {
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    SocketLink link(SocketPath());
    Received got;

    EXPECT_EQ(link.InitLink(kTitle, got.Callbacks()), linkproto::kLinkSent);
    EXPECT_EQ(link.LinkRegister(kTitle), linkproto::kLinkSent);
    // LinkRegister waits for the answer, and the server emits the signal while serving the
    // request, so the event is already recorded when the call returns.
    EXPECT_THAT(server.Events(), ElementsAre(QStringLiteral("registered ") + kTitle));

    EXPECT_EQ(link.LinkGetAllText(kTitle), linkproto::kLinkSent);
    ASSERT_EQ(got.texts.size(), 1);
    EXPECT_EQ(got.texts[0], QString::fromUtf8(ScriptedTranscript()));
    EXPECT_TRUE(got.texts[0].contains(QChar(0x00a0)));

    EXPECT_EQ(
        link.LinkCommunicate(kTitle, linkproto::kModeSpeak, QString(), QStringLiteral("I open")),
        linkproto::kLinkSent);
    EXPECT_EQ(link.LinkCommunicate(kTitle, linkproto::kModeEsp, QStringLiteral("Dealer Orin"),
                                   QStringLiteral("discard 2 4")),
              linkproto::kLinkSent);
    // Each Communicate reports one status: the numeric code, then a word for it.
    EXPECT_THAT(got.statuses, ElementsAre(QStringLiteral("0 sent"), QStringLiteral("0 sent")));
    // Speak and ESP reach the host as modes 0 and 2. The target is empty for Speak.
    EXPECT_THAT(host_.Sends(),
                ElementsAre(Sent{0, QString(), QStringLiteral("I open")},
                            Sent{2, QStringLiteral("Dealer Orin"), QStringLiteral("discard 2 4")}));

    EXPECT_EQ(link.LinkUnregister(kTitle), linkproto::kLinkSent);
    EXPECT_THAT(server.Events(), ElementsAre(QStringLiteral("registered ") + kTitle,
                                             QStringLiteral("unregistered ") + kTitle));
    EXPECT_EQ(link.KillLink(), linkproto::kLinkSent);
    // KillLink drops the link at once; the server sees the close later, hence the Eventually.
    EXPECT_FALSE(link.connected());
    EXPECT_TRUE(Eventually([&] { return server.Connections() == 0; }));
}

TEST_F(LinkTest, SessionSendsThroughTheLink) {
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    SocketLink link(SocketPath());
    QStringList texts;
    QStringList failures;
    // The session's three callbacks take the text, the failure reason, and a duration in
    // milliseconds; the last does nothing here.
    chatlink::LinkSession session(
        link, kTitle,
        {[&](const QString& t) { texts.append(t); },
         [&](const QString& why) { failures.append(why); }, [](std::chrono::milliseconds) {}});

    session.Start();
    session.GetAllText();
    EXPECT_TRUE(session.SendEsp(QStringLiteral("Dealer Orin"), QStringLiteral("hold")));
    // From here on the host answers offline. SendSpeak returns false and the failure callback gets
    // the text without its code, while LastStatusText keeps the code, 5.
    host_.SetResult({linkproto::kLinkOffline, QStringLiteral("not in the locale")});
    EXPECT_FALSE(session.SendSpeak(QStringLiteral("fold")));
    // Stop is what produces the "unregistered" event checked below.
    session.Stop();

    EXPECT_THAT(texts, ElementsAre(QString::fromUtf8(ScriptedTranscript())));
    EXPECT_THAT(failures, ElementsAre(QStringLiteral("offline: not in the locale")));
    EXPECT_EQ(session.LastStatusText(), QStringLiteral("5 offline: not in the locale"));
    EXPECT_THAT(server.Events(), ElementsAre(QStringLiteral("registered ") + kTitle,
                                             QStringLiteral("unregistered ") + kTitle));
}

// The status text reads "<code> <word>: <detail>". When the detail is empty, as with code 0, only
// "<code> <word>" remains.
TEST_F(LinkTest, HostStatusesPassThroughWithTheirDetail) {
    struct Case {
        client::SendResult result;
        QString status;
    };
    const Case cases[] = {
        {{0, QString()}, QStringLiteral("0 sent")},
        {{6, QStringLiteral("still connecting to the server")},
         QStringLiteral("6 busy: still connecting to the server")},
        {{2, QStringLiteral("no avatar is named \"Zed\"")},
         QStringLiteral("2 no such avatar: no avatar is named \"Zed\"")},
        {{3, QStringLiteral("over 400 bytes")}, QStringLiteral("3 too long: over 400 bytes")},
        {{1, QStringLiteral("empty text")}, QStringLiteral("1 bad request: empty text")},
    };
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    SocketLink link(SocketPath());
    Received got;
    link.InitLink(kTitle, got.Callbacks());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        host_.SetResult(c.result);
        got.statuses.clear();
        // The code returned is the host's own status, passed through unchanged.
        EXPECT_EQ(
            link.LinkCommunicate(kTitle, linkproto::kModeSpeak, QString(), QStringLiteral("hi")),
            c.result.status);
        EXPECT_THAT(got.statuses, ElementsAre(c.status));
    }
    EXPECT_EQ(host_.Sends().size(), std::size(cases));
}

TEST_F(LinkTest, BadSendsAreRefusedWithoutReachingTheHost) {
    struct Case {
        int mode;
        QString target;
        QString text;
    };
    // Only modes 0 and 2 are allowed, so 1, 3 and -1 are refused; the last two cases hide a line
    // break in the text and in the target.
    const Case cases[] = {
        {1, QString(), QStringLiteral("hello")},
        {3, QStringLiteral("Dealer Orin"), QStringLiteral("hello")},
        {-1, QString(), QStringLiteral("hello")},
        // A line break would let a program put a command of its own to the IRC server.
        {0, QString(), QStringLiteral("hello\r\nQUIT :bye")},
        {2, QStringLiteral("Orin\nPRIVMSG"), QStringLiteral("hello")},
    };
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    SocketLink link(SocketPath());
    Received got;
    link.InitLink(kTitle, got.Callbacks());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        got.statuses.clear();
        // The server refuses these before calling the host, which host_.Sends() staying empty
        // confirms.
        EXPECT_EQ(link.LinkCommunicate(kTitle, c.mode, c.target, c.text),
                  linkproto::kLinkBadRequest);
        ASSERT_EQ(got.statuses.size(), 1);
        EXPECT_TRUE(got.statuses[0].startsWith(QStringLiteral("1 bad request: ")))
            << got.statuses[0].toStdString();
    }
    EXPECT_TRUE(host_.Sends().empty());
    // The connection stays usable.
    EXPECT_EQ(link.LinkCommunicate(kTitle, 0, QString(), QStringLiteral("ok")),
              linkproto::kLinkSent);
}

TEST_F(LinkTest, DeliversAHundredMegabyteTranscriptWhole) {
    QByteArray transcript;
    // Reserving 101 MiB covers the loop's last append past 100 MiB, so the array is not
    // reallocated while it grows.
    transcript.reserve(101 << 20);
    transcript += ScriptedTranscript();
    // The loop runs until the transcript reaches 100 MiB. Each piece carries the no-break space
    // and suit symbols as raw UTF-8 bytes.
    for (int i = 0; transcript.size() < (100 << 20); ++i) {
        transcript += QByteArrayLiteral("\r\nDealer Orin: Hand ") + QByteArray::number(i) +
                      QByteArrayLiteral(
                          " \xc2\xa0 Mirela Vast shows \xe2\x99\xa0"
                          "A \xe2\x99\xa5K");
    }
    host_.SetTranscript(transcript);
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    // The second argument is the link's time-out, raised to 10 s here for the large transfer.
    SocketLink link(SocketPath(), 10s);
    Received got;
    link.InitLink(kTitle, got.Callbacks());

    ASSERT_EQ(link.LinkGetAllText(kTitle), linkproto::kLinkSent);
    ASSERT_EQ(got.texts.size(), 1);
    // EXPECT_TRUE prints no 100 MiB value if the bytes differ.
    EXPECT_TRUE(got.texts[0].toUtf8() == transcript);
    // The server keeps serving after the big answer.
    got.texts.clear();
    host_.SetTranscript(ScriptedTranscript());
    ASSERT_EQ(link.LinkGetAllText(kTitle), linkproto::kLinkSent);
    EXPECT_THAT(got.texts, ElementsAre(QString::fromUtf8(ScriptedTranscript())));
}

TEST_F(LinkTest, AProgramSlowToReadABigTranscriptHoldsUpNoOther) {
    // 100 MiB is far more than a socket buffer holds, so the answer to the program that never
    // reads cannot be fully written.
    host_.SetTranscript(QByteArray(100 << 20, 'x'));
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    // This program asks for the transcript and reads none of it.
    const int slow = ConnectRaw(SocketPath());
    ASSERT_GE(slow, 0);
    linkproto::LinkRequest request;
    request.op = linkproto::LinkOp::GetAllText;
    request.title = QStringLiteral("Slow");
    // The request is sent raw and its answer is never read.
    SendAll(slow, linkproto::EncodeLinkRequest(request));

    SocketLink link(SocketPath(), 10s);
    // These calls complete only because the server keeps serving while the write to `slow` is
    // stuck.
    EXPECT_EQ(link.LinkRegister(kTitle), linkproto::kLinkSent);
    EXPECT_EQ(link.LinkCommunicate(kTitle, 0, QString(), QStringLiteral("still here")),
              linkproto::kLinkSent);
    EXPECT_EQ(host_.Sends().size(), 1u);
    ::close(slow);
    // After `slow` closes, only the link's connection remains.
    EXPECT_TRUE(Eventually([&] { return server.Connections() == 1; }));
}

TEST_F(LinkTest, TextsOfChangingSizesArriveExactly) {
    // The callback keeps nothing, so the link decodes each text into the room of the one before.
    const QByteArray big = QByteArray(3 << 20, 'x') + "\r\n" + ScriptedTranscript();
    // The sizes go from over 3 MiB down to small, to empty, to two bytes, then up to 1 MiB, so
    // each decode reuses room of a different size.
    const QByteArray texts[] = {big, ScriptedTranscript(), QByteArray(), "\xc2\xa0",
                                big.left(1 << 20)};
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    SocketLink link(SocketPath());
    QByteArray delivered;
    int calls = 0;
    chatlink::LinkCallbacks callbacks;
    callbacks.onAllText = [&](const QString& text) {
        delivered = text.toUtf8();
        ++calls;
    };
    link.InitLink(kTitle, callbacks);
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.size());
        host_.SetTranscript(text);
        // The sentinel shows up if the callback is not called for this text.
        delivered = "not called";
        ASSERT_EQ(link.LinkGetAllText(kTitle), linkproto::kLinkSent);
        EXPECT_TRUE(delivered == text);
    }
    // There is one callback per text, the empty one included.
    EXPECT_EQ(calls, int(std::size(texts)));
}

TEST_F(LinkTest, WithoutAClientEveryOperationFailsAtOnce) {
    const QString regular = dir_.path() + QStringLiteral("/not-a-socket");
    QFile file(regular);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString stale = dir_.path() + QStringLiteral("/stale");
    MakeStaleSocket(stale);
    // The four paths are nothing at all, a stale socket, a regular file, and the empty path.
    const QString paths[] = {SocketPath(), stale, regular, QString()};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const auto start = Clock::now();
        SocketLink link(path, 30s);
        Received got;
        EXPECT_EQ(link.InitLink(kTitle, got.Callbacks()), linkproto::kLinkNotConnected);
        EXPECT_EQ(link.LinkRegister(kTitle), linkproto::kLinkNotConnected);
        EXPECT_EQ(link.LinkGetAllText(kTitle), linkproto::kLinkNotConnected);
        EXPECT_EQ(link.LinkCommunicate(kTitle, 0, QString(), QStringLiteral("hi")),
                  linkproto::kLinkNotConnected);
        EXPECT_EQ(link.LinkUnregister(kTitle), linkproto::kLinkNotConnected);
        // KillLink reports sent even on a link that never connected.
        EXPECT_EQ(link.KillLink(), linkproto::kLinkSent);
        // There is a single status for all five failed operations.
        EXPECT_THAT(got.statuses,
                    ElementsAre(QStringLiteral("7 not connected: no chat client is running")));
        EXPECT_TRUE(got.texts.isEmpty());
        EXPECT_LT(Clock::now() - start, 15s);  // at once, not after the 30 s time-out
    }
}

TEST_F(LinkTest, AClientThatFailsMidAnswerGivesAnErrorWithinTheTimeOut) {
    struct Case {
        const char* name;
        std::function<void(int fd)> behave;
        int status;
        QString statusText;
    };
    // The head announces 1000 bytes of text, but only 300 follow.
    const QByteArray half =
        linkproto::EncodeLinkAnswerHead(0, QStringLiteral("text follows"), 1000) +
        QByteArray(300, 'x');
    const Case cases[] = {
        {"dies after part of the answer", [&](int fd) { SendAll(fd, half); }, 7,
         QStringLiteral("7 not connected: the chat client went away")},
        {"dies without answering", [](int) {}, 7,
         QStringLiteral("7 not connected: the chat client went away")},
        {"never answers", UntilProgramCloses, 8,
         QStringLiteral("8 no answer: the chat client did not answer within 0.3 s")},
        {"stops in the middle of the answer",
         [&](int fd) {
             // The 300 bytes arrive, then nothing more while the connection stays open, so the 300
             // ms time-out ends the wait with code 8.
             SendAll(fd, half);
             UntilProgramCloses(fd);
         },
         8, QStringLiteral("8 no answer: the chat client did not answer within 0.3 s")},
        {"claims a 4 GB answer",
         [](int fd) {
             // The length claims 4294967295 bytes, over the link's limit of 1073741824, so the
             // link gives up without reading on.
             SendAll(fd, QByteArray("\xff\xff\xff\xff", 4) + QByteArray(64, 'x'));
             UntilProgramCloses(fd);
         },
         8,
         QStringLiteral(
             "8 no answer: the chat client's answer claims 4294967295 bytes, over the limit of "
             "1073741824")},
        {"answers with a malformed head",
         [](int fd) {
             SendAll(fd, QByteArray("\0\0\0\x06\0\0\0\0\0\x09", 10));
             UntilProgramCloses(fd);
         },
         8, QStringLiteral("8 no answer: the chat client's answer was malformed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case binds a new socket file, named by the case's index, since the previous one's
        // file stays in the folder.
        const QString path = dir_.path() + QStringLiteral("/raw-") + QString::number(&c - cases);
        RawServer raw(path, c.behave);
        ASSERT_TRUE(raw.ok());
        // The time-out is 300 ms and the transfer limit 60 s, so only the time-out can end the
        // wait inside the 30 s bound.
        SocketLink link(path, 300ms);
        link.SetTransferLimit(60s);
        Received got;
        link.InitLink(kTitle, got.Callbacks());
        const auto start = Clock::now();
        EXPECT_EQ(link.LinkCommunicate(kTitle, 0, QString(), QStringLiteral("hi")), c.status);
        // Within the time-out, not after the transfer limit of a whole answer.
        EXPECT_LT(Clock::now() - start, 30s);
        EXPECT_THAT(got.statuses, ElementsAre(c.statusText));
        // Each failure leaves the link disconnected.
        EXPECT_FALSE(link.connected());
    }
}

// A client that keeps its answer coming a byte at a time, each well within the time-out: the
// whole answer still has to arrive within the transfer limit.
TEST_F(LinkTest, AnAnswerTricklingInEndsAtTheTransferLimit) {
    const QString path = dir_.path() + QStringLiteral("/trickle");
    RawServer raw(path, [](int fd) {
        // An answer of a megabyte, a byte every 20 ms: hours, if nobody stopped it. This end
        // gives up after 40 s, so that a link without the limit fails the test in time.
        SendAll(fd, linkproto::EncodeLinkAnswerHead(0, QStringLiteral("text follows"), 1 << 20));
        // The raw side gives up after 40 s, which keeps the test bounded; a send that fails ends
        // it sooner.
        const auto end = Clock::now() + 40s;
        while (Clock::now() < end) {
            if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) {
                return;  // the program gave up and closed
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    ASSERT_TRUE(raw.ok());
    // A byte every 20 ms stays well inside the 1.5 s time-out, so only the 3 s transfer limit can
    // stop the read; the time taken is checked to be at least that.
    SocketLink link(path, 1500ms);
    link.SetTransferLimit(3s);
    Received got;
    link.InitLink(kTitle, got.Callbacks());
    const auto start = Clock::now();
    EXPECT_EQ(link.LinkGetAllText(kTitle), linkproto::kLinkNoAnswer);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 3s);
    EXPECT_LT(took, 30s);
    EXPECT_EQ(link.lastStatus().toStdString(), "8 no answer: the answer took over 3 s");
    EXPECT_TRUE(got.texts.isEmpty());
    EXPECT_FALSE(link.connected());
}

TEST_F(LinkTest, BadFramesCloseOnlyTheirOwnConnection) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray truncatedField("\0\0\0\x06\x03\0\0\0\x50\x41", 10);  // a title claims 80 bytes
    const Case cases[] = {
        {"claims 4 GB", QByteArray("\xff\xff\xff\xff", 4) + QByteArray(1000, 'x')},
        {"one byte over the request limit", QByteArray("\0\x01\0\x01", 4) + QByteArray(1000, 'x')},
        {"not the link's protocol", QByteArrayLiteral("GET / HTTP/1.1\r\nHost: x\r\n\r\n")},
        {"an empty frame", QByteArray("\0\0\0\0", 4)},
        {"a field past the end of its frame", truncatedField},
    };
    // The capture is installed before the server starts, so warnings logged on the server's thread
    // are caught; one warning is expected per bad frame.
    WarningCapture warnings;
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    SocketLink link(SocketPath());
    Received got;
    ASSERT_EQ(link.InitLink(kTitle, got.Callbacks()), linkproto::kLinkSent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ConnectRaw(SocketPath());
        ASSERT_GE(fd, 0);
        SendAll(fd, c.bytes);
        // The server closes the connection that sent the bad frame.
        EXPECT_TRUE(PeerCloses(fd));
        ::close(fd);
        // The program connected before is served still, and so is a new one.
        EXPECT_EQ(link.LinkGetAllText(kTitle), linkproto::kLinkSent);
        // A new link per case shows that new connections are still accepted after a bad frame.
        SocketLink fresh(SocketPath());
        EXPECT_EQ(fresh.LinkRegister(QStringLiteral("Other")), linkproto::kLinkSent);
    }
    EXPECT_EQ(got.texts.size(), std::size(cases));
    EXPECT_EQ(warnings.Messages().size(), std::size(cases));
}

TEST_F(LinkTest, UnknownOperationIsAnsweredAsABadRequest) {
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    const int fd = ConnectRaw(SocketPath());
    ASSERT_GE(fd, 0);
    // This frame is built by hand; the explanation expected below names the operation it carries.
    SendAll(fd, QByteArray("\0\0\0\x05\x63\0\0\0\0", 9));
    char head[4];
    ASSERT_EQ(::recv(fd, head, 4, MSG_WAITALL), 4);
    QByteArray body(linkproto::ReadBigEndian32(head), Qt::Uninitialized);
    ASSERT_EQ(::recv(fd, body.data(), size_t(body.size()), MSG_WAITALL), body.size());
    ::close(fd);
    const auto answer = linkproto::DecodeLinkAnswerHead(body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, linkproto::kLinkBadRequest);
    EXPECT_EQ(answer->explanation, QStringLiteral("bad request: unknown operation 99"));
}

// A program may send its next requests before it reads an answer: however its bytes arrive,
// each request is answered once, in order, and a request cut off by the close gets nothing.
TEST_F(LinkTest, RequestsSentAheadAreAnsweredInOrder) {
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    // Every request carries a mode and text, even when its operation does not use them.
    auto request = [](linkproto::LinkOp op, int mode = 0) {
        linkproto::LinkRequest r;
        r.op = op;
        r.title = kTitle;
        r.mode = mode;
        r.text = QStringLiteral("hi");
        return linkproto::EncodeLinkRequest(r);
    };
    // The Communicate request carries mode 7, which is refused, so none of the three requests
    // reaches the host.
    const QByteArray requests = request(linkproto::LinkOp::Register) +
                                request(linkproto::LinkOp::Communicate, 7) +
                                request(linkproto::LinkOp::Unregister);
    // The steps are everything in one write, a byte at a time, and five bytes at a time, so frame
    // boundaries fall inside writes as well as between them.
    for (const qsizetype step : {requests.size(), qsizetype(1), qsizetype(5)}) {
        SCOPED_TRACE(step);
        const int fd = ConnectRaw(SocketPath());
        ASSERT_GE(fd, 0);
        for (qsizetype at = 0; at < requests.size(); at += step) {
            // The slice length is capped at the bytes remaining, so the last slice ends at the end
            // of the buffer.
            SendAll(fd, QByteArrayView(requests).sliced(at, std::min(step, requests.size() - at)));
        }
        std::vector<QString> answers;
        for (int i = 0; i < 3; ++i) {
            const auto answer = ReadAnswer(fd);
            ASSERT_TRUE(answer);
            answers.push_back(answer->explanation);
        }
        // Half a request, then the close.
        SendAll(fd, request(linkproto::LinkOp::Register).first(5));
        ::shutdown(fd, SHUT_WR);
        EXPECT_TRUE(PeerCloses(fd));
        ::close(fd);
        EXPECT_THAT(answers, ElementsAre(QStringLiteral("registered"),
                                         QStringLiteral("bad request: mode 7 is neither 0 (say) "
                                                        "nor 2 (ESP)"),
                                         QStringLiteral("unregistered")));
    }
    EXPECT_TRUE(host_.Sends().empty());
}

TEST_F(LinkTest, RefusesAProgramOfAnotherUser) {
    WarningCapture warnings;
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    // The server is set to allow another user's id, so this process is turned away. The call runs
    // on the server's thread through Run.
    server.Run([&] { server.server().SetAllowedUid(getuid() + 1000); });
    SocketLink link(SocketPath(), 1s);
    Received got;
    link.InitLink(kTitle, got.Callbacks());

    // The refused connection shows up as not connected.
    EXPECT_EQ(link.LinkCommunicate(kTitle, 0, QString(), QStringLiteral("hi")),
              linkproto::kLinkNotConnected);
    EXPECT_TRUE(host_.Sends().empty());
    // The warning must name the peer's uid and pid, which are this process's own.
    const QString who = QStringLiteral("uid %1, pid %2").arg(getuid()).arg(getpid());
    ASSERT_TRUE(Eventually([&] { return !warnings.Messages().isEmpty(); }));
    EXPECT_THAT(warnings.Messages()[0].toStdString(), HasSubstr(who.toStdString()));
    EXPECT_THAT(server.Events().join(u'|').toStdString(), HasSubstr("refused"));
    EXPECT_EQ(server.Connections(), 0);

    // Once the id is allowed, the same link connects again and is served.
    server.Run([&] { server.server().SetAllowedUid(getuid()); });
    EXPECT_EQ(link.LinkCommunicate(kTitle, 0, QString(), QStringLiteral("hi")),
              linkproto::kLinkSent);
}

TEST_F(LinkTest, ListenReplacesAStaleSocketButNotALiveClient) {
    MakeStaleSocket(SocketPath());
    ServerThread first(host_);
    QString error;
    ASSERT_TRUE(first.Listen(SocketPath(), &error)) << error.toStdString();
    // The socket file gives neither group nor others read or write access.
    EXPECT_EQ(QFileInfo(SocketPath()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    ServerThread second(host_);
    // The path answers a live connect, so the second server must not take it over.
    EXPECT_FALSE(second.Listen(SocketPath(), &error));
    EXPECT_THAT(error.toStdString(), HasSubstr("already serving the link"));
    SocketLink link(SocketPath());
    EXPECT_EQ(link.LinkRegister(kTitle), linkproto::kLinkSent);
    EXPECT_THAT(first.Events(), ElementsAre(QStringLiteral("registered ") + kTitle));
    EXPECT_TRUE(second.Events().isEmpty());

    // Nor a file that is no socket.
    const QString notes = dir_.path() + QStringLiteral("/notes");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    // A regular file is left in place, and the check below confirms its contents are untouched.
    EXPECT_FALSE(second.Listen(notes, &error));
    EXPECT_THAT(error.toStdString(), HasSubstr("not a socket"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep"));
}

TEST_F(LinkTest, FindsAClientStartedLaterOrRestarted) {
    SocketLink link(SocketPath());
    Received got;
    // Nothing is listening yet, so every call fails as not connected.
    EXPECT_EQ(link.InitLink(kTitle, got.Callbacks()), linkproto::kLinkNotConnected);
    EXPECT_EQ(link.LinkRegister(kTitle), linkproto::kLinkNotConnected);
    // Each run starts a new server at the same path and destroys it at the end of the iteration,
    // so the link has to reconnect to a server it has not met.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ServerThread server(host_);
        ASSERT_TRUE(server.Listen(SocketPath()));
        got.texts.clear();
        EXPECT_EQ(link.LinkGetAllText(kTitle), linkproto::kLinkSent);
        EXPECT_EQ(got.texts.size(), 1);
        // The title registered before this client ran is registered with it.
        EXPECT_THAT(server.Events(), ElementsAre(QStringLiteral("registered ") + kTitle));
    }
    EXPECT_EQ(link.LinkGetAllText(kTitle), linkproto::kLinkNotConnected);
}

TEST_F(LinkTest, ServesManyProgramsAtOnce) {
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    constexpr int kPrograms = 4;
    constexpr int kRounds = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> programs;
    for (int p = 0; p < kPrograms; ++p) {
        // Each thread has its own SocketLink and text; only `failures` is shared, and it is
        // atomic.
        programs.emplace_back([&, p] {
            const QString title = QStringLiteral("Program %1").arg(p);
            SocketLink link(SocketPath());
            QString text;
            chatlink::LinkCallbacks callbacks;
            callbacks.onAllText = [&](const QString& t) { text = t; };
            link.InitLink(title, callbacks);
            // A bool adds as 0 or 1, so `failures` counts failed checks.
            failures += link.LinkRegister(title) != 0;
            for (int r = 0; r < kRounds; ++r) {
                text.clear();
                failures += link.LinkGetAllText(title) != 0;
                failures += text != QString::fromUtf8(ScriptedTranscript());
                failures += link.LinkCommunicate(title, 0, QString(), title) != 0;
            }
        });
    }
    for (std::thread& t : programs) {
        t.join();
    }
    EXPECT_EQ(failures, 0);
    // 4 programs × 25 rounds = 100 sends.
    EXPECT_EQ(host_.Sends().size(), size_t(kPrograms * kRounds));
    // Every program's connection closed with it, and took its title along.
    EXPECT_TRUE(Eventually([&] { return server.Events().size() == 2 * kPrograms; }));
}

// The answer a raw connection gets to `request`; nullopt when it is closed instead.
std::optional<linkproto::LinkAnswerHead> AnswerTo(int fd, const linkproto::LinkRequest& request) {
    SendAll(fd, linkproto::EncodeLinkRequest(request));
    return ReadAnswer(fd);
}

TEST_F(LinkTest, ConnectionsAndTitlesAreBounded) {
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    linkproto::LinkRequest reg;
    reg.op = linkproto::LinkOp::Register;
    std::vector<int> fds;
    // Each connection registers a title, and an answer proves the server took it in; the loop
    // fills every slot.
    for (int i = 0; i < client::LinkServer::kMaxConnections; ++i) {
        fds.push_back(ConnectRaw(SocketPath()));
        ASSERT_GE(fds.back(), 0);
        reg.title = QStringLiteral("Program %1").arg(i);
        const auto answer = AnswerTo(fds.back(), reg);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, linkproto::kLinkSent);
    }
    // One more is told why, and closed. It asks too, so that a server that took it in answers
    // at once rather than leaving the test to wait out its patience.
    const int extra = ConnectRaw(SocketPath());
    ASSERT_GE(extra, 0);
    reg.title = QStringLiteral("One too many");
    const auto refusal = AnswerTo(extra, reg);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->explanation.toStdString(),
              "busy: too many programs are connected to the chat client (at most 64)");
    // With ASSERT, a status other than busy ends the test here.
    ASSERT_EQ(refusal->status, linkproto::kLinkBusy);  // else it stays open: no use waiting
    EXPECT_TRUE(PeerCloses(extra));
    ::close(extra);
    EXPECT_EQ(server.Connections(), client::LinkServer::kMaxConnections);
    // A program that closes makes room.
    ::close(fds.back());
    fds.pop_back();
    // Closing is seen by the server later, so the count is polled.
    ASSERT_TRUE(Eventually([&] { return server.Connections() < 64; }));
    fds.push_back(ConnectRaw(SocketPath()));
    reg.title = QStringLiteral("Late");
    const auto late = AnswerTo(fds.back(), reg);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, linkproto::kLinkSent);

    // Titles per connection, and their length.
    const struct {
        // Each row registers a title on the first connection. "Program 0" plus the 256-character
        // title plus T2 to T15 (14) make 16 titles, so T16 is the 17th and is refused. The
        // 257-character title was never registered, and registering T2 again adds nothing.
        QString title;
        int status;
        QString explanation;
    } titles[] = {
        {QString(256, u't'), linkproto::kLinkSent, "registered"},
        {QString(257, u't'), linkproto::kLinkBadRequest,
         "bad request: a title may have at most 256 characters"},
        {"T2", 0, "registered"},
        {"T3", 0, "registered"},
        {"T4", 0, "registered"},
        {"T5", 0, "registered"},
        {"T6", 0, "registered"},
        {"T7", 0, "registered"},
        {"T8", 0, "registered"},
        {"T9", 0, "registered"},
        {"T10", 0, "registered"},
        {"T11", 0, "registered"},
        {"T12", 0, "registered"},
        {"T13", 0, "registered"},
        {"T14", 0, "registered"},
        {"T15", 0, "registered"},
        {"T16", linkproto::kLinkBadRequest,
         "bad request: a program may register at most 16 titles"},
        {"T2", 0, "registered"},  // one it has: harmless
    };
    // The first connection already holds "Program 0".
    for (const auto& t : titles) {
        SCOPED_TRACE(QStringLiteral("%1 (%2 characters)")
                         .arg(t.title.left(20))
                         .arg(t.title.size())
                         .toStdString());
        reg.title = t.title;
        const auto answer = AnswerTo(fds.front(), reg);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, t.status);
        EXPECT_EQ(answer->explanation.toStdString(), t.explanation.toStdString());
    }
    for (int fd : fds) {
        ::close(fd);
    }
}

TEST_F(LinkTest, AnAnswerReadsTheSameHoweverItsBytesArrive) {
    // A line that is not UTF-8 is read as Windows-1252, also when its bytes come apart.
    const struct {
        const char* name;
        std::vector<QByteArray> pieces;  // sent with a pause between them
        QString text;
    } cases[] = {
        {"a bad byte, then the rest of its line later",
         {"Ki\xdc", "m: hi\r\nLee: \xc3\xa9"},
         QString::fromUtf8("Ki\u00dcm: hi\r\nLee: \u00e9")},
        {"a character split between two pieces",
         {"Lee: \xe2\x82", "\xac"},
         QString::fromUtf8("Lee: \u20ac")},
        {"a sequence cut off at the end",
         {"Kim: 5 \xe2\x82"},
         QString::fromUtf8("Kim: 5 \u00e2\u201a")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The head must announce the total of all the pieces.
        qsizetype size = 0;
        for (const QByteArray& piece : c.pieces) {
            size += piece.size();
        }
        const QString path = dir_.path() + QStringLiteral("/pieces-") + QString::number(&c - cases);
        // Each piece is followed by a 150 ms pause. The link's 2 s time-out outlasts the pauses,
        // so the pieces reach the decoder separately.
        RawServer raw(path, [&](int fd) {
            SendAll(fd, linkproto::EncodeLinkAnswerHead(0, QStringLiteral("text follows"), size));
            for (const QByteArray& piece : c.pieces) {
                SendAll(fd, piece);
                std::this_thread::sleep_for(150ms);
            }
        });
        ASSERT_TRUE(raw.ok());
        SocketLink link(path, 2s);
        Received got;
        link.InitLink(kTitle, got.Callbacks());
        EXPECT_EQ(link.LinkGetAllText(kTitle), linkproto::kLinkSent);
        EXPECT_THAT(got.texts, ElementsAre(c.text));
    }
}

TEST(LinkWireTest, EveryShortenedRequestIsMalformed) {
    linkproto::LinkRequest request;
    request.op = linkproto::LinkOp::Communicate;
    request.title = kTitle;
    request.mode = linkproto::kModeEsp;
    request.target = QStringLiteral("Dealer\u00a0Orin");
    request.text = QStringLiteral("discard 1 5");
    const QByteArray frame = linkproto::EncodeLinkRequest(request);
    // The first 4 bytes of the frame hold the length of the body after them.
    ASSERT_EQ(linkproto::ReadBigEndian32(frame.constData()), quint32(frame.size() - 4));
    const QByteArrayView body = QByteArrayView(frame).sliced(4);

    linkproto::LinkRequest decoded;
    quint8 op = 0;
    ASSERT_EQ(linkproto::DecodeLinkRequest(body, &decoded, &op), linkproto::LinkDecode::Ok);
    EXPECT_EQ(decoded.title, request.title);
    EXPECT_EQ(decoded.mode, request.mode);
    EXPECT_EQ(decoded.target, request.target);
    EXPECT_EQ(decoded.text, request.text);
    // Every prefix shorter than the whole body, the empty one included, must decode as malformed.
    for (qsizetype n = 0; n < body.size(); ++n) {
        EXPECT_EQ(linkproto::DecodeLinkRequest(body.first(n), &decoded, &op),
                  linkproto::LinkDecode::Malformed)
            << n;
    }
    // A single extra byte after the body is malformed too.
    EXPECT_EQ(linkproto::DecodeLinkRequest(frame.mid(4) + 'x', &decoded, &op),
              linkproto::LinkDecode::Malformed);
}

// Sets environment variables for one scope.
class ScopedEnvironment {
public:
    // The previous value and whether it was set are saved before the change; a null value unsets
    // the variable.
    void Set(const char* name, const QByteArray& value) {
        saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    // Restoring in reverse order means a name set twice ends up at the value it had first.
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet) {
                qputenv(it->name, it->value);
            } else {
                qunsetenv(it->name);
            }
        }
    }

private:
    struct Saved {
        // Only the pointer is kept, so the name must outlive the object; string literals do.
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> saved_;
};

TEST(LinkPathTest, DefaultSocketPath) {
    QTemporaryDir temp;
    const QByteArray tmp = QFile::encodeName(temp.path());
    // This folder is the fallback location, made under TMPDIR and named with the user's id.
    const QString folder = temp.path() + QStringLiteral("/velmora-%1").arg(getuid());
    struct Case {
        const char* name;
        QByteArray socketVariable;
        QByteArray runtimeVariable;
        std::function<void()> prepare;
        QString path;  // empty: refused
    };
    // The cases run in order and build on each other: the third makes the folder, the fourth opens
    // it to others, and the fifth removes it and puts a file in its place.
    const Case cases[] = {
        {"chosen", "/somewhere/link", "/run/user/7", [] {}, QStringLiteral("/somewhere/link")},
        {"runtime folder", QByteArray(), "/run/user/7", [] {},
         QStringLiteral("/run/user/7/velmora-link")},
        {"own folder made", QByteArray(), QByteArray(), [] {}, folder + QStringLiteral("/link")},
        {"own folder open to others", QByteArray(), QByteArray(),
         [&] { ::chmod(QFile::encodeName(folder).constData(), 0755); }, QString()},
        {"own folder is a file", QByteArray(), QByteArray(),
         [&] {
             ::rmdir(QFile::encodeName(folder).constData());
             QFile file(folder);
             (void)file.open(QIODevice::WriteOnly);
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        environment.Set("VELMORA_LINK_SOCKET", c.socketVariable);
        environment.Set("XDG_RUNTIME_DIR", c.runtimeVariable);
        // TMPDIR points at the temporary folder, so the fallback folder is made there and removed
        // with it.
        environment.Set("TMPDIR", tmp);
        c.prepare();
        QString error;
        EXPECT_EQ(linkproto::DefaultLinkSocketPath(&error), c.path);
        // The error is set exactly when the path is refused.
        EXPECT_EQ(error.isEmpty(), !c.path.isEmpty()) << error.toStdString();
        // The mode is checked only for paths inside the fallback folder, the one made here, which
        // must be 0700.
        if (!c.path.isEmpty() && c.path.startsWith(folder)) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
}

}  // namespace

// The chat link end to end: SocketLink on the test's thread against a LinkServer on a thread of
// its own (SocketLink blocks), or against raw sockets that misbehave on purpose.
#include "chatlink/link_session.h"
#include "chatlink/link_status.h"
#include "chatlink/link_wire.h"
#include "chatlink/socket_link.h"
#include "client/link_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstring>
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

// The program title that every link call carries; the register and unregister events name it.
const QString kTitle = QStringLiteral("Rodir Edozaz");

// The banner holds a no-break space (U+00A0), which must arrive as it is.
QByteArray ScriptedTranscript() {
    // Four lines separated by CRLF, the last with no line end, with non-ASCII text; SixOperations
    // compares what arrives after decoding it from UTF-8.
    return QStringLiteral(
               "*** Welcome to Velmora,\u00a0the locale of cards ***\r\n"
               "Mirela Vast: deal me in\r\n"
               "Dealer Orin: Hand 12 begins \u2660\u2665\r\n"
               "Kestrel: raise 20")
        .toUtf8();
}

// Defaulted equality lets ElementsAre compare recorded sends field by field.
struct Sent {
    int mode;
    QString target;
    QString text;
    bool operator==(const Sent&) const = default;
};

// Serves a scripted transcript, records sends and answers them with a scripted result.
class FakeHost : public velmora::LinkHost {
public:
    // Every member locks, because LinkServer calls in from its own thread while the test reads
    // from the test's thread.
    QByteArray TranscriptText() const override {
        std::lock_guard lock(mutex_);
        return transcript_;
    }
    velmora::SendResult Send(int mode, const QString& target, const QString& text) override {
        std::lock_guard lock(mutex_);
        sends_.push_back({mode, target, text});
        // The default-constructed result is what gives the "0 sent" statuses the test expects.
        return result_;
    }
    void SetTranscript(QByteArray text) {
        std::lock_guard lock(mutex_);
        transcript_ = std::move(text);
    }
    void SetResult(velmora::SendResult result) {
        std::lock_guard lock(mutex_);
        result_ = std::move(result);
    }
    std::vector<Sent> Sends() const {
        std::lock_guard lock(mutex_);
        return sends_;
    }

private:
    mutable std::mutex mutex_;
    QByteArray transcript_ = ScriptedTranscript();
    velmora::SendResult result_;
    std::vector<Sent> sends_;
};

// Polls `done` for up to two seconds; for what the server does after it answered.
bool Eventually(const std::function<bool()>& done) {
    // Checks every 5 ms and once more after the two seconds are up, so a condition met right at
    // the deadline still counts.
    const auto end = Clock::now() + 2s;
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
    // The server is made, connected and used only on thread_: Run queues work on anchor_, which
    // lives there, and blocks until it is done. The signal lambdas have no context object, so they
    // run on the server's thread and record under the mutex.
    explicit ServerThread(FakeHost& host) {
        anchor_.moveToThread(&thread_);
        thread_.start();
        Run([this, &host] {
            server_ = new velmora::LinkServer(host);
            QObject::connect(
                server_, &velmora::LinkServer::programRegistered,
                [this](const QString& t) { Record(QStringLiteral("registered ") + t); });
            QObject::connect(
                server_, &velmora::LinkServer::programUnregistered,
                [this](const QString& t) { Record(QStringLiteral("unregistered ") + t); });
            QObject::connect(server_, &velmora::LinkServer::refused, [this](const QString& why) {
                Record(QStringLiteral("refused ") + why);
            });
        });
    }
    // The server is deleted on its own thread before that thread's loop is stopped and joined.
    ~ServerThread() {
        Run([this] { delete server_; });
        thread_.quit();
        thread_.wait();
    }

    bool Listen(const QString& path, QString* error = nullptr) {
        bool ok = false;
        Run([&] { ok = server_->Listen(path, error); });
        return ok;
    }
    void Run(const std::function<void()>& work) {
        // Blocks the caller until the work has run on thread_; a call from thread_ itself would
        // deadlock.
        QMetaObject::invokeMethod(&anchor_, work, Qt::BlockingQueuedConnection);
    }
    // Read on the server thread, where the count changes.
    int Connections() {
        int n = 0;
        Run([&] { n = server_->connectionCount(); });
        return n;
    }
    QStringList Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    velmora::LinkServer& server() { return *server_; }

private:
    void Record(const QString& event) {
        std::lock_guard lock(mutex_);
        events_.append(event);
    }

    QThread thread_;
    QObject anchor_;
    velmora::LinkServer* server_ = nullptr;
    mutable std::mutex mutex_;
    QStringList events_;
};

// What a link's callbacks were given.
struct Received {
    QStringList statuses;
    QStringList texts;

    chatlink::LinkCallbacks Callbacks() {
        chatlink::LinkCallbacks callbacks;
        callbacks.onLinkStatus = [this](const QString& s) { statuses.append(s); };
        callbacks.onAllText = [this](const QString& t) { texts.append(t); };
        return callbacks;
    }
};

class LinkTest : public testing::Test {
protected:
    QString SocketPath() const { return dir_.path() + QStringLiteral("/link"); }

    QTemporaryDir dir_;
    FakeHost host_;
};

// SocketLink blocks until the server answers, so events and callbacks are checked right after each
// call; only the server's side of closing needs Eventually.
TEST_F(LinkTest, SixOperationsEndToEnd) {
    ServerThread server(host_);
    ASSERT_TRUE(server.Listen(SocketPath()));
    SocketLink link(SocketPath());
    Received got;

    EXPECT_EQ(link.InitLink(kTitle, got.Callbacks()), chatlink::kLinkSent);
    EXPECT_EQ(link.LinkRegister(kTitle), chatlink::kLinkSent);
    EXPECT_THAT(server.Events(), ElementsAre(QStringLiteral("registered ") + kTitle));

    EXPECT_EQ(link.LinkGetAllText(kTitle), chatlink::kLinkSent);
    ASSERT_EQ(got.texts.size(), 1);
    EXPECT_EQ(got.texts[0], QString::fromUtf8(ScriptedTranscript()));
    EXPECT_TRUE(got.texts[0].contains(QChar(0x00a0)));

    EXPECT_EQ(
        link.LinkCommunicate(kTitle, chatlink::kModeSpeak, QString(), QStringLiteral("I open")),
        chatlink::kLinkSent);
    EXPECT_EQ(link.LinkCommunicate(kTitle, chatlink::kModeEsp, QStringLiteral("Dealer Orin"),
                                   QStringLiteral("discard 2 4")),
              chatlink::kLinkSent);
    // One status per Communicate call, delivered during the call.
    EXPECT_THAT(got.statuses, ElementsAre(QStringLiteral("0 sent"), QStringLiteral("0 sent")));
    EXPECT_THAT(host_.Sends(),
                ElementsAre(Sent{0, QString(), QStringLiteral("I open")},
                            Sent{2, QStringLiteral("Dealer Orin"), QStringLiteral("discard 2 4")}));

    EXPECT_EQ(link.LinkUnregister(kTitle), chatlink::kLinkSent);
    EXPECT_THAT(server.Events(), ElementsAre(QStringLiteral("registered ") + kTitle,
                                             QStringLiteral("unregistered ") + kTitle));
    // KillLink leaves the link disconnected at once, but the server notices the closed socket
    // later.
    EXPECT_EQ(link.KillLink(), chatlink::kLinkSent);
    EXPECT_FALSE(link.connected());
    EXPECT_TRUE(Eventually([&] { return server.Connections() == 0; }));
}

}  // namespace

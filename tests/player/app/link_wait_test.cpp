// What the player program does while it waits: without a chat client it does not read the chat
// again and again but learns from the link socket's folder that one came; and its one-copy
// socket takes requests only from its own user, and only of a request's length.
#include "player/app/link_watch.h"
#include "player/app/main_window.h"
#include "player/app/startup.h"
#include "recording_card_library.h"
#include "scripted_chat_link.h"
#include "window_parts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class LinkWaitTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<testing_support::RecordingCardLibrary> cards;
    std::unique_ptr<testing_support::ScriptedChatLink> link;
    std::unique_ptr<table::CardSurface> surface;
    std::unique_ptr<app::RodirEdozaz> window;

    // The window with no chat client at `socket`, reading the chat every few milliseconds while
    // it reads.
    void Start(const QString& socket) {
        app::RodirEdozaz::Parts parts = testing_support::FreshWindowParts(cards, link, surface);
        parts.environment.sleepSeconds = [](double) {};
        parts.watchEvery = std::chrono::milliseconds(5);
        parts.linkSocket = socket;
        link->allTextStatus = 7;  // nobody at the socket
        link->deliverText = false;
        window = std::make_unique<app::RodirEdozaz>(std::move(parts));
        window->StartUp();
        window->show();
    }
    quint64 Reads() const { return window->watchedLink().reads(); }
    // The client comes: it answers, and its socket appears.
    void ClientComes(const QString& socket) {
        link->allTextStatus = 0;
        link->deliverText = true;
        link->transcript = QStringLiteral("Ann has arrived.");
        QFile file(socket);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir->filePath(QStringLiteral("data"))));
    }
    void cleanup() { window.reset(); }

    void withoutAClientTheChatIsNotReadUntilItsSocketAppears() {
        const QString socket = dir->filePath(QStringLiteral("velmora-link"));
        Start(socket);
        QTRY_VERIFY(window->linkSocketWatch()->armed());
        const quint64 before = Reads();
        // Many times the reading interval: reading on would have tried dozens of times.
        QTest::qWait(300);
        QCOMPARE(Reads(), before);
        QCOMPARE(window->watchedLink().state(), app::WatchedLink::State::Down);

        ClientComes(socket);
        QTRY_COMPARE(window->watchedLink().state(), app::WatchedLink::State::Linked);
        // Reading goes on as it did, with a client there.
        const quint64 linked = Reads();
        QTRY_VERIFY(Reads() > linked + 3);
        QVERIFY(!window->linkSocketWatch()->armed());

        // The client goes: one read finds it gone, and the waiting begins again.
        link->allTextStatus = 7;
        link->deliverText = false;
        QFile::remove(socket);
        QTRY_VERIFY(window->linkSocketWatch()->armed());
        const quint64 gone = Reads();
        QTest::qWait(300);
        QCOMPARE(Reads(), gone);
    }

    void aMissingFolderIsWaitedForFromTheFolderAbove() {
        const QString folder = dir->filePath(QStringLiteral("run/user"));
        const QString socket = folder + QStringLiteral("/velmora-link");
        Start(socket);
        QTRY_VERIFY(window->linkSocketWatch()->armed());
        QCOMPARE(window->linkSocketWatch()->watchedFolder(), dir->path());
        QVERIFY(QDir().mkdir(dir->filePath(QStringLiteral("run"))));
        QTRY_COMPARE(window->linkSocketWatch()->watchedFolder(), dir->filePath("run"));
        QVERIFY(QDir().mkdir(folder));
        QTRY_COMPARE(window->linkSocketWatch()->watchedFolder(), folder);
        const quint64 before = Reads();
        ClientComes(socket);
        QTRY_COMPARE(window->watchedLink().state(), app::WatchedLink::State::Linked);
        QVERIFY(Reads() > before);
    }

    void aRaiseRequestFromAnotherUserIsRefused() {
        const QString path = dir->filePath(QStringLiteral("raise"));
        int raised = 0;
        app::RaiseListener listener(path, [&] { ++raised; });
        QVERIFY(listener.listening());
        listener.SetAllowedUid(::geteuid() + 1);
        std::atomic<int> answered{-1};
        std::jthread second([&] { answered = app::AskRunningCopyToRaise(path) ? 1 : 0; });
        QTRY_COMPARE_WITH_TIMEOUT(answered.load(), 0, 10000);
        second.join();
        QCOMPARE(raised, 0);

        // Its own user is still heard.
        listener.SetAllowedUid(::geteuid());
        std::jthread third([&] { answered = app::AskRunningCopyToRaise(path) ? 1 : 0; });
        QTRY_COMPARE_WITH_TIMEOUT(answered.load(), 1, 10000);
        third.join();
        QCOMPARE(raised, 1);
    }

    void aPeerThatNeverEndsItsRequestIsLetGo() {
        const QString path = dir->filePath(QStringLiteral("raise"));
        int raised = 0;
        app::RaiseListener listener(path, [&] { ++raised; });
        QVERIFY(listener.listening());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Bytes without a line feed, as fast as the listener takes them, until it lets go (or
        // has taken far more than any request, as one that kept them all would).
        constexpr qint64 kFarTooMuch = 64 << 20;
        const QByteArray chunk(64 << 10, 'x');
        qint64 sent = 0;
        bool dropped = false;
        while (!dropped && sent < kFarTooMuch) {
            const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
            } else if (errno == EAGAIN) {
                QTest::qWait(1);
            } else {
                dropped = true;
            }
        }
        ::close(fd);
        QVERIFY2(dropped, qPrintable(QStringLiteral("%1 bytes taken").arg(sent)));
        QVERIFY(sent < 16 << 20);
        QCOMPARE(raised, 0);
    }
};

QTEST_MAIN(LinkWaitTest)
#include "link_wait_test.moc"

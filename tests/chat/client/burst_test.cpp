// The client under a burst from the server: it keeps answering side programs while it reads,
// and every line of the burst reaches the transcript and the view.
#include "burst_irc_server.h"
#include "chat/client/client_core.h"
#include "chat/client/client_window.h"
#include "chat/client/irc_backend.h"
#include "chat/client/link_server.h"
#include "common/linkproto/link_wire.h"
#include "common/linkproto/socket_path.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sends Register over the link socket at `path` and returns how long the answer took, or -1 s
// when none came within 20 s.
Clock::duration TimeRegister(const QString& path) {
    const std::optional<sockaddr_un> address = linkproto::LinkSocketAddress(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (!address || fd < 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return -1s;
    }
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    linkproto::LinkRequest request;
    request.op = linkproto::LinkOp::Register;
    request.title = QStringLiteral("Probe");
    const QByteArray frame = linkproto::EncodeLinkRequest(request);
    const Clock::time_point sent = Clock::now();
    char head[4];
    const bool answered = write(fd, frame.constData(), frame.size()) == frame.size() &&
                          recv(fd, head, sizeof head, MSG_WAITALL) == sizeof head;
    const Clock::duration took = Clock::now() - sent;
    close(fd);
    return answered ? took : -1s;
}

TEST(ClientBurstTest, TheLinkAnswersWhileABurstIsReadAndNoLineIsLost) {
    chat_test::BurstIrcServer server;
    irc::IrcConnection::Settings settings;
    settings.port = server.port();
    settings.nick = QStringLiteral("Kim");
    IrcBackend backend(settings);
    ClientCore core(backend);
    ClientWindow window(core);
    window.show();
    LinkServer link(core);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("link"));
    QString error;
    ASSERT_TRUE(link.Listen(path, &error)) << error.toStdString();
    backend.Start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return backend.connection().state() == irc::IrcConnection::State::InChannel; },
        10000));

    // 20,000 lines of 420 bytes, 8.4 MB, written at once; a program registers meanwhile.
    constexpr int kLines = 20000;
    const qsizetype before = core.transcript().LineCount();
    server.Write(chat_test::ChannelLines(1, kLines, 420));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return core.transcript().LineCount() - before >= 200; }, 10000));
    std::future<Clock::duration> probe = std::async(std::launch::async, TimeRegister, path);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return probe.wait_for(0s) == std::future_status::ready; }, 30000));
    const Clock::duration took = probe.get();
    EXPECT_GE(took, 0s) << "no answer";
    EXPECT_LT(took, 500ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                           << " ms";
    EXPECT_LT(core.transcript().LineCount() - before, kLines) << "the burst was read at once";

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return core.transcript().LineCount() - before == kLines; }, 60000));
    const QList<QByteArray> lines = core.transcript().Text().split('\n');
    for (int i = 1; i <= kLines; ++i) {
        ASSERT_TRUE(
            lines[lines.size() - kLines - 1 + i].startsWith("Zed: " + QByteArray::number(i) + ' '))
            << "line " << i;
    }
    // The view shows the newest lines, in batches rather than one update per line.
    window.FlushLines();
    const QString shown = window.transcriptView()->toPlainText();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8(lines.back())));
    EXPECT_EQ(window.transcriptView()->document()->blockCount(), ClientWindow::kViewLines);
}

TEST(ClientBurstTest, TheViewTakesLinesInBatchesAndKeepsTheirOrder) {
    chat_test::BurstIrcServer server;
    irc::IrcConnection::Settings settings;
    settings.port = server.port();
    settings.nick = QStringLiteral("Kim");
    IrcBackend backend(settings);
    ClientCore core(backend);
    ClientWindow window(core);
    window.show();
    backend.Start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return backend.connection().state() == irc::IrcConnection::State::InChannel; },
        10000));
    window.FlushLines();
    int updates = 0;
    QObject::connect(window.transcriptView()->document(), &QTextDocument::contentsChange,
                     [&](int, int, int) { ++updates; });
    server.Write(chat_test::ChannelLines(1, 3000, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return core.transcript().LineCount() >= 3000; }, 10000));
    QTest::qWait(ClientWindow::kViewBatchMs * 3);
    const QStringList shown = window.transcriptView()->toPlainText().split(u'\n');
    ASSERT_GE(shown.size(), 3000);
    for (int i = 1; i <= 3000; ++i) {
        ASSERT_TRUE(shown[shown.size() - 3001 + i].startsWith(QStringLiteral("Zed: %1 ").arg(i)));
    }
    EXPECT_LT(updates, 100);
}

}  // namespace
}  // namespace client

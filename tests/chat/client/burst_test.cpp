// The client under a burst from the server: it keeps answering side programs while it reads,
// and every line of the burst reaches the transcript, the view and the member list.
#include "burst_irc_server.h"
#include "chat/client/client_core.h"
#include "chat/client/client_window.h"
#include "chat/client/irc_backend.h"
#include "chat/client/link_server.h"
#include "link_probe.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <thread>

namespace client {
namespace {

using namespace std::chrono_literals;
using Clock = chat_test::ProbeClock;

using chat_test::TimeRegister;

// Kim's client on the burst server, its window shown; a test serves the link and joins.
class ClientBurstTest : public ::testing::Test {
protected:
    ClientBurstTest() { window.show(); }
    static irc::IrcConnection::Settings KimAt(quint16 port) {
        irc::IrcConnection::Settings settings;
        settings.port = port;
        settings.nick = QStringLiteral("Kim");
        return settings;
    }
    void ServeTheLink() {
        QString error;
        ASSERT_TRUE(link.Listen(path, &error)) << error.toStdString();
    }
    void JoinTheChannel() {
        backend.Start();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return backend.connection().state() == irc::IrcConnection::State::InChannel; },
            10000));
    }

    chat_test::BurstIrcServer server;
    IrcBackend backend{KimAt(server.port())};
    ClientCore core{backend};
    ClientWindow window{core};
    LinkServer link{core};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("link"));
};

TEST_F(ClientBurstTest, TheLinkAnswersWhileABurstIsReadAndNoLineIsLost) {
    ASSERT_NO_FATAL_FAILURE(ServeTheLink());
    ASSERT_NO_FATAL_FAILURE(JoinTheChannel());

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

TEST_F(ClientBurstTest, TheViewTakesLinesInBatchesAndKeepsTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(JoinTheChannel());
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

// Ten thousand avatars come in and leave again as fast as the server can write: each reaches the
// member list (one row at a time, never a rebuild) and the transcript, in order, and a side
// program asking the link all the while gets its answers.
TEST_F(ClientBurstTest, TenThousandArrivalsAndLeavesReachTheListAndTheTranscript) {
    constexpr int kMembers = 10000;
    ASSERT_NO_FATAL_FAILURE(ServeTheLink());
    ASSERT_NO_FATAL_FAILURE(JoinTheChannel());
    const QAbstractItemModel* list = window.members()->model();
    ASSERT_EQ(list->rowCount(), 2);  // Kim and Zed
    int resets = 0;
    QObject::connect(list, &QAbstractItemModel::modelReset, [&] { ++resets; });
    const qsizetype before = core.transcript().LineCount();

    chat_test::LinkProber prober(path);
    server.Write(chat_test::JoinLines(1, kMembers));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == kMembers + 2; }, 120000))
        << list->rowCount() << " listed";
    QStringList shown;
    for (int i = 0; i < list->rowCount(); ++i) {
        shown << list->index(i, 0).data().toString();
    }
    for (int i = 1; i < shown.size(); ++i) {
        ASSERT_LT(shown[i - 1].compare(shown[i], Qt::CaseInsensitive), 0) << "row " << i;
    }
    server.Write(chat_test::LeaveLines(1, kMembers));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 2; }, 120000))
        << list->rowCount() << " listed";
    prober.Stop();
    EXPECT_EQ(resets, 0);
    EXPECT_GT(prober.asked(), 0);
    EXPECT_EQ(prober.unanswered(), 0);
    std::printf(
        "link answers: %d, the slowest in %lld ms\n", prober.asked(),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(prober.slowest()).count()));

    ASSERT_EQ(core.transcript().LineCount() - before, 2 * kMembers);
    const QList<QByteArray> lines = core.transcript().Text().split('\n');
    const qsizetype first = lines.size() - 2 * kMembers;
    for (int i = 1; i <= kMembers; ++i) {
        const QByteArray name = "User" + QByteArray::number(i);
        ASSERT_EQ(lines[first + i - 1].trimmed(), name + " has arrived.") << i;
        ASSERT_EQ(lines[first + kMembers + i - 1].trimmed(), name + " has left.") << i;
    }
    window.FlushLines();
    EXPECT_TRUE(window.transcriptView()->toPlainText().endsWith(
        QStringLiteral("User%1 has left.").arg(kMembers)));
}

}  // namespace
}  // namespace client

// The files the client keeps for its user: the input history and the settings stay whole when
// the disk is full (the failure said once in the view), folders and files are the user's alone,
// no control character reaches a file, and a long paste is cut on a whole character.
#include "chat/client/client_core.h"
#include "chat/client/client_settings.h"
#include "chat/client/client_window.h"
#include "chat/client/local_locale.h"
#include "file_checks.h"
#include "full_disk.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>


#include <sys/stat.h>

namespace client {
namespace {

using testing_support::FileBytes;
using testing_support::FileMode;

// The client's window over the built-in locale.
class KeptFilesTest : public ::testing::Test {
protected:
    KeptFilesTest() : locale(QStringLiteral("Kim")), core(locale), window(core) {
        locale.Start();
        window.show();
    }
    void Type(const QString& line) {
        window.input()->setText(line);
        QTest::keyClick(window.input(), Qt::Key_Return);
    }
    // The view's lines that hold `words`.
    int Said(const QString& words) {
        window.FlushLines();
        return int(window.transcriptView()->toPlainText().count(words));
    }
    QAction* MenuAction(const char* name) { return window.menuBar()->findChild<QAction*>(name); }

    LocalLocale locale;
    ClientCore core;
    ClientWindow window;
};

TEST_F(KeptFilesTest, TheInputHistoryStaysWholeOnAFullDiskAndTheViewSaysSoOnce) {
    testing_support::FullDisk disk;
    const QString path = disk.path(QStringLiteral("velmora/input-history"));
    window.input()->SetHistoryFile(path);
    for (int i = 0; i < 50; ++i) {
        Type(QStringLiteral("line %1").arg(i));
    }
    const QByteArray before = FileBytes(path);
    ASSERT_EQ(before.count('\n'), 50);

    disk.Fill();
    Type(QStringLiteral("one more"));
    Type(QStringLiteral("and another"));
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(Said(QStringLiteral("not kept for the next run")), 1);
    // A quit now leaves the file as it is too: the next run recalls the fifty lines.
    InputLine next;
    next.SetHistoryFile(path);
    EXPECT_EQ(next.history().size(), 50);
    EXPECT_EQ(next.history().last(), QStringLiteral("line 49"));

    // Room again: the lines are kept, and a later failure is told again.
    disk.Free();
    Type(QStringLiteral("room again"));
    EXPECT_EQ(FileBytes(path).count('\n'), 53);
    disk.Fill();
    Type(QStringLiteral("full again"));
    EXPECT_EQ(Said(QStringLiteral("not kept for the next run")), 2);
}

TEST_F(KeptFilesTest, TheSettingsStayWholeOnAFullDiskAndTheViewSaysSoOnce) {
    testing_support::FullDisk disk;
    const QString path = disk.path(QStringLiteral("velmora/client-settings.conf"));
    QString error;
    ASSERT_TRUE(StoreClientSetting(path, kShowTimestampsKey, false, &error)) << error.toStdString();
    const QByteArray before = FileBytes(path);
    window.UseSettings(LoadClientSettings(path), path);

    disk.Fill();
    EXPECT_FALSE(StoreClientSetting(path, kKeepLogKey, true, &error));
    EXPECT_FALSE(error.isEmpty());
    MenuAction("ShowTimestamps")->trigger();
    MenuAction("ShowTimestamps")->trigger();
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(Said(QStringLiteral("the settings stay as they were")), 1);
    const ClientSettings kept = LoadClientSettings(path);
    EXPECT_FALSE(kept.showTimestamps);
    EXPECT_FALSE(kept.keepLog);

    disk.Free();
    ASSERT_TRUE(StoreClientSetting(path, kKeepLogKey, true, &error)) << error.toStdString();
    EXPECT_TRUE(LoadClientSettings(path).keepLog);
    EXPECT_FALSE(LoadClientSettings(path).showTimestamps);
}

TEST_F(KeptFilesTest, FoldersAndFilesMadeForTheUserAreTheUsersAlone) {
    const mode_t umask = ::umask(022);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString config = dir.filePath(QStringLiteral("config"));

    window.input()->SetHistoryFile(data + QStringLiteral("/velmora/input-history"));
    Type(QStringLiteral("hello"));
    const QString settings = config + QStringLiteral("/velmora/client-settings.conf");
    window.UseSettings(ClientSettings{}, settings);
    MenuAction("ShowTimestamps")->trigger();
    // The log's folder is beside the history's, in a folder the log is the first to make.
    const QString logs = dir.filePath(QStringLiteral("logdata/velmora/logs"));
    window.SetLogFolder(logs);
    MenuAction("KeepLog")->trigger();
    locale.Enter(QStringLiteral("Ann"));
    window.FlushLines();
    ::umask(umask);

    for (const QString& folder :
         {data, data + QStringLiteral("/velmora"), config, config + QStringLiteral("/velmora"),
          dir.filePath(QStringLiteral("logdata")), dir.filePath(QStringLiteral("logdata/velmora")),
          logs}) {
        EXPECT_EQ(FileMode(folder), 0700u) << folder.toStdString();
    }
    EXPECT_EQ(FileMode(data + QStringLiteral("/velmora/input-history")), 0600u);
    EXPECT_EQ(FileMode(settings), 0600u);

    // A settings file made before by someone else's rules is the user's alone once written.
    QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    MenuAction("ShowTimestamps")->trigger();
    EXPECT_EQ(FileMode(settings), 0600u);
}

TEST(InputHistory, NoControlCharacterReachesTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora/input-history"));
    InputLine input;
    input.SetHistoryFile(path);
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    for (const QString& line :
         {nul, QStringLiteral("\x1b[31mred"), QStringLiteral("tab\there"),
          QStringLiteral("bell\x07 and \x7f del"), QStringLiteral("C1 \u0085 next line")}) {
        input.Remember(line);
    }
    const QByteArray bytes = FileBytes(path);
    EXPECT_EQ(bytes.count('\n'), 5);
    for (const char c : bytes) {
        EXPECT_TRUE(c == '\n' || (static_cast<uchar>(c) >= 0x20 && c != 0x7f)) << int(c);
    }
    EXPECT_FALSE(bytes.contains("\xc2\x85"));
    InputLine next;
    next.SetHistoryFile(path);
    EXPECT_EQ(next.history().first(), QStringLiteral("a b"));
    EXPECT_EQ(next.history().at(1), QStringLiteral(" [31mred"));

    // A file written before, with a NUL in it, is read without it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray("old\0line\n", 9));
    file.close();
    next.SetHistoryFile(path);
    EXPECT_EQ(next.history(), QStringList{QStringLiteral("old line")});
}

TEST(InputPaste, AlongPasteIsCutOnAWholeCharacter) {
    QString emoji;
    for (int i = 0; i < 100000; ++i) {
        emoji += QStringLiteral("\U0001F600");
    }
    const struct {
        const char* name;
        QString typed;
        int caret;
    } cases[] = {
        {"into an empty line", QString(), 0},
        {"at the end of a word", QStringLiteral("abc"), 3},
        {"between words", QStringLiteral("ab cd"), 3},
    };
    for (const auto& c : cases) {
        InputLine input;
        input.setText(c.typed);
        input.setCursorPosition(c.caret);
        QGuiApplication::clipboard()->setText(emoji);
        input.paste();
        const QString text = input.text();
        EXPECT_LE(text.size(), input.maxLength()) << c.name;
        EXPECT_GT(text.size(), input.maxLength() - 3) << c.name;
        EXPECT_TRUE(QStringView(text).isValidUtf16()) << c.name;
        EXPECT_FALSE(text.toUtf8().contains("\xef\xbf\xbd")) << c.name;  // U+FFFD
        EXPECT_TRUE(text.startsWith(c.typed.left(c.caret))) << c.name;
        EXPECT_TRUE(text.endsWith(c.typed.mid(c.caret))) << c.name;
    }
}

}  // namespace
}  // namespace client

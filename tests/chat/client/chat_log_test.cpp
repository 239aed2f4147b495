// The chat log: a file a day, stamped lines, private and only appended to; failures told once.
#include "chat/client/chat_log.h"
#include "file_checks.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>


namespace client {
namespace {

using testing_support::FileBytes;
using testing_support::FileMode;

QDateTime At(int day, int h, int m, int s) {
    return QDateTime(QDate(2026, 12, day), QTime(h, m, s));
}

using Kind = linkproto::TranscriptKind;

linkproto::TranscriptLineUtf8 Said(const char* name, const char* text) {
    return {Kind::Speech, false, name, text};
}

TEST(ChatLog, WritesStampedLinesToAFileADayAppendedAndPrivate) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("velmora/logs"));
    const QString day1 = QDir(folder).filePath(QStringLiteral("velmora-2026-12-13.log"));
    const QString day2 = QDir(folder).filePath(QStringLiteral("velmora-2026-12-14.log"));
    {
        ChatLog log(folder);
        log.Add(At(13, 23, 59, 58), Said("Ann", "caf\xc3\xa9 at midnight?"));
        log.Add(At(13, 23, 59, 59), {Kind::EspFrom, false, "Dealer", "You have seat 1."});
        log.Add(At(13, 23, 59, 59), {Kind::Speech, true, "Bob", "yawns"});
        log.Add(At(13, 23, 59, 59), {Kind::Departure, false, "Bob", ""});
        log.AddNotice(At(13, 23, 59, 59), QStringLiteral("\u2014 The log is closed."));
        log.Add(At(14, 0, 0, 1), Said("Ann", "new day"));
        EXPECT_EQ(log.Flush(), QString());
    }
    EXPECT_EQ(FileBytes(day1),
              "[23:59:58] Ann: caf\xc3\xa9 at midnight?\n"
              "[23:59:59] ESP from Dealer: You have seat 1.\n"
              "[23:59:59] Bob: *yawns*\n"
              "[23:59:59] Bob has left.\n"
              "[23:59:59] \xe2\x80\x94 The log is closed.\n");
    EXPECT_EQ(FileBytes(day2), "[00:00:01] Ann: new day\n");
    EXPECT_EQ(FileMode(folder), 0700u);
    EXPECT_EQ(FileMode(day1), 0600u);

    // A later run appends to the day's file, and keeps a file made by someone else private too.
    QFile::setPermissions(day2, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    ChatLog again(folder);
    again.Add(At(14, 9, 30, 0), Said("Bob", "morning"));
    EXPECT_EQ(again.Flush(), QString());
    EXPECT_EQ(FileBytes(day2), "[00:00:01] Ann: new day\n[09:30:00] Bob: morning\n");
    EXPECT_EQ(FileMode(day2), 0600u);
    EXPECT_EQ(ChatLog::FileName(QDate(2027, 1, 2)), QStringLiteral("velmora-2027-01-02.log"));
}

TEST(ChatLog, AFailureIsToldOnceUntilTheLogWorksAgain) {
    QTemporaryDir dir;
    // A file stands where the folder should be made: no folder can be made there.
    const QString blocker = dir.filePath(QStringLiteral("velmora"));
    QFile block(blocker);
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    const QString folder = blocker + QStringLiteral("/logs");
    ChatLog log(folder);
    log.Add(At(13, 10, 0, 0), Said("Ann", "one"));
    const QString error = log.Flush();
    EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    log.Add(At(13, 10, 0, 1), Said("Ann", "two"));
    EXPECT_EQ(log.Flush(), QString());  // told already

    // The way is clear again: lines are logged from then on.
    ASSERT_TRUE(QFile::remove(blocker));
    log.Add(At(13, 10, 0, 2), Said("Ann", "three"));
    EXPECT_EQ(log.Flush(), QString());
    EXPECT_EQ(FileBytes(folder + QStringLiteral("/velmora-2026-12-13.log")),
              "[10:00:02] Ann: three\n");

    // A new failure after it worked is told again: the next day's file cannot be opened.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("velmora-2026-12-14.log")));
    log.Add(At(14, 0, 0, 0), Said("Ann", "four"));
    EXPECT_TRUE(log.Flush().contains(QStringLiteral("velmora-2026-12-14.log")));
}

}  // namespace
}  // namespace client

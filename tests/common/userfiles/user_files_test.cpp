// The files kept for the user: private folders and files, a file replaced whole or left as it
// was, lines appended whole or not at all, and INI text that QSettings reads back.
#include "common/userfiles/user_files.h"

#include "file_checks.h"
#include "full_disk.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

using testing_support::FileBytes;
using testing_support::FileMode;

using userfiles::AppendUserLine;
using userfiles::MakeUserFolder;
using userfiles::WriteUserFile;

// Runs `make` under a umask that would leave folders and files readable to all.
template <typename F>
auto UnderOpenUmask(F make) {
    // With umask 022 a plain create would give 0755 folders and 0644 files, so the later 0700 and
    // 0600 checks pass only if the code under test sets those modes itself; the old mask is put
    // back so later tests are unaffected.
    const mode_t saved = ::umask(022);
    auto result = make();
    ::umask(saved);
    return result;
}

TEST(UserFiles, FoldersMadeAreTheUsersAloneAndFoldersThereKeepTheirMode) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("shared"))));
    // "shared" is set to 0705 beforehand; the next checks show MakeUserFolder leaves a folder that
    // was already there as it was and makes only the three new ones 0700.
    QFile::setPermissions(dir.filePath(QStringLiteral("shared")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadOther | QFile::ExeOther);
    EXPECT_TRUE(UnderOpenUmask([&] { return MakeUserFolder(dir.filePath("shared/a/b/c")); }));
    EXPECT_EQ(FileMode(dir.filePath(QStringLiteral("shared"))), 0705u);
    for (const char* made : {"shared/a", "shared/a/b", "shared/a/b/c"}) {
        EXPECT_EQ(FileMode(dir.filePath(QLatin1String(made))), 0700u) << made;
    }
    // Calling again when every folder already exists still succeeds.
    EXPECT_TRUE(MakeUserFolder(dir.filePath(QStringLiteral("shared/a/b/c"))));

    // A file in the way: no folder, and why.
    ASSERT_TRUE(WriteUserFile(dir.filePath(QStringLiteral("file")), "x"));
    QString error;
    // "file" is a regular file, so nothing can be made below it; the error text is expected to
    // name it.
    EXPECT_FALSE(MakeUserFolder(dir.filePath(QStringLiteral("file/below")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("file"))) << error.toStdString();
}

TEST(UserFiles, AFileIsReplacedWholeAndMadeTheUsers) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new/settings.conf"));
    EXPECT_TRUE(UnderOpenUmask([&] { return WriteUserFile(path, "first\n"); }));
    EXPECT_EQ(FileBytes(path), "first\n");
    EXPECT_EQ(FileMode(path), 0600u);
    EXPECT_EQ(FileMode(dir.filePath(QStringLiteral("new"))), 0700u);
    // Opening the file to others first shows that replacing it puts the mode back to 0600.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_TRUE(WriteUserFile(path, "second\n"));
    EXPECT_EQ(FileBytes(path), "second\n");
    EXPECT_EQ(FileMode(path), 0600u);
    // Hidden files are listed too, so any temporary file used for the replacement must be gone and
    // only settings.conf left.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("new"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("settings.conf")});
}

TEST(UserFiles, AFullDiskLeavesTheOldFileWholeAndNoPartOfALine) {
    testing_support::FullDisk disk;
    const QString replaced = disk.path(QStringLiteral("replaced"));
    const QString appended = disk.path(QStringLiteral("appended"));
    QByteArray old;
    for (int i = 0; i < 50; ++i) {
        old += "line " + QByteArray::number(i) + '\n';
    }
    ASSERT_TRUE(WriteUserFile(replaced, old));
    ASSERT_TRUE(AppendUserLine(appended, "one whole line"));

    disk.Fill();
    QString error;
    EXPECT_FALSE(WriteUserFile(replaced, old + "line 50\n", &error));
    EXPECT_FALSE(error.isEmpty());
    // The failed replace must leave the old bytes exactly, not a truncated or partial file.
    EXPECT_EQ(FileBytes(replaced), old);
    // Longer than what is left of the last page the file holds.
    EXPECT_FALSE(AppendUserLine(appended, QByteArray(9000, 'y'), &error));
    EXPECT_EQ(FileBytes(appended), "one whole line\n");
    // Only "replaced" and "appended" may remain, plus one more entry when disk.mounted() is true;
    // any other entry is a leftover temporary file.
    EXPECT_EQ(QDir(disk.path(QString())).entryList(QDir::Files | QDir::Hidden).size(),
              disk.mounted() ? 3 : 2)
        << "a temporary file was left behind";

    disk.Free();
    // After space is freed, appending works again, and the expected bytes show the failed
    // 9000-byte line left nothing behind.
    EXPECT_TRUE(AppendUserLine(appended, "another"));
    EXPECT_EQ(FileBytes(appended), "one whole line\nanother\n");
}

TEST(UserFiles, ALineGoesAfterADamagedLastLineOnALineOfItsOwn) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file ends in nine bytes with no newline, so AppendUserLine must add one before "next" to
    // start it on a line of its own.
    f.write("whole\nhalf a li");
    f.close();
    EXPECT_TRUE(AppendUserLine(path, "next"));
    EXPECT_EQ(FileBytes(path), "whole\nhalf a li\nnext\n");
    EXPECT_EQ(FileMode(path), 0600u);
}

TEST(UserFiles, IniTextReadsBackAsWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    const QByteArray text = userfiles::IniText({{QStringLiteral("view/show-timestamps"), true},
                                                {QStringLiteral("Play/TurnAlert"), false},
                                                {QStringLiteral("view/keep-log"), false},
                                                {QStringLiteral("plain"), true}});
    // In this example keys are grouped by the part before '/', sections keep their case and
    // first-seen order, the key with no '/' goes under [General], and each section ends with a
    // blank line.
    EXPECT_EQ(text,
              "[view]\nshow-timestamps=true\nkeep-log=false\n\n[Play]\nTurnAlert=false\n\n"
              "[General]\nplain=true\n");
    ASSERT_TRUE(WriteUserFile(path, text));
    const QSettings ini(path, QSettings::IniFormat);
    EXPECT_TRUE(ini.value("view/show-timestamps").toBool());
    // A default of true means a false result can only come from the key being read from the file.
    EXPECT_FALSE(ini.value("view/keep-log", true).toBool());
    EXPECT_FALSE(ini.value("Play/TurnAlert", true).toBool());
    EXPECT_TRUE(ini.value("plain").toBool());
}

}  // namespace

// The settings file: what reading keeps and applies, and how writing replaces the file.
#include "player/settings/atomic_file.h"
#include "player/settings/settings_file.h"

#include "file_checks.h"
#include "full_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using settings::ParseSettings;
using settings::SettingsRead;

namespace {

using testing_support::FileMode;

// One parse case: the raw file bytes, whether Top and Left are applied (moves), the expected Top
// and Left when they are, and the two expected reserved values, where an empty optional means the
// value is absent.
struct ReadCase {
    const char* name;
    QByteArray file;
    bool moves;
    int top, left;
    std::optional<double> r1, r2;
};

// The first line the parser insists on. The cases below show it is compared in its exact letter
// case, may have blanks around it and may stand in double quotes.
const QByteArray kHeader = "[Tollivane Rodir Edozaz Program]";

// Rules the cases pin down. Top and Left are applied only together, only after a matching header,
// and only when both fit a signed 16-bit range. Halves round to even, so 2.5 gives 2 and 3.5 gives
// 4. A comma separates items like a line end does. The first reserved value is held to 1..5 (9
// reads as 5, 0 as 1) and the second to 0..30 (45 as 30, -3 as 0).
TEST(SettingsFile, ReadingRules) {
    // Spelled-out absence, so each case lists all seven fields.
    const std::optional<double> absent;
    const ReadCase cases[] = {
        {"written by the program", kHeader + "\r\n 2730 \r\n 1200 \r\n 3 \r\n 12 \r\n", true, 2730,
         1200, 3, 12},
        {"LF-only line ends", kHeader + "\n 2730 \n-45 \n 3 \n 12 \n", true, 2730, -45, 3, 12},
        {"empty file", "", false, 0, 0, absent, absent},
        {"header only", kHeader + "\r\n", false, 0, 0, absent, absent},
        {"three lines: header, Top, Left", kHeader + "\r\n 10 \r\n 20 \r\n", true, 10, 20, absent,
         absent},
        {"reserved lines empty: the first becomes 1, the second stays absent",
         kHeader + "\r\n 10 \r\n 20 \r\n\r\n\r\n", true, 10, 20, 1, absent},
        {"header with blanks around it", "   " + kHeader + "   \r\n 10 \r\n 20 \r\n", true, 10, 20,
         absent, absent},
        {"header in other letter case", "[tollivane rodir edozaz program]\r\n 10 \r\n 20 \r\n",
         false, 0, 0, absent, absent},
        {"first line holds something else", "hello\r\n 10 \r\n 20 \r\n", false, 0, 0, absent,
         absent},
        {"Top 40000 is beyond 16 bits", kHeader + "\r\n 40000 \r\n 20 \r\n 3 \r\n 4 \r\n", false, 0,
         0, absent, absent},
        {"Top -40000 is beyond 16 bits", kHeader + "\r\n-40000 \r\n 20 \r\n", false, 0, 0, absent,
         absent},
        {"Left beyond 16 bits: neither applied", kHeader + "\r\n 10 \r\n 32768 \r\n", false, 0, 0,
         absent, absent},
        {"16-bit limits themselves", kHeader + "\r\n-32768 \r\n 32767 \r\n", true, -32768, 32767,
         absent, absent},
        {"letters where Top belongs", kHeader + "\r\n abc \r\n 20 \r\n", false, 0, 0, absent,
         absent},
        {"letters where a reserved number belongs", kHeader + "\r\n 10 \r\n 20 \r\n x \r\n 4 \r\n",
         true, 10, 20, absent, absent},
        {"reserved values beyond their ranges", kHeader + "\r\n 1 \r\n 2 \r\n 9 \r\n 45 \r\n", true,
         1, 2, 5, 30},
        {"reserved values below their ranges", kHeader + "\r\n 1 \r\n 2 \r\n 0 \r\n-3 \r\n", true,
         1, 2, 1, 0},
        {"items separated by commas", kHeader + "\r\n 100, 200\r\n", true, 100, 200, absent,
         absent},
        {"a quoted header", "\"" + kHeader + "\"\r\n 5 \r\n 6 \r\n", true, 5, 6, absent, absent},
        {"halves round to even", kHeader + "\r\n 2.5 \r\n 3.5 \r\n", true, 2, 4, absent, absent},
        {"position off the screen is kept", kHeader + "\r\n-9000 \r\n 30000 \r\n", true, -9000,
         30000, absent, absent},
    };
    // SCOPED_TRACE attaches the case name to any failure inside this iteration.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsRead r = ParseSettings(c.file);
        // ASSERT stops this case when the position presence is wrong, so the dereferences below
        // never touch an empty optional.
        ASSERT_EQ(r.position.has_value(), c.moves);
        if (c.moves) {
            EXPECT_EQ(r.position->top, c.top);
            EXPECT_EQ(r.position->left, c.left);
        }
        // Reserved values are checked even when the position is refused. In every such case they
        // are expected absent too, so a rejected file yields nothing at all.
        EXPECT_EQ(r.reserved1, c.r1);
        EXPECT_EQ(r.reserved2, c.r2);
    }
}

// Ten MiB of repeatable pseudo-random bytes must not crash the parser or yield a position, whether
// it starts from the header check or from the number lines.
TEST(SettingsFile, GarbageNeverCrashes) {
    QByteArray garbage(10 * 1024 * 1024, '\0');
    quint32 x = 12345;
    for (char& ch : garbage) {
        // The well-known 32-bit linear congruential step; quint32 wraps, so the modulus 2^32 comes
        // for free.
        x = x * 1664525u + 1013904223u;
        // Takes the top eight bits, which vary far more than the low bits of this generator.
        ch = static_cast<char>(x >> 24);
    }
    EXPECT_FALSE(ParseSettings(garbage).position.has_value());
    // A valid header first forces the parser past the header check into the garbage lines.
    EXPECT_FALSE(ParseSettings(kHeader + "\r\n" + garbage).position.has_value());
}

// A number is written with a leading blank when not negative (a minus sign takes its place
// otherwise) and always a trailing blank. An absent reserved value becomes an empty line, and
// every line ends in CR LF.
TEST(SettingsFile, WritesFiveLinesInTheFileFormat) {
    EXPECT_EQ(settings::FormatNumber(2730), QByteArray(" 2730 "));
    EXPECT_EQ(settings::FormatNumber(-120), QByteArray("-120 "));
    EXPECT_EQ(settings::FormatNumber(0), QByteArray(" 0 "));
    EXPECT_EQ(settings::FormatSettings(2730, -15, 5, std::nullopt),
              kHeader + "\r\n 2730 \r\n-15 \r\n 5 \r\n\r\n");
    // What is written reads back the same, reserved values kept within their ranges.
    const SettingsRead r = ParseSettings(settings::FormatSettings(45, 60, 9, 45));
    ASSERT_TRUE(r.position.has_value());
    EXPECT_EQ(r.position->top, 45);
    EXPECT_EQ(r.reserved1, 5);
    EXPECT_EQ(r.reserved2, 30);
}

// An older file longer than the new content shows the new bytes replace the file rather than
// overwrite its start.
TEST(SettingsFile, ReplacesTheFileWholeAndLeavesNoTemporaryBehind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Raredadi.ini"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("a much longer old content that must not survive in any part\r\n");
    }
    // The third value is absent, so the fourth line of the written file is empty.
    ASSERT_TRUE(settings::WriteSettingsFile(path, 30, 45, std::nullopt, 7));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kHeader + "\r\n 30 \r\n 45 \r\n\r\n 7 \r\n");
    // Files plus Hidden also counts dot-named temporaries, so a count of one means only the
    // settings file is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The file and a folder made for it are the user's alone; a full disk leaves the old file whole.
TEST(SettingsFile, IsTheUsersAloneAndStaysWholeOnAFullDisk) {
    // A umask of 022 would still allow 0644 and 0755. Seeing 0600 and 0700 below therefore shows
    // the write code asks for those modes itself.
    const mode_t umask = ::umask(022);
    QTemporaryDir dir;
    // The config folder does not exist yet, so the write must create it.
    const QString deeper = dir.filePath(QStringLiteral("config/Raredadi.ini"));
    const bool written = settings::WriteSettingsFile(deeper, 30, 45, 2, 7);
    ::umask(umask);
    ASSERT_TRUE(written);
    EXPECT_EQ(FileMode(deeper), 0600u);
    EXPECT_EQ(FileMode(dir.filePath(QStringLiteral("config"))), 0700u);

    testing_support::FullDisk disk;
    const QString path = disk.path(QStringLiteral("Raredadi.ini"));
    // This first write succeeds, leaving a known old file for the failing write to leave alone.
    ASSERT_TRUE(settings::WriteSettingsFile(path, 30, 45, 2, 7));
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray old = before.readAll();
    disk.Fill();
    // With the disk filled the write must report failure, and the bytes read afterwards must equal
    // the old ones.
    EXPECT_FALSE(settings::WriteSettingsFile(path, 3000, 4500, 5, 30));
    disk.Free();
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), old);
    // The old file still parses, with its Top of 30.
    EXPECT_EQ(settings::ReadSettingsFile(path).position->top, 30);
}

TEST(SettingsFile, AFailedReplaceLeavesWhatWasThere) {
    // A folder standing where the file belongs cannot be replaced by a file: the write fails,
    // says so, and leaves the folder and no temporary file behind.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Raredadi.ini"));
    // A folder holding a child cannot be swapped for a file by a rename, so the replace must fail.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    QString error;
    // 0644 is the mode asked for the new file. The error text goes into error.
    EXPECT_FALSE(settings::ReplaceFileAtomically(path, "x", 0644, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());
    // Zero files, hidden ones included, means the failed replace removed its temporary.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST(SettingsFile, AMissingFolderIsNoFileAndAFileInPlaceOfTheFolderFailsToWrite) {
    QTemporaryDir dir;
    // A settings path under a missing folder reads as no position rather than failing.
    EXPECT_FALSE(settings::ReadSettingsFile(dir.filePath(QStringLiteral("no/Raredadi.ini")))
                     .position.has_value());
    QFile blocker(dir.filePath(QStringLiteral("notadir")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A regular file stands where a folder of the path must be, so the folder cannot be created
    // and the write returns false.
    EXPECT_FALSE(settings::WriteSettingsFile(dir.filePath(QStringLiteral("notadir/Raredadi.ini")),
                                             1, 2, std::nullopt, std::nullopt));
}

// The replace swaps out the link itself for a regular file with the asked mode. The file the link
// pointed to keeps its bytes.
TEST(SettingsFile, ReplacingASymbolicLinkNeverWritesThroughIt) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    {
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("keep me");
    }
    const QString link = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(settings::ReplaceFileAtomically(link, "new", 0600));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArray("keep me"));
    struct stat st {};
    // stat would follow a link, but after the replace the name is a plain file, so its own mode is
    // read.
    ASSERT_EQ(stat(QFile::encodeName(link).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Only entries named dot, the settings file name, dot and six letters or digits are removed, and
// only when they are old regular files. Young files, links, folders and other names stay.
TEST(SettingsFile, AReplaceRemovesOnlyTheTemporariesAKilledWriterLeft) {
    // What a writer killed between creating its temporary file and renaming it leaves, beside
    // what must stay: other names, younger files (another program writing now), links, folders.
    enum Kind { kFile, kLink, kFolder };
    const struct {
        const char* name;
        Kind kind;
        bool old;
        bool removed;
    } entries[] = {
        {".Raredadi.ini.a1B2c3", kFile, true, true},
        {".Raredadi.ini.ZZZZZZ", kFile, true, true},
        {".Raredadi.ini.Q9w8e7", kFile, false, false},  // written since we started
        {".Raredadi.ini.x1y2z", kFile, true, false},    // five letters: not mkstemp's
        {".Raredadi.ini.x1y2z3w", kFile, true, false},  // seven
        {".Raredadi.ini.x1-2z3", kFile, true, false},   // not a letter or digit
        {".Raredadi.ini.L1nk00", kLink, true, false},   // a link is never ours
        {".Raredadi.ini.D1r000", kFolder, true, false},
        {".temp.tmp.a1B2c3", kFile, true, false},     // another file's temporary
        {"Raredadi.ini.a1B2c3", kFile, true, false},  // no leading dot
    };
    QTemporaryDir dir;
    // The empty target for the link entry. It must still exist at the end, showing the cleanup
    // never followed the link.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Access and modification times, both set far in the past.
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const auto& e : entries) {
        const QString p = dir.filePath(QString::fromLatin1(e.name));
        if (e.kind == kFile) {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("half a settings file");
        } else if (e.kind == kLink) {
            ASSERT_TRUE(QFile::link(elsewhere, p));
        } else {
            ASSERT_TRUE(QDir().mkpath(p));
        }
        if (e.old) {
            // AT_SYMLINK_NOFOLLOW dates the link itself, so the link is kept for being a link, not
            // for being young.
            ASSERT_EQ(
                utimensat(AT_FDCWD, QFile::encodeName(p).constData(), longAgo, AT_SYMLINK_NOFOLLOW),
                0);
        }
    }
    // Top 1 and Left 2 with both reserved values absent. The only point of this write is the
    // cleanup it performs.
    ASSERT_TRUE(settings::WriteSettingsFile(dir.filePath(QStringLiteral("Raredadi.ini")), 1, 2,
                                            std::nullopt, std::nullopt));
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        // exists() follows links; isSymLink() also counts a link whose target is gone as still
        // present.
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(e.name))) ||
                      QFileInfo(dir.filePath(QString::fromLatin1(e.name))).isSymLink(),
                  !e.removed);
    }
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

// One separator is added to a folder without one. The root, and an empty path, both give a single
// slash.
TEST(SettingsFile, FolderGetsOneTrailingSeparator) {
    EXPECT_EQ(settings::WithTrailingSeparator(QStringLiteral("/home/kim/.config")),
              QStringLiteral("/home/kim/.config/"));
    EXPECT_EQ(settings::WithTrailingSeparator(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(settings::WithTrailingSeparator(QString()), QStringLiteral("/"));
    // When XDG_CONFIG_HOME is set, its value is returned as given, with no separator added.
    qputenv("XDG_CONFIG_HOME", "/tmp/some/config");
    EXPECT_EQ(settings::WindowsDirectory(), QStringLiteral("/tmp/some/config"));
}

}  // namespace

#include "player/aids/history_file.h"

#include "full_disk.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

aids::GameRecord Game(int minute, bool won) {
    aids::GameRecord r;
    r.time = QDateTime(QDate(2026, 12, 13), QTime(0, minute), Qt::UTC);
    r.dealer = QStringLiteral("Dealer");
    r.players = {QStringLiteral("Bob"), QStringLiteral("Kim")};
    r.dealt = {13, 26, 5, 9 + 39, 2};  // Kc Kd 5c 9s 2c
    r.discarded = {48, 2};
    r.final = {13, 26, 5, 5 + 13, 12 + 26};  // Kc Kd 5c 5d Qh: two pair
    r.hand = QStringLiteral("Two pair, kings and fives");
    r.winners = {won ? QStringLiteral("Kim") : QStringLiteral("Bob")};
    r.winningHand = QStringLiteral("Two pair, kings and fives");
    r.won = won;
    r.check = QStringLiteral("checked");
    return r;
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(HistoryFile, GamesAreAppendedAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deeper/history.jsonl"));
    ASSERT_EQ(aids::AppendHistory(path, Game(1, true)), QString());
    ASSERT_EQ(aids::AppendHistory(path, Game(2, false)), QString());
    const aids::HistoryRead read = aids::ReadHistory(path);
    ASSERT_EQ(read.games.size(), 2u);
    EXPECT_EQ(read.unreadableLines, 0);
    EXPECT_EQ(aids::RecordLine(read.games[0]), aids::RecordLine(Game(1, true)));
    EXPECT_EQ(aids::RecordLine(read.games[1]), aids::RecordLine(Game(2, false)));
    const aids::HistoryTotals t = aids::Totals(read.games);
    EXPECT_EQ(t.games, 2);
    EXPECT_EQ(t.wins, 1);
    EXPECT_EQ(t.bestHand, QStringLiteral("Two pair, kings and fives"));
    EXPECT_EQ(t.draws[2], 2);
    EXPECT_EQ(t.improved[2], 2);  // a pair became two pair
}

// A line goes in whole or not at all: on a full disk the file stays as it was, and the next game
// after room came back is one whole line after the others. The file is the user's alone.
TEST(HistoryFile, AFullDiskLeavesNoPartOfALine) {
    testing_support::FullDisk disk;
    const QString path = disk.path(QStringLiteral("rodir-edozaz/history.jsonl"));
    ASSERT_EQ(aids::AppendHistory(path, Game(1, true)), QString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray before = Read(path);
    // Longer than the room left in the last page the file holds, whatever that is.
    aids::GameRecord big = Game(2, false);
    big.players = {QString(6000, QLatin1Char('n')), QStringLiteral("Kim")};

    disk.Fill();
    EXPECT_FALSE(aids::AppendHistory(path, big).isEmpty());
    EXPECT_EQ(Read(path), before);
    disk.Free();
    ASSERT_EQ(aids::AppendHistory(path, Game(3, false)), QString());
    const aids::HistoryRead read = aids::ReadHistory(path);
    EXPECT_EQ(read.unreadableLines, 0);
    ASSERT_EQ(read.games.size(), 2u);
    EXPECT_EQ(aids::RecordLine(read.games[1]), aids::RecordLine(Game(3, false)));
}

// Whatever the file held before stays in it, byte for byte; what can be read is read.
TEST(HistoryFile, DamagedOrForeignFilesAreReadAsFarAsTheyCanBeAndKept) {
    const QByteArray good = aids::RecordLine(Game(1, true));
    const struct {
        const char* what;
        QByteArray before;
        int readable;    // records read before the new one is added
        int unreadable;  // lines skipped
    } cases[] = {
        {"a line cut short at the end", good + "\n" + good.left(40), 1, 1},
        {"garbage between good lines", good + "\n\x01\x02garbage\xff\n" + good + "\n", 2, 1},
        {"another program's CSV", "time,dealer,hand\n12:00,Bob,flush\n", 0, 2},
        {"JSON of another shape", "{\"format\":\"something else\"}\n[1,2,3]\n", 0, 2},
        {"a record with a wrong field",
         QByteArray(good).replace("\"dealt\":[", "\"dealt\":[\"x\","), 0, 1},
        {"Windows line ends and blank lines", good + "\r\n\r\n" + good + "\r\n", 2, 0},
        {"an empty file", "", 0, 0},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.jsonl"));
        Write(path, c.before);
        aids::HistoryRead read = aids::ReadHistory(path);
        EXPECT_EQ(int(read.games.size()), c.readable) << c.what;
        EXPECT_EQ(read.unreadableLines, c.unreadable) << c.what;
        EXPECT_TRUE(read.error.isEmpty()) << c.what;

        ASSERT_EQ(aids::AppendHistory(path, Game(5, false)), QString()) << c.what;
        const QByteArray after = Read(path);
        EXPECT_TRUE(after.startsWith(c.before)) << c.what;
        read = aids::ReadHistory(path);
        ASSERT_EQ(int(read.games.size()), c.readable + 1) << c.what;
        EXPECT_EQ(read.unreadableLines, c.unreadable) << c.what;
        EXPECT_EQ(read.games.back().time, Game(5, false).time) << c.what;
    }
}

TEST(HistoryFile, APlaceThatIsNoFileIsReportedAndLeftAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("history.jsonl")));
    EXPECT_FALSE(aids::ReadHistory(path).error.isEmpty());
    EXPECT_FALSE(aids::AppendHistory(path, Game(1, true)).isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());
    // No history yet is no error.
    EXPECT_TRUE(aids::ReadHistory(dir.filePath(QStringLiteral("none.jsonl"))).error.isEmpty());
}

TEST(HistoryFile, LivesInTheDataFolder) {
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    EXPECT_EQ(aids::DefaultHistoryPath(),
              dir.path() + QStringLiteral("/rodir-edozaz/history.jsonl"));
}

}  // namespace

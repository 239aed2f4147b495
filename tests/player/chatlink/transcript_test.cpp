// Reading the chat text into lines, cutting at the dealer's last banner, finding the dealer, and
// the spool file.
#include "player/chatlink/transcript.h"
#include "game_script.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using game_script::Banner;
using game_script::GameTable;

const QString kMarker = game::BuildDealerMarker();

QString S(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Each line is shown in brackets with LF and NUL written out, so a failing comparison shows line
// bounds, empty lines and invisible characters, and {"a","b"} cannot look like {"ab"}.
QString Lines(const QStringList& lines) {
    QStringList shown;
    for (const QString& l : lines) {
        QString s = l;
        s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        s.replace(QChar(0), QStringLiteral("\\0"));
        shown << QLatin1Char('[') + s + QLatin1Char(']');
    }
    return shown.join(QString());
}

// Reads a spool file back the way the lines are defined: a line ends at CR LF or a lone CR,
// the file's end ends the reading.
QStringList ReadBack(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("<unreadable>")};
    }
    const QByteArray bytes = file.readAll();
    QStringList lines;
    QByteArray line;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // A CR always ends a line, and an LF right after it is swallowed as part of the same
        // break.
        if (bytes[i] == '\r') {
            lines << QString::fromUtf8(line);
            line.clear();
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += bytes[i];
        }
    }
    // Text after the last CR is a line with no closing break; an empty remainder adds nothing, so
    // a file that ends in a break gains no extra empty line.
    if (!line.isEmpty()) {
        lines << QString::fromUtf8(line);
    }
    return lines;
}

struct SplitCase {
    const char* what;
    QString text;
    QStringList lines;
};

std::vector<SplitCase> SplitCases() {
    // A NUL in the middle of a line must survive both the split and the spool.
    QString nul = QStringLiteral("a");
    nul += QChar(0);
    nul += QStringLiteral("b");
    // An unpaired high surrogate and an unpaired low surrogate, one on each side of a CR LF.
    QString lone = QStringLiteral("x");
    lone += QChar(0xD800);
    lone += QStringLiteral("y\r\n");
    lone += QChar(0xDC00);
    // A character outside the Basic Multilingual Plane, stored as a surrogate pair, must come
    // through whole.
    const QString pair = S(u"\U0001F600 ok");
    // Only CR LF and a lone CR break lines, and n breaks give n + 1 lines: empty text is one empty
    // line, and a trailing break leaves an empty last line. For example, "a\r\r\nb" gives "a",
    // then "" between the lone CR and the CR LF, then "b".
    return {
        {"empty text", "", {""}},
        {"one line", "abc", {"abc"}},
        {"CR LF", "a\r\nb", {"a", "b"}},
        {"lone CR", "a\rb", {"a", "b"}},
        {"lone LF stays inside", "a\nb", {"a\nb"}},
        {"only lone LFs", "a\nb\nc\n", {"a\nb\nc\n"}},
        {"ends in CR LF", "a\r\n", {"a", ""}},
        {"ends in CR", "a\r", {"a", ""}},
        {"only a break", "\r\n", {"", ""}},
        {"CR before CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"LF before CR", "a\n\rb", {"a\n", "b"}},
        {"two CRs", "\r\r", {"", "", ""}},
        {"CR LF LF", "a\r\n\nb", {"a", "\nb"}},
        {"NUL kept", nul, {nul}},
        {"lone surrogates as UTF-8 gives them back", lone, {"x?y", "?"}},
        {"a surrogate pair is kept", pair, {pair}},
    };
}

TEST(Transcript, LineSplitting) {
    for (const SplitCase& c : SplitCases()) {
        EXPECT_EQ(Lines(chatlink::SplitChatLines(c.text)), Lines(c.lines)) << c.what;
    }
}

// The lines in memory are exactly those that reading the spool file back gives.
TEST(Transcript, LinesMatchTheSpoolReadBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("temp.tmp"));
    // Every case rewrites the same file, so each read-back sees only that case's text.
    for (const SplitCase& c : SplitCases()) {
        ASSERT_TRUE(chatlink::WriteSpoolFile(path, c.text)) << c.what;
        EXPECT_EQ(Lines(chatlink::SplitChatLines(c.text)), Lines(ReadBack(path))) << c.what;
    }
}

struct CutCase {
    const char* what;
    QString text;
    QStringList after;
};

TEST(Transcript, CutAtTheLastBanner) {
    const QString b = QStringLiteral("Kim: ") + kMarker;
    // A look-alike of the banner written with ordinary blanks; it does not contain kMarker, so its
    // line must stay.
    const QString spaced = QStringLiteral("Kim: *** Tollivane Poker Dealer ***");
    // The cut keeps only the lines after the line holding the last marker. A banner on the last
    // line leaves nothing, while a break after it leaves one empty line. An LF does not break
    // lines, so "a\n" + b + "\nz" is a single banner line and only "y" follows it.
    const CutCase cases[] = {
        {"no banner: every line", "a\r\nb", {"a", "b"}},
        {"banner on the first line", b + "\r\nx\r\ny", {"x", "y"}},
        {"banner on the last line", "x\r\n" + b, {}},
        {"banner on the last line, then a break", "x\r\n" + b + "\r\n", {""}},
        {"banner alone", b, {}},
        {"several banners: the last decides",
         b + "\r\nold\r\nLee: " + kMarker + "\r\nnew\r\n" + "Bo: " + kMarker + " again\r\nlast",
         {"last"}},
        {"banner after a lone CR", "x\r" + b + "\ry", {"y"}},
        {"LF inside the banner line", "x\r\na\n" + b + "\nz\r\ny", {"y"}},
        {"a banner with an ordinary blank does not count",
         "x\r\n" + spaced + "\r\ny",
         {"x", spaced, "y"}},
        {"two markers in one line", "x\r\n" + b + b + "\r\ny", {"y"}},
    };
    for (const CutCase& c : cases) {
        EXPECT_EQ(Lines(chatlink::LinesAfterLastBanner(c.text, kMarker)), Lines(c.after)) << c.what;
    }
}

TEST(Transcript, FindDealerNamesTheSpeakerOfTheLastBanner) {
    struct NameCase {
        const char* what;
        QStringList lines;
        QString typed;
        QString host;
    };
    // The speaker is the trimmed text before the ": " that precedes the marker. If the last banner
    // leaves no name, the host becomes empty and the typed name is dropped. Only when no line
    // holds the marker does the typed name stay. The last banner wins even when another avatar
    // speaks it.
    const NameCase cases[] = {
        {"spoken banner", {"x", Banner("Kim")}, "typed", "Kim"},
        {"the last banner decides", {Banner("Kim"), "x", Banner("Lee"), "y"}, "", "Lee"},
        {"banner on the first line", {Banner("Kim"), "a", "b"}, "", "Kim"},
        {"no banner keeps the typed name", {"Kim: hello"}, "typed", "typed"},
        {"two characters before the marker", {": " + kMarker}, "typed", ""},
        {"one character before the marker", {"K" + kMarker}, "typed", ""},
        {"the marker first in the line", {kMarker}, "typed", ""},
        {"an avatar repeating the banner", {Banner("Kim"), "Mallory: " + kMarker}, "", "Mallory"},
        {"blanks around the name", {"  Kim : " + kMarker}, "", "Kim"},
    };
    for (const NameCase& c : cases) {
        GameTable t;
        for (const QString& line : c.lines) {
            t.Say(line);
        }
        // The name is typed after the chat is said and before the search, so it is what a found
        // banner has to override.
        t.game.TypeDealerName(c.typed);
        t.game.FindDealer();
        EXPECT_EQ(t.game.controls().HostName, c.host) << c.what;
        // ChatList receives every line, the banner lines included, and is not cut at the banner.
        EXPECT_EQ(t.game.controls().ChatList, c.lines) << c.what;
    }
}

TEST(Transcript, NoTextDeliveredReadsWhatWorldTextHeld) {
    GameTable t;
    t.link.deliverText = false;
    t.game.ReadDealerLines();
    // With nothing delivered, the read falls back to what the world text held before any chat.
    EXPECT_EQ(t.game.controls().ChatList, QStringList{QStringLiteral("Text1")});
    t.link.deliverText = true;
    t.Say(QStringLiteral("hello"));
    t.game.ReadDealerLines();
    t.link.deliverText = false;
    t.game.ReadChatLines();
    // A later read that gets no text keeps the lines from the last delivered read.
    EXPECT_EQ(t.game.controls().ChatList, QStringList{QStringLiteral("hello")});
}

// The spool file in the current folder, as the program leaves it by default.
class SpoolFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        // The current folder is switched to the temporary folder so that the relative spool path
        // lands inside it; TearDown switches back.
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
        table_.game.SetSpoolPath(QStringLiteral("temp.tmp"));
        // A line said before the banner checks that the spool receives the whole text, not only
        // the part after the cut.
        table_.Say(QStringLiteral("Ann: private matters"));
        table_.Say(Banner(QStringLiteral("Kim")));
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    QString Spool() const { return dir_.filePath(QStringLiteral("temp.tmp")); }

    QTemporaryDir dir_;
    QString previous_;
    GameTable table_;
};

TEST_F(SpoolFile, HoldsTheTextReadableByTheUserOnly) {
    table_.game.FindDealer();
    QFile file(Spool());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the whole transcript in UTF-8, closed by one CR LF.
    EXPECT_EQ(file.readAll(), (table_.link.transcript + QStringLiteral("\r\n")).toUtf8());
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(Spool()).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Only the owner's read and write bits may be set, with no special bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(table_.game.SpoolError().isEmpty());
    // Left in place; rewritten by the next read.
    table_.Say(QStringLiteral("more"));
    // The next read writes the file again, now with the new line at its end.
    table_.game.ReadDealerLines();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("more\r\n"));
}

TEST_F(SpoolFile, SymbolicLinkIsReplacedNotFollowed) {
    const QString target = dir_.filePath(QStringLiteral("victim"));
    {
        QFile victim(target);
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("keep me");
    }
    // The spool path is made a link to an existing file that must come through the read untouched.
    ASSERT_EQ(symlink("victim", QFile::encodeName(Spool()).constData()), 0);
    table_.game.FindDealer();
    // The dealer is still found from the text in memory while the link is being replaced.
    EXPECT_EQ(table_.game.controls().HostName, QStringLiteral("Kim"));
    EXPECT_FALSE(QFileInfo(Spool()).isSymLink());
    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("keep me"));
}

TEST_F(SpoolFile, DanglingSymbolicLinkCreatesNothingBehindIt) {
    // The link points into a folder that does not exist, so following it could only fail or create
    // something elsewhere.
    ASSERT_EQ(symlink("/nonexistent-rodir/elsewhere", QFile::encodeName(Spool()).constData()), 0);
    table_.game.ReadChatLines();
    EXPECT_FALSE(QFileInfo(Spool()).isSymLink());
    EXPECT_TRUE(QFileInfo(Spool()).isFile());
}

// A spool that cannot be written leaves the click working from the text in memory.
TEST_F(SpoolFile, UnwritableSpoolDoesNotStopTheClick) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("a-folder")));
    // Three ways to fail: the parent folder is missing, the path lies under /proc, or a folder
    // already sits at that path.
    const QString unwritable[] = {
        dir_.filePath(QStringLiteral("missing-folder/temp.tmp")),
        QStringLiteral("/proc/rodir-no-such-place/temp.tmp"),
        dir_.filePath(QStringLiteral("a-folder")),  // a folder stands where the file would go
    };
    for (const QString& path : unwritable) {
        GameTable t;
        t.game.SetSpoolPath(path);
        t.Say(Banner(QStringLiteral("Kim")));
        t.Say(game_script::Deal(QStringLiteral("Kim"), {1, 2, 3, 4, 5}));
        t.game.Play(game::Move::Register);
        EXPECT_EQ(t.game.controls().HostName, QStringLiteral("Kim")) << path.toStdString();
        t.game.Play(game::Move::GetCards);
        EXPECT_EQ(t.Hand(), (std::vector<int>{1, 2, 3, 4, 5})) << path.toStdString();
        // Register and GetCards still succeed from memory, and the write failure is kept for
        // SpoolError.
        EXPECT_FALSE(t.game.SpoolError().isEmpty()) << path.toStdString();
    }
}

TEST_F(SpoolFile, ReadOnlyFolder) {
    // Root ignores the folder's permission bits, so the write would succeed and the test would
    // prove nothing.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    ASSERT_EQ(chmod(QFile::encodeName(dir_.path()).constData(), 0555), 0);
    table_.game.FindDealer();
    // Write permission is given back before any check runs, so the temporary folder can still be
    // removed.
    chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    EXPECT_EQ(table_.game.controls().HostName, QStringLiteral("Kim"));
    EXPECT_FALSE(table_.game.SpoolError().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Spool()));
}

TEST_F(SpoolFile, EmptyPathWritesNone) {
    // An empty spool path turns the spool off entirely, yet the dealer is still found.
    table_.game.SetSpoolPath(QString());
    table_.game.FindDealer();
    EXPECT_FALSE(QFileInfo::exists(Spool()));
    EXPECT_EQ(table_.game.controls().HostName, QStringLiteral("Kim"));
}

}  // namespace

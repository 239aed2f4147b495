// The chat window's view over the built-in locale: time stamps, highlighted mentions and the
// attention they ask for, clickable links, muted dealer lines, the log, and the View menu's
// settings kept between runs. None of it changes the transcript.
#include "chat/client/client_core.h"
#include "chat/client/client_options.h"
#include "chat/client/client_settings.h"
#include "chat/client/client_window.h"
#include "chat/client/local_locale.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

// With this, gtest prints a failing comparison of URL lists as text rather than raw bytes. It is
// declared beside QUrl so that argument-dependent lookup finds it.
inline void PrintTo(const QUrl& url, std::ostream* os) {
    *os << url.toString().toStdString();
}

namespace client {
namespace {

// A window over a core over the practice locale, with two other avatars entered before the window
// is shown. Every test's view therefore starts with their two arrival lines. dir comes first so
// that the log folder's path is valid during construction.
class ClientViewTest : public ::testing::Test {
protected:
    ClientViewTest() : locale(QStringLiteral("Kim")), core(locale), window(core) {
        window.SetLogFolder(LogFolder());
        // Clicked links are recorded in opened instead of being handed to the desktop. opened is
        // only filled on a click, long after construction.
        window.SetLinkOpener([this](const QUrl& url) { opened << url; });
        locale.Start();
        locale.Enter(QStringLiteral("Ann"));
        locale.Enter(QStringLiteral("Dealer"));
        window.show();
    }
    QString SettingsPath() const { return dir.filePath(QStringLiteral("client-settings.conf")); }
    QString LogFolder() const { return dir.filePath(QStringLiteral("logs")); }
    // Reads today's log file, or gives an empty array if none was written.
    QByteArray TodaysLog() const {
        QFile f(QDir(LogFolder()).filePath(ChatLog::FileName(QDate::currentDate())));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Actions are looked up by their object names, which the tests treat as fixed.
    QAction* Action(const char* name) const {
        return window.findChild<QAction*>(QString::fromLatin1(name));
    }
    // Lines reach the view in batches, so the pending batch is flushed before the view is read.
    QStringList ViewLines() {
        window.FlushLines();
        return window.transcriptView()->toPlainText().split(QLatin1Char('\n'));
    }
    // The view's block that holds `text`, and the format at `text`'s `offset`-th character.
    QTextCharFormat FormatAt(const QString& text, int offset = 0) {
        window.FlushLines();
        QTextDocument* doc = window.transcriptView()->document();
        const QTextCursor found = doc->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor at(doc);
        // A cursor's charFormat is that of the character before its position. The +1 therefore
        // reads the character at the offset.
        at.setPosition(found.selectionStart() + offset + 1);  // the format before the position
        return at.charFormat();
    }

    QTemporaryDir dir;
    LocalLocale locale;
    ClientCore core;
    ClientWindow window;
    QList<QUrl> opened;
};

TEST_F(ClientViewTest, StampsAndLooksAreTheViewsOnlyAndTheTranscriptStaysAsItCame) {
    window.UseSettings(ClientSettings{}, SettingsPath());
    const QStringList said = {
        "Ann: hello Kim, see www.example.org/cards.",
        "Ann: Kimberly is not you",
        "Kim: I am Kim",
        "ESP from Dealer: DEAL0102030405",
        "Dealer: HANDS " + QStringLiteral("0102030405").repeated(6),
        "ESP from Dealer: You have seat 1.",
    };
    locale.SayAs(QStringLiteral("Ann"), QStringLiteral("hello Kim, see www.example.org/cards."));
    locale.SayAs(QStringLiteral("Ann"), QStringLiteral("Kimberly is not you"));
    core.UserInput(QStringLiteral("I am Kim"));
    locale.EspAs(QStringLiteral("Dealer"), QStringLiteral("Kim"), QStringLiteral("DEAL0102030405"));
    locale.SayAs(QStringLiteral("Dealer"), "HANDS " + QStringLiteral("0102030405").repeated(6));
    locale.EspAs(QStringLiteral("Dealer"), QStringLiteral("Kim"),
                 QStringLiteral("You have seat 1."));

    QStringList shown = ViewLines();
    // The lines shown before the said lines are the arrivals the fixture made.
    const qsizetype arrivals = shown.size() - said.size();
    ASSERT_GE(arrivals, 0);
    const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d\\] "));
    for (qsizetype i = 0; i < said.size(); ++i) {
        const QString line = shown[arrivals + i];
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
        // The stamp "[hh:mm] " is eight characters long; what follows it must be the line exactly
        // as it came.
        EXPECT_EQ(line.mid(8), said[i]);
    }
    // What side programs read is the lines as they came.
    EXPECT_TRUE(QString::fromUtf8(core.TranscriptText()).endsWith(said.join(u"\r\n")));

    const QColor muted(0x80, 0x80, 0x80);
    // The first line mentions the user, so it is highlighted. Offset 22 falls inside its web
    // address, which is "Ann: hello Kim, see " (20 characters) plus two, and is a link. Offset 12
    // falls inside the mentioned name and is not.
    EXPECT_TRUE(FormatAt(said[0]).background().style() != Qt::NoBrush);  // a mention
    EXPECT_TRUE(FormatAt(said[0], 22).isAnchor());
    EXPECT_TRUE(FormatAt(said[0], 22).fontUnderline());
    EXPECT_FALSE(FormatAt(said[0], 12).isAnchor());
    // A name that merely begins with the user's name is not a mention.
    EXPECT_EQ(FormatAt(said[1]).background().style(), Qt::NoBrush);
    // The user's own line is never highlighted, even though it contains the user's name.
    EXPECT_EQ(FormatAt(said[2]).background().style(), Qt::NoBrush);  // the user's own line
    // This dealer ESP is shown muted and without highlight, while the dealer's plain-worded ESP at
    // the end is highlighted as addressed to the user.
    EXPECT_EQ(FormatAt(said[3]).foreground().color(), muted);
    EXPECT_EQ(FormatAt(said[3]).background().style(), Qt::NoBrush);  // muted, not a mention
    EXPECT_EQ(FormatAt(said[4]).foreground().color(), muted);
    EXPECT_TRUE(FormatAt(said[5]).background().style() != Qt::NoBrush);  // an ESP to the user

    // Without stamps from now on; what is shown stays.
    Action("ShowTimestamps")->trigger();
    // Switching stamps off changes only lines shown from then on: the line before keeps its stamp.
    locale.SayAs(QStringLiteral("Ann"), QStringLiteral("later"));
    shown = ViewLines();
    EXPECT_EQ(shown.last(), QStringLiteral("Ann: later"));
    EXPECT_TRUE(stamp.match(shown[shown.size() - 2]).hasMatch());
}

// Attention is asked only while another window is active. A plain line, the user's own line and a
// muted dealer ESP ask for none, and a batch holding a mention asks once however many it holds.
TEST_F(ClientViewTest, AMentionAsksForAttentionOnlyWhileTheWindowIsNotActive) {
    QSignalSpy asked(&window, &ClientWindow::attentionAsked);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    locale.SayAs(QStringLiteral("Ann"), QStringLiteral("kim: your turn"));
    window.FlushLines();
    EXPECT_EQ(asked.count(), 0);

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(window.isActiveWindow());
    locale.SayAs(QStringLiteral("Ann"), QStringLiteral("nothing for you"));
    core.UserInput(QStringLiteral("Kim here"));  // the user's own line
    locale.EspAs(QStringLiteral("Dealer"), QStringLiteral("Kim"),
                 QStringLiteral("REDEAL0102030405"));
    window.FlushLines();
    EXPECT_EQ(asked.count(), 0);
    locale.SayAs(QStringLiteral("Ann"), QStringLiteral("Kim, your turn"));
    locale.EspAs(QStringLiteral("Dealer"), QStringLiteral("Kim"), QStringLiteral("Your seat?"));
    window.FlushLines();
    EXPECT_EQ(asked.count(), 1);  // once for the batch

    // A mention in a batch so long that it scrolls out before it is ever shown still asks.
    locale.SayAs(QStringLiteral("Ann"), QStringLiteral("kim: look up"));
    // kViewLines further lines push the mention out of the view before the batch is ever shown,
    // yet the batch still asks for attention.
    for (int i = 0; i < ClientWindow::kViewLines; ++i) {
        locale.SayAs(QStringLiteral("Ann"), QStringLiteral("line %1").arg(i));
    }
    window.FlushLines();
    EXPECT_FALSE(window.transcriptView()->toPlainText().contains(QStringLiteral("look up")));
    EXPECT_EQ(asked.count(), 2);
}

TEST_F(ClientViewTest, LinksShowAPointingHandAndOpenOnAClick) {
    window.resize(600, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    locale.SayAs(QStringLiteral("Ann"), QStringLiteral("go https://example.org/a_(b) now"));
    locale.SayAs(QStringLiteral("Ann"), QStringLiteral("not ftp://example.org/x"));
    window.FlushLines();
    QPlainTextEdit* view = window.transcriptView();
    QWidget* viewport = view->viewport();
    // Points at the middle of the character three positions into the found text, in viewport
    // coordinates.
    const auto pointAt = [&](const QString& text) {
        QTextCursor c = view->document()->find(text);
        c.setPosition(c.selectionStart() + 3);
        return view->cursorRect(c).center();
    };
    // The view's usual cursor shape, which it must return to when the pointer is off a link.
    const Qt::CursorShape text = viewport->cursor().shape();
    const QPoint link = pointAt(QStringLiteral("https://example.org"));
    QTest::mouseMove(viewport, link);
    EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, link);
    // The parentheses belong to the address and are kept in the link.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a_(b)"))}));

    // Near the link's end, and in a line of many links, each opens its own.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointAt(QStringLiteral("_(b) now")));
    locale.SayAs(QStringLiteral("Ann"), QStringLiteral("www.a.org www.b.org, http://c.org."));
    window.FlushLines();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointAt(QStringLiteral("www.b.org")));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointAt(QStringLiteral("c.org.")));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a_(b)")),
                                   QUrl(QStringLiteral("https://example.org/a_(b)")),
                                   QUrl(QStringLiteral("http://www.b.org")),
                                   QUrl(QStringLiteral("http://c.org"))}));

    // An ftp address is not made a link: the cursor stays the view's own, and the click opens
    // nothing, so the count stays at 4.
    const QPoint plain = pointAt(QStringLiteral("ftp://example.org"));
    QTest::mouseMove(viewport, plain);
    EXPECT_EQ(viewport->cursor().shape(), text);  // the view's own again
    QTest::mouseClick(viewport, Qt::LeftButton, {}, plain);
    EXPECT_EQ(opened.size(), 4);

    // However many different links come, the view's formats stay few.
    for (int i = 0; i < 2000; ++i) {
        // Two thousand distinct links, each line also a mention. Fewer than 40 formats afterwards
        // shows that formats are shared rather than made one per link.
        locale.SayAs(QStringLiteral("Ann"), QStringLiteral("http://x%1.org Kim").arg(i));
    }
    window.FlushLines();
    EXPECT_LT(view->document()->allFormats().size(), 40);
}

// The defaults show stamps and keep no log. Each toggle of a View-menu action is written to the
// settings file at once, as reloading right after the trigger shows.
TEST_F(ClientViewTest, TheViewMenusSettingsAreKeptForTheNextRun) {
    ASSERT_EQ(LoadClientSettings(SettingsPath()).showTimestamps, true);  // the defaults
    ASSERT_EQ(LoadClientSettings(SettingsPath()).keepLog, false);
    window.UseSettings(LoadClientSettings(SettingsPath()), SettingsPath());
    EXPECT_TRUE(Action("ShowTimestamps")->isChecked());
    EXPECT_FALSE(Action("KeepLog")->isChecked());
    Action("ShowTimestamps")->trigger();
    Action("KeepLog")->trigger();
    EXPECT_FALSE(window.settings().showTimestamps);
    EXPECT_TRUE(window.settings().keepLog);
    const ClientSettings kept = LoadClientSettings(SettingsPath());
    EXPECT_FALSE(kept.showTimestamps);
    EXPECT_TRUE(kept.keepLog);

    // The command line's choice holds for one run: the file keeps the user's.
    QString message;
    bool help = false;
    // --log and --no-log give an optional choice for one run, and giving both is refused.
    const auto options = ParseClientOptions({"--no-log"}, &message, &help);
    ASSERT_TRUE(options.has_value()) << message.toStdString();
    EXPECT_EQ(options->keepLog, std::optional<bool>(false));
    EXPECT_EQ(ParseClientOptions({"--log"}, &message, &help)->keepLog, std::optional<bool>(true));
    EXPECT_EQ(ParseClientOptions({}, &message, &help)->keepLog, std::nullopt);
    EXPECT_FALSE(ParseClientOptions({"--log", "--no-log"}, &message, &help).has_value());
    ClientWindow next(core);
    ClientSettings run = LoadClientSettings(SettingsPath());
    // The run starts with the command line's --no-log choice, laid over what the file holds.
    run.keepLog = *options->keepLog;
    next.UseSettings(run, SettingsPath());
    next.findChild<QAction*>(QStringLiteral("ShowTimestamps"))->trigger();
    // Toggling stamps rewrites the file, yet the file keeps the user's keepLog of true, not the
    // run's false.
    EXPECT_TRUE(LoadClientSettings(SettingsPath()).showTimestamps);
    EXPECT_TRUE(LoadClientSettings(SettingsPath()).keepLog);
}

// Lines before the log is switched on and after it is switched off stay out of the log. Everything
// in between is logged, even lines the view drops.
TEST_F(ClientViewTest, TheLogHoldsEveryLineWhileItIsOn) {
    window.UseSettings({.showTimestamps = true, .keepLog = false}, SettingsPath());
    locale.SayAs(QStringLiteral("Ann"), QStringLiteral("before the log"));
    window.FlushLines();
    Action("KeepLog")->trigger();
    // More lines at once than the view keeps: the log has them all.
    for (int i = 0; i < ClientWindow::kViewLines + 10; ++i) {
        locale.SayAs(QStringLiteral("Ann"), QStringLiteral("line %1").arg(i));
    }
    window.FlushLines();
    Action("KeepLog")->trigger();
    locale.SayAs(QStringLiteral("Ann"), QStringLiteral("after the log"));
    window.FlushLines();

    const QList<QByteArray> logged = TodaysLog().split('\n');
    QList<QByteArray> lines;
    // Log stamps carry seconds: "[hh:mm:ss] " is eleven characters, which mid(11) strips.
    const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    for (const QByteArray& l : logged) {
        if (l.isEmpty()) {
            continue;
        }
        EXPECT_TRUE(stamp.match(QString::fromUtf8(l)).hasMatch()) << l.toStdString();
        // Notices containing an em dash are the window's own and are skipped, leaving only the
        // said lines to count.
        if (!l.contains("\xe2\x80\x94")) {  // the window's own notices are logged too
            lines << l.mid(11);
        }
    }
    ASSERT_EQ(lines.size(), ClientWindow::kViewLines + 10);
    EXPECT_EQ(lines.first(), "Ann: line 0");
    EXPECT_EQ(lines.last(),
              QByteArray("Ann: line ") + QByteArray::number(ClientWindow::kViewLines + 9));
    // The view holds only kViewLines blocks, ten fewer than the log has.
    EXPECT_EQ(window.transcriptView()->document()->blockCount(), ClientWindow::kViewLines);
}

// A file stands where the log folder should be made, so every write fails. Three flushes still
// show the failure notice only once, and the chat goes on to its last line.
TEST_F(ClientViewTest, ALogThatCannotBeWrittenIsToldOnceAndTheChatGoesOn) {
    QFile block(LogFolder());  // a file where the log's folder should be
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    // No settings path is given here, so nothing is saved for a later run.
    window.UseSettings({.showTimestamps = false, .keepLog = true});
    for (int i = 0; i < 3; ++i) {
        locale.SayAs(QStringLiteral("Ann"), QStringLiteral("line %1").arg(i));
        window.FlushLines();
    }
    const QStringList shown = ViewLines();
    EXPECT_EQ(shown.filter(QStringLiteral("could not be written")).size(), 1)
        << shown.join('\n').toStdString();
    EXPECT_EQ(shown.last(), QStringLiteral("Ann: line 2"));
}

}  // namespace
}  // namespace client

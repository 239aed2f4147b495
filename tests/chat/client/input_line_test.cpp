// The input line's keys, driven by key presses as a user gives them: recalling lines sent (and
// keeping them across runs, without secrets), completing names, and scrolling the transcript.
#include "chat/client/input_line.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>

namespace client {
namespace {

// The input line in a window, with a button after it that Tab would reach.
class InputLineTest : public ::testing::Test {
protected:
    // The layout puts `next` after the line, so a Tab that left the line would move focus there.
    // Key clicks reach the focused widget only once the window is active; the EXPECT fails the
    // test if activation does not come in time, and the constructor then goes on anyway.
    InputLineTest() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(input);
        layout->addWidget(next);
        // The lambda reads `names` each time it is called. A test can therefore fill `names` after
        // construction and the next completion sees it, with no second call to SetNames.
        input->SetNames([this] { return names; });
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        input->setFocus();
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(input, key, modifiers);
    }
    // Types `text`, then sends it as the window does: remembered, and the line cleared.
    void Send(const QString& text) {
        // Remember is given what the line holds after setText rather than `text` itself, so
        // anything the line changes on setting is what gets kept.
        input->setText(text);
        input->Remember(input->text());
        input->clear();
    }
    // The subfolder does not exist beforehand, so writing the history has to create it; the second
    // test checks that folder's mode as well as the file's.
    QString HistoryFile() const { return dir.filePath(QStringLiteral("velmora/input-history")); }

    // The members are destroyed in reverse order: `window` goes first, taking `input` and `next`
    // with it (the layout made them its children), and the temporary folder goes last.
    QTemporaryDir dir;
    QWidget window;
    InputLine* input = new InputLine;
    QPushButton* next = new QPushButton(QStringLiteral("next"));
    QStringList names;
};

// Sending "two" twice in a row and an all-blank line shows which sends the history keeps. Up and
// Down are checked at both ends, and the half-typed draft is given back.
TEST_F(InputLineTest, UpAndDownWalkTheLinesSentAndGiveBackWhatWasTyped) {
    Press(Qt::Key_Up);  // nothing sent yet: nothing changes
    EXPECT_TRUE(input->text().isEmpty());
    for (const char* line : {"one", "two", "two", "  ", "three"}) {
        Send(QString::fromUtf8(line));
    }
    // The five sends keep three entries: the repeated "two" is kept once and "  " is not kept at
    // all.
    EXPECT_EQ(input->history(), (QStringList{"one", "two", "three"}));
    // These keys are typed rather than set, so the line holds a draft of its own for Down to
    // return to past the newest entry.
    QTest::keyClicks(input, QStringLiteral("half typ"));
    QStringList seen;
    for (int i = 0; i < 4; ++i) {  // one more than there are: stays at the oldest
        Press(Qt::Key_Up);
        seen << input->text();
    }
    EXPECT_EQ(seen, (QStringList{"three", "two", "one", "one"}));
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        Press(Qt::Key_Down);
        seen << input->text();
    }
    // Walking down from "one" gives "two", then "three", then the draft. One press more leaves the
    // draft in place.
    EXPECT_EQ(seen, (QStringList{"two", "three", "half typ", "half typ"}));
    // A recalled line sent again starts the walk afresh from the newest.
    Press(Qt::Key_Up);
    // The two presses before this one bring back "three" and then "two". Send clears the line, so
    // the draft that Down returns to afterwards is empty.
    Press(Qt::Key_Up);
    Send(input->text());
    Press(Qt::Key_Up);
    EXPECT_EQ(input->text(), QStringLiteral("two"));
    Press(Qt::Key_Down);
    EXPECT_TRUE(input->text().isEmpty());
}

TEST_F(InputLineTest, TheLinesSentOutliveTheProgramWithinTheCapAndWithoutSecrets) {
    // Nothing exists at that path yet, so there is nothing to load and the history starts empty.
    input->SetHistoryFile(HistoryFile());  // no file yet: nothing to recall
    EXPECT_TRUE(input->history().isEmpty());
    for (int i = 0; i < InputLine::kHistoryLines + 20; ++i) {
        Send(QStringLiteral("line %1").arg(i));
    }
    Send(QStringLiteral("/msg NickServ IDENTIFY hunter2"));
    Send(QStringLiteral("/quote PASS hunter2"));
    Send(QStringLiteral("two\nlines"));
    EXPECT_EQ(input->history().size(), InputLine::kHistoryLines);

    QFile file(HistoryFile());
    // Neither group nor others may read or write the history file; the folder made for it must
    // also be closed to them.
    EXPECT_EQ(file.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("velmora"))) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_FALSE(saved.contains("hunter2"));
    // There is one newline per kept line. This means the line break inside "two\nlines" did not
    // reach the file as a break; it comes back as a blank.
    EXPECT_EQ(saved.count('\n'), InputLine::kHistoryLines);

    // The next run recalls the same lines, newest first; the oldest are gone.
    InputLine next;
    next.SetHistoryFile(HistoryFile());
    EXPECT_EQ(next.history(), input->history());
    EXPECT_EQ(next.history().first(), QStringLiteral("line 21"));
    EXPECT_EQ(next.history().last(), QStringLiteral("two lines"));

    // A file written by hand: longer than the cap, with a secret and blank lines in it.
    file.close();
    // Each number is followed by "\r\n\n", so a blank line comes after every entry. Reading drops
    // the blanks and the secret line and keeps the newest N, which makes kHistoryLines + 4 the
    // last entry.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (int i = 0; i < InputLine::kHistoryLines + 5; ++i) {
        file.write(QByteArray::number(i) + "\r\n\n");
    }
    file.write("/ns identify hunter2\n");
    file.close();
    next.SetHistoryFile(HistoryFile());
    ASSERT_EQ(next.history().size(), InputLine::kHistoryLines);
    EXPECT_EQ(next.history().last(), QString::number(InputLine::kHistoryLines + 4));
}

// Counts the timer events of what `widget` owns (the caret's blinking among them).
class TimerCount : public QObject {
public:
    // The filter is installed on the application, so it sees events sent to every object,
    // including the line's child objects, and not only the widget itself.
    explicit TimerCount(QWidget* widget) : widget_(widget) { qApp->installEventFilter(this); }
    ~TimerCount() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    // It counts Timer events aimed at the widget or at one of its direct children. It returns
    // false, so every event still reaches its target.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer &&
            (watched == widget_ || watched->parent() == widget_)) {
            ++count;
        }
        return false;
    }

private:
    QWidget* widget_;
};

TEST_F(InputLineTest, TheCaretBlinksOnlyForAWhileAfterTheUserTouchedTheLine) {
    // A 100 ms blink period keeps the wait for the blink to end short.
    input->SetBlinkFor(std::chrono::milliseconds(100));
    Press(Qt::Key_A);
    EXPECT_TRUE(input->blinking());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !input->blinking(); }, 5000));
    {
        // Idle: nothing wakes the line, however long it waits.
        TimerCount timers(input);
        // The line is left idle for 1.5 s. Any timer that fires on the line or on one of its
        // children shows up in the count.
        QTest::qWait(1500);
        EXPECT_EQ(timers.count, 0);
    }
    // The first TimerCount's scope has ended, which removed its filter, so only this one is
    // counting now.
    TimerCount timers(input);
    // The full period is restored so the blink lasts long enough for a timer event to be counted.
    input->SetBlinkFor(InputLine::kBlinkFor);
    Press(Qt::Key_B);
    EXPECT_TRUE(input->blinking());
    EXPECT_TRUE(QTest::qWaitFor([&timers] { return timers.count > 0; }, 5000));
    EXPECT_EQ(input->text(), QStringLiteral("ab"));
}

TEST(InputLineSecrets, LinesThatWouldGiveAwayAPasswordAreNeverKept) {
    const struct {
        const char* line;
        bool secret;
    } cases[] = {
        {"/msg NickServ IDENTIFY pw", true},
        {"/MSG nickserv register pw m@x", true},
        {"/esp ChanServ identify #c pw", true},
        {"/query AuthServ auth me pw", true},
        {"/msg Q@CServe.quakenet.org AUTH me pw", true},
        {"/quote PASS pw", true},
        {"/raw oper me pw", true},
        {"/quote AUTHENTICATE cGFzcw==", true},
        {"/quote PRIVMSG NickServ :identify pw", true},
        {"/ns identify pw", true},
        {"/nickserv identify pw", true},
        {"/pass pw", true},
        {"  /oper me pw", true},
        {"/identify pw", true},
        {"/msg Ann my password is pw", false},
        {"/msg Dealer DISCARD0102", false},
        {"hello NickServ", false},
        {"/quote WHO #velmora", false},
        {"/me identifies the card", false},
        {"identify pw", false},
    };
    // The line is streamed into the message, so a failure names the case that broke.
    for (const auto& c : cases) {
        EXPECT_EQ(InputLine::IsSecret(QString::fromUtf8(c.line)), c.secret) << c.line;
    }
}

TEST_F(InputLineTest, TabCompletesANameAndCyclesThroughTheMatches) {
    // "an" matches Ann, Anna and anton, case aside, in list order. Four Tabs therefore go Ann,
    // Anna, anton, Ann, and a Shift+Tab after the first Tab wraps back to anton.
    names = QStringList{"bob", "Ann", "Anna", "Dealer", "anton"};
    struct Case {
        const char* name;
        QString typed;
        int caret;  // -1: at the end
        QList<Qt::Key> keys;
        QString text;  // after the keys
        int caretAfter;
    } cases[] = {
        {"line start gets a comma", "an", -1, {Qt::Key_Tab}, "Ann, ", 5},
        {"case does not matter", "DEA", -1, {Qt::Key_Tab}, "Dealer, ", 8},
        {"mid-line gets a blank", "hi de", -1, {Qt::Key_Tab}, "hi Dealer ", 10},
        {"cycles in order", "an", -1, {Qt::Key_Tab, Qt::Key_Tab}, "Anna, ", 6},
        {"and round again",
         "an",
         -1,
         {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab},
         "Ann, ",
         5},
        {"Shift+Tab goes back", "an", -1, {Qt::Key_Tab, Qt::Key_Backtab}, "anton, ", 7},
        {"before other text", "hi b there", 4, {Qt::Key_Tab}, "hi bob there", 7},
        {"cycling keeps the text after",
         "an there",
         2,
         {Qt::Key_Tab, Qt::Key_Tab},
         "Anna, there",
         6},
        {"no match: nothing", "hi zed", -1, {Qt::Key_Tab}, "hi zed", 6},
        {"nothing before the caret: nothing", "hi ", -1, {Qt::Key_Tab}, "hi ", 3},
        {"typing ends the cycle", "b", -1, {Qt::Key_Tab, Qt::Key_A, Qt::Key_Tab}, "bob, Ann ", 9},
    };
    for (const Case& c : cases) {
        input->setText(c.typed);
        // A caret of -1 stands for the end of the typed text.
        input->setCursorPosition(c.caret < 0 ? int(c.typed.size()) : c.caret);
        for (Qt::Key key : c.keys) {
            // Backtab is sent with Shift held, as a real Shift+Tab arrives.
            Press(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        }
        EXPECT_EQ(input->text(), c.text) << c.name;
        EXPECT_EQ(input->cursorPosition(), c.caretAfter) << c.name;
        // If Tab moved focus to the `next` button, the completion would not be what these cases
        // see.
        EXPECT_TRUE(input->hasFocus()) << c.name;
    }
}

TEST(InputLinePaging, PageUpAndDownScrollTheTranscriptAndTheInputKeepsItsText) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QPlainTextEdit;
    auto* input = new InputLine;
    layout->addWidget(view);
    layout->addWidget(input);
    QStringList lines;
    for (int i = 0; i < 300; ++i) {
        lines << QStringLiteral("line %1").arg(i);
    }
    view->setPlainText(lines.join(u'\n'));
    // Page keys pressed in the line are sent on to this bar, so the transcript scrolls while the
    // text and the focus stay where they are.
    input->SetPageScroller(view->verticalScrollBar());
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    input->setFocus();
    QScrollBar* bar = view->verticalScrollBar();
    // Until the view has laid out its 300 lines, the bar's maximum is not known.
    QCoreApplication::processEvents();  // the view lays out its lines
    // Starting at the bottom gives PageUp room for two pages.
    bar->setValue(bar->maximum());
    input->setText(QStringLiteral("typing"));

    QTest::keyClick(input, Qt::Key_PageUp);
    const int up = bar->value();
    EXPECT_LT(up, bar->maximum());
    // A page each (the view may round a line either way).
    EXPECT_NEAR(bar->maximum() - up, bar->pageStep(), 1);
    QTest::keyClick(input, Qt::Key_PageUp);
    EXPECT_NEAR(bar->value(), up - bar->pageStep(), 1);
    QTest::keyClick(input, Qt::Key_PageDown);
    EXPECT_NEAR(bar->value(), up, 1);
    EXPECT_EQ(input->text(), QStringLiteral("typing"));
    EXPECT_TRUE(input->hasFocus());
}

}  // namespace
}  // namespace client

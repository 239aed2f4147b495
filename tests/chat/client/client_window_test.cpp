// The chat window over the built-in locale: what the user types, what the view shows, and who is
// listed as present.
#include "chat/client/client_window.h"
#include "chat/client/client_core.h"
#include "chat/client/local_locale.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

namespace client {
namespace {

class ClientWindowTest : public ::testing::Test {
protected:
    ClientWindowTest() : locale(QStringLiteral("Kim")), core(locale), window(core) {
        locale.Start();
        locale.Enter(QStringLiteral("Dealer"));
        window.show();
    }
    void Type(const QString& line) {
        window.input()->setFocus();
        QTest::keyClicks(window.input(), line);
        QTest::keyClick(window.input(), Qt::Key_Return);
    }
    // What the view shows once the waiting batch is in.
    QStringList ViewLines() {
        window.FlushLines();
        return window.transcriptView()->toPlainText().split(QLatin1Char('\n'));
    }
    QStringList Present() const {
        QStringList names;
        const QAbstractItemModel* model = window.members()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            names << model->index(i, 0).data().toString();
        }
        return names;
    }
    // The centre of the row that shows `shown`, in the list's viewport.
    QPoint RowCentre(const QString& shown) const {
        const QAbstractItemModel* model = window.members()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->index(i, 0).data().toString() == shown) {
                return window.members()->visualRect(model->index(i, 0)).center();
            }
        }
        ADD_FAILURE() << "no row " << shown.toStdString();
        return {};
    }

    LocalLocale locale;
    ClientCore core;
    ClientWindow window;
};

TEST_F(ClientWindowTest, TypedLinesGoOutAndShowInTheView) {
    EXPECT_EQ(Present(), (QStringList{"Dealer", "Kim"}));
    Type(QStringLiteral("hello all"));
    Type(QStringLiteral("/esp Dealer I'm in"));
    locale.EspAs(QStringLiteral("Dealer"), QStringLiteral("Kim"),
                 QStringLiteral("You have seat 1."));
    EXPECT_EQ(ViewLines(),
              (QStringList{"Dealer has arrived.", "Kim: hello all", "ESP to Dealer: I'm in",
                           "ESP from Dealer: You have seat 1."}));
    EXPECT_TRUE(window.input()->text().isEmpty());
    EXPECT_EQ(QString::fromUtf8(core.TranscriptText()), ViewLines().join(QStringLiteral("\r\n")));
}

TEST_F(ClientWindowTest, AFailedLineStaysInTheInputAndTheViewSaysWhy) {
    Type(QStringLiteral("/esp Nobody hi"));
    EXPECT_EQ(window.input()->text(), QStringLiteral("/esp Nobody hi"));
    ASSERT_FALSE(ViewLines().isEmpty());
    EXPECT_TRUE(ViewLines().last().contains(QStringLiteral("Not sent (no such avatar")))
        << ViewLines().last().toStdString();
    // The notice is the window's own: the transcript the link hands out has no such line.
    EXPECT_FALSE(QString::fromUtf8(core.TranscriptText()).contains(QStringLiteral("Not sent")));
    locale.Leave(QStringLiteral("Dealer"));
    EXPECT_EQ(Present(), (QStringList{"Kim"}));
}

// A name in the list starts an ESP to it: by a double-click, by Return, or from its menu, which
// also copies the name. The input then holds "/esp Name " with the caret at its end, ready for the
// text.
TEST_F(ClientWindowTest, ANameInTheListStartsAnEsp) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    locale.Enter(QStringLiteral("Ann"));
    QWidget* viewport = window.members()->viewport();
    window.input()->setText(QStringLiteral("half a thought"));
    window.members()->setFocus();
    // A widget gets a double-click as a press, then the double-click itself.
    QTest::mousePress(viewport, Qt::LeftButton, {}, RowCentre(QStringLiteral("Dealer")));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, RowCentre(QStringLiteral("Dealer")));
    EXPECT_EQ(window.input()->text(), QStringLiteral("/esp Dealer "));
    EXPECT_EQ(window.input()->cursorPosition(), window.input()->text().size());
    EXPECT_TRUE(window.input()->hasFocus());
    // Typed on from there, it goes to the name clicked.
    Type(QStringLiteral("hi"));
    EXPECT_EQ(ViewLines().last(), QStringLiteral("ESP to Dealer: hi"));

    // By keys alone: Return on the name the keys are at.
    window.members()->setFocus();
    window.members()->setCurrentIndex(window.members()->indexAt(RowCentre(QStringLiteral("Ann"))));
    QTest::keyClick(window.members(), Qt::Key_Return);
    EXPECT_EQ(window.input()->text(), QStringLiteral("/esp Ann "));
    EXPECT_TRUE(window.input()->hasFocus());

    const struct {
        const char* action;
        QString input;
        QString clipboard;
    } cases[] = {
        {"Send ESP", QStringLiteral("/esp Ann "), QStringLiteral("before")},
        {"Copy name", QString(), QStringLiteral("Ann")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        window.input()->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        emit window.members()->customContextMenuRequested(RowCentre(QStringLiteral("Ann")));
        auto* menu = window.findChild<QMenu*>(QStringLiteral("MemberMenu"));
        ASSERT_NE(menu, nullptr);
        QStringList offered;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            offered << a->text();
            if (a->text() == QLatin1String(c.action)) {
                chosen = a;
            }
        }
        EXPECT_EQ(offered, (QStringList{"Send ESP", "Copy name"}));
        ASSERT_NE(chosen, nullptr);
        chosen->trigger();
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.input()->text(), c.input);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
    }
    // Below the last name there is nothing to act on.
    emit window.members()->customContextMenuRequested(QPoint(2, viewport->height() - 2));
    EXPECT_EQ(window.findChild<QMenu*>(QStringLiteral("MemberMenu")), nullptr);
}

// The view stays at its end as lines and banners come, long wrapped lines among them, unless
// the user scrolled up; then it stays where the user left it and says that new lines are below.
TEST_F(ClientWindowTest, TheViewFollowsNewLinesUnlessTheUserScrolledUp) {
    window.resize(420, 260);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QScrollBar* bar = window.transcriptView()->verticalScrollBar();
    QWidget* below = window.findChild<QWidget*>(QStringLiteral("NewLinesBelow"));
    ASSERT_NE(below, nullptr);
    const QString longLine = QStringLiteral(
        "Dealer: The cards are out. ESP me your discard within 60 seconds (at most 3 cards), or "
        "\"I Fold!\" to fold.");
    for (int batch = 0; batch < 6; ++batch) {
        for (int i = 0; i < 21; ++i) {
            locale.SayAs(QStringLiteral("Dealer"),
                         i % 3 ? QStringLiteral("line %1").arg(i) : longLine);
        }
        window.FlushLines();
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), bar->maximum()) << "batch " << batch;
        EXPECT_FALSE(below->isVisible());
    }
    // The user scrolls up: the view stays there, and says that more came.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    const int left = bar->value();
    ASSERT_LT(left, bar->maximum());
    EXPECT_FALSE(window.following());
    locale.SayAs(QStringLiteral("Dealer"), longLine);
    window.FlushLines();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), left);
    EXPECT_TRUE(below->isVisible());
    // Back at the end by hand: it follows again.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_FALSE(below->isVisible());
    locale.SayAs(QStringLiteral("Dealer"), longLine);
    window.FlushLines();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}

// The topic shows above the view, cut to its width with its whole text in the tooltip, and
// goes when there is none.
TEST_F(ClientWindowTest, TheTopicShowsAboveTheViewWhenThereIsOne) {
    window.resize(300, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLabel* topic = window.topicLabel();
    EXPECT_FALSE(topic->isVisible());
    Type(QStringLiteral("/topic Five card draw"));
    EXPECT_TRUE(topic->isVisible());
    EXPECT_EQ(topic->text(), QStringLiteral("Five card draw"));
    const QString longTopic = QStringLiteral("Five card draw, ") + QString(200, u'x');
    Type(QStringLiteral("/topic ") + longTopic);
    EXPECT_EQ(topic->toolTip(), longTopic);
    EXPECT_TRUE(topic->text().endsWith(QChar(0x2026))) << topic->text().toStdString();
    EXPECT_LE(topic->fontMetrics().horizontalAdvance(topic->text()), topic->width());
    EXPECT_LE(window.width(), 300);    // a long topic never widens the window
    Type(QStringLiteral("/topic  "));  // alone: says the topic, changes nothing
    EXPECT_TRUE(ViewLines().last().endsWith(QStringLiteral("The topic: ") + longTopic));
    locale.SetTopic(QString());
    EXPECT_FALSE(topic->isVisible());
}

TEST_F(ClientWindowTest, CommandsShowTheirOutcomeAndTheInputKeysAreWired) {
    Type(QStringLiteral("/me waves"));
    Type(QStringLiteral("/help"));
    Type(QStringLiteral("/dance"));
    const QStringList lines = ViewLines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.at(1), QStringLiteral("* Kim waves"));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("— /whois Name: what the server knows of an avatar")));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("— Not sent (unknown command /dance")));
    EXPECT_EQ(window.input()->text(), QStringLiteral("/dance"));  // kept, to be mended
    EXPECT_TRUE(QString::fromUtf8(core.TranscriptText()).endsWith(QStringLiteral("Kim: *waves*")));

    // Only lines that went out are recalled.
    window.input()->clear();
    EXPECT_EQ(window.input()->history(), (QStringList{"/me waves", "/help"}));

    // Tab completes the others present, never the user's own name.
    locale.Enter(QStringLiteral("Kimberly"));
    QTest::keyClicks(window.input(), QStringLiteral("ki"));
    QTest::keyClick(window.input(), Qt::Key_Tab);
    EXPECT_EQ(window.input()->text(), QStringLiteral("Kimberly, "));
    QTest::keyClick(window.input(), Qt::Key_Tab);
    EXPECT_EQ(window.input()->text(), QStringLiteral("Kimberly, "));

    // /nick renames the window with the avatar.
    window.input()->clear();
    Type(QStringLiteral("/nick Kit"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kit"));
}

// Page Up from the input scrolls the view as the scroll bar would: the view stops following.
TEST_F(ClientWindowTest, PageUpFromTheInputScrollsTheView) {
    window.resize(420, 260);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 100; ++i) {
        locale.SayAs(QStringLiteral("Dealer"), QStringLiteral("line %1").arg(i));
    }
    window.FlushLines();
    QCoreApplication::processEvents();
    QScrollBar* bar = window.transcriptView()->verticalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum());
    window.input()->setFocus();
    QTest::keyClick(window.input(), Qt::Key_PageUp);
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_FALSE(window.following());
    QTest::keyClick(window.input(), Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(window.following());
}

}  // namespace
}  // namespace client

// The chat window over the built-in locale: what the user types, what the view shows, and who is
// listed as present.
#include "chat/client/client_window.h"
#include "chat/client/client_core.h"
#include "chat/client/local_locale.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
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
        for (int i = 0; i < window.members()->count(); ++i) {
            names << window.members()->item(i)->text();
        }
        return names;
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

}  // namespace
}  // namespace client

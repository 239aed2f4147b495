// The game window's own windows and what assistive technology reads: Help, About, Table,
// History, Keys and the message boxes belong to the game window (the window manager stacks them
// above it) and close on Escape, Help on Return too; Stay on Top is a check box with its state
// and the empty name labels say so; a second copy's message keeps its points apart.
#include "player/app/help_windows.h"
#include "player/app/keyboard_play.h"
#include "player/app/layout.h"
#include "player/app/main_window.h"
#include "player/app/startup.h"
#include "player/app/table_aids.h"
#include "player/game/dealer_messages.h"
#include "recording_card_library.h"
#include "scripted_chat_link.h"
#include "window_parts.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class OwnedWindowsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<testing_support::RecordingCardLibrary> cards;
    std::unique_ptr<testing_support::ScriptedChatLink> link;
    std::unique_ptr<table::CardSurface> surface;
    std::unique_ptr<app::RodirEdozaz> window;

    void Start(bool ownMessageBoxes = false) {
        app::RodirEdozaz::Parts parts = testing_support::FreshWindowParts(cards, link, surface);
        parts.environment.sleepSeconds = [](double) {};
        if (ownMessageBoxes) {
            parts.showMessage = nullptr;
        }
        window = std::make_unique<app::RodirEdozaz>(std::move(parts));
        window->StartUp();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // Presses `key` in the active window and lets it close what it closes.
    static void Press(QWidget* w, Qt::Key key) {
        QVERIFY(w);
        // The offscreen platform leaves activation to the program, as no window manager does.
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, key);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window is the game window's dialog.
    void Owned(QWidget* w, const char* what) {
        QVERIFY2(w, what);
        QVERIFY2(w->isWindow() && w->isVisible(), what);
        QCOMPARE(w->parentWidget(), window.get());
        QCOMPARE(w->windowType(), Qt::Dialog);
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir->filePath(QStringLiteral("data"))));
    }
    void cleanup() { window.reset(); }

    void everyWindowIsTheGameWindowsAndEscapeClosesIt() {
        Start();
        struct Case {
            const char* what;
            std::function<void()> open;
            std::function<QWidget*()> opened;
            Qt::Key close;
        };
        app::RodirEdozaz* w = window.get();
        const Case cases[] = {
            {"Help", [w] { QTest::keyClick(w, Qt::Key_F1); },
             [w] { return w->helpWindows().help(); }, Qt::Key_Escape},
            {"Help, Return", [w] { QTest::keyClick(w, Qt::Key_F1); },
             [w] { return w->helpWindows().help(); }, Qt::Key_Return},
            {"About", [w] { w->helpWindows().ShowAbout(); },
             [w] { return w->helpWindows().about(); }, Qt::Key_Escape},
            {"Table", [w] { QTest::keyClick(w, Qt::Key_T, Qt::ControlModifier); },
             [w] { return w->aids().tableWindow(); }, Qt::Key_Escape},
            {"History", [w] { QTest::keyClick(w, Qt::Key_H, Qt::ControlModifier); },
             [w] { return w->aids().historyWindow(); }, Qt::Key_Escape},
            {"Keys", [w] { QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier); },
             [w] { return w->keyboard().keysWindow(); }, Qt::Key_Escape},
        };
        for (const Case& c : cases) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            c.open();
            Owned(c.opened(), c.what);
            Press(c.opened(), c.close);
            QTRY_VERIFY2(!c.opened(), c.what);
        }
    }

    // A message of the window is a box owned by it.
    void messageBoxesBelongToTheGameWindow() {
        Start(/*ownMessageBoxes=*/true);
        link->statuses = {QStringLiteral("7 not connected: no chat client is running")};
        QWidget* owner = nullptr;
        QString text;
        QTimer::singleShot(0, this, [&] {
            QWidget* box = QApplication::activeModalWidget();
            owner = box ? box->parentWidget() : nullptr;
            if (auto* m = qobject_cast<QMessageBox*>(box)) {
                text = m->text();
                m->accept();
            }
        });
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("NewGame")),
                          Qt::LeftButton);
        QCOMPARE(owner, window.get());
        QVERIFY(text.startsWith(QStringLiteral("Your move did not reach the dealer")));
    }

    // What a screen reader reads: Stay on Top is a check box with its name and state; a name
    // label without a player is an empty seat, one with a player says the name.
    void stayOnTopAndTheSeatsAsAssistiveTechnologyReadsThem() {
        Start();
        auto* box = window->findChild<QCheckBox*>(QStringLiteral("StayOnTop"));
        QAccessibleInterface* stay = QAccessible::queryAccessibleInterface(box);
        QVERIFY(stay);
        QCOMPARE(stay->role(), QAccessible::CheckBox);
        QCOMPARE(stay->text(QAccessible::Name), QStringLiteral("Stay on Top"));
        QVERIFY(stay->state().checkable && stay->state().checked);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QVERIFY(!stay->state().checked);
        QVERIFY(!window->stayOnTop());

        QCOMPARE(QAccessible::queryAccessibleInterface(
                     window->findChild<QCheckBox*>(QStringLiteral("DiscardThisCard_2")))
                     ->text(QAccessible::Name),
                 QStringLiteral("Discard card 3"));
        const auto seat = [this](int i) {
            return QAccessible::queryAccessibleInterface(
                       window->findChild<QLabel*>(QStringLiteral("PlayerNam_%1").arg(i)))
                ->text(QAccessible::Name);
        };
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(seat(i), QStringLiteral("empty seat"));
        }
        link->AddLine(QStringLiteral("Dealer: ") + game::BuildDealerMarker());
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("NewGame")),
                          Qt::LeftButton);
        link->AddLine(QStringLiteral("Dealer: Player 1 - Kim"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("GetPlayers")),
                          Qt::LeftButton);
        QCOMPARE(seat(0), QStringLiteral("Kim"));
        for (int i = 1; i < 6; ++i) {
            QCOMPARE(seat(i), QStringLiteral("empty seat"));
        }
    }

    // A second copy: its message keeps each point on a line of its own, word for word, and it
    // asks the running copy to bring its window forward.
    void aSecondCopyRaisesTheRunningWindowAndKeepsItsPointsApart() {
        const QStringList lines = app::InUseMessage(QStringLiteral("/run/lock")).split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("/run/lock is already in use. There are only three "
                                          "possible explanations."));
        QVERIFY(lines[1].startsWith(QStringLiteral("1. Another program is using the file.")));
        QCOMPARE(lines[2], QStringLiteral("2. You already have a copy of poker running. Only one "
                                          "copy may be run at a time."));
        QVERIFY(lines[3].startsWith(QStringLiteral("3. You have had a program crash and ")));

        Start();
        window->showMinimized();
        QTemporaryDir run;
        const QString path = run.filePath(QStringLiteral("raise"));
        QVERIFY(!app::AskRunningCopyToRaise(path));  // nobody listens yet
        int raised = 0;
        app::RaiseListener listener(path, [&] {
            ++raised;
            app::BringForward(window.get());
        });
        QVERIFY(listener.listening());
        // The second copy asks from a process of its own; here, a thread of its own.
        std::atomic<int> answered{-1};
        std::jthread second([&] { answered = app::AskRunningCopyToRaise(path) ? 1 : 0; });
        QTRY_COMPARE_WITH_TIMEOUT(answered.load(), 1, 10000);
        second.join();
        QCOMPARE(raised, 1);
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(OwnedWindowsTest)
#include "owned_windows_test.moc"

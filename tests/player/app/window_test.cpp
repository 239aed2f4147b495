// The game window: its controls, start-up placement, Stay on Top, Help and About, repaint and
// shut-down, with a recording card library and a scripted chat link.
#include "common/dealercore/dealer_texts.h"
#include "player/app/help_windows.h"
#include "player/app/layout.h"
#include "player/app/main_window.h"
#include "player/app/startup.h"
#include "player/game/dealer_messages.h"
#include "player/settings/settings_file.h"
#include "recording_card_library.h"
#include "scripted_chat_link.h"
#include "window_parts.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using testing_support::Symbol;

// Test fixture for the window: each test builds a fresh window from parts it keeps, so checks can
// read the recorded card drawing, the scripted link's call list and the settings file written into
// a temporary folder.
class WindowTest : public QObject {
    Q_OBJECT

private:
    // Replaced in init for every test, so each test starts without a settings file unless it
    // writes one itself.
    std::unique_ptr<QTemporaryDir> config;
    // The fixture owns these three so tests can inspect them after the window uses them;
    // FreshWindowParts receives them by reference and fills them.
    std::unique_ptr<testing_support::RecordingCardLibrary> cards;
    std::unique_ptr<testing_support::ScriptedChatLink> link;
    std::unique_ptr<table::CardSurface> surface;
    std::unique_ptr<app::RodirEdozaz> window;
    // Collects whatever the window would have shown as a message box, so no dialog blocks a test
    // run.
    QStringList messages;

    // Replaces showMessage after FreshWindowParts so messages are collected, not shown; the window
    // is kept in the fixture so cleanup can destroy it.
    app::RodirEdozaz* Make() {
        app::RodirEdozaz::Parts parts = testing_support::FreshWindowParts(cards, link, surface);
        parts.showMessage = [this](const QString& m) { messages << m; };
        window = std::make_unique<app::RodirEdozaz>(std::move(parts));
        return window.get();
    }

    // Stops the whole run with qFatal when a control name is missing, rather than letting a test
    // dereference a null pointer.
    template <typename T>
    T* Find(const char* name) {
        T* w = window->findChild<T*>(QLatin1String(name));
        if (!w) {
            qFatal("no control %s", name);
        }
        return w;
    }

    QString SettingsFile() const { return config->filePath(QStringLiteral("Raredadi.ini")); }

    QByteArray ReadSettingsBytes() const {
        QFile f(SettingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QWidget* TopLevel(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String(name) && !w->testAttribute(Qt::WA_WState_Hidden)) {
                return w;
            }
        }
        return nullptr;
    }

private slots:
    // XDG_CONFIG_HOME is pointed at the temporary folder, which is why
    // startUpWithoutSettingsCentresTheDesignedWindow expects IniFolder to be that path with a
    // trailing slash.
    void init() {
        config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
        messages.clear();
    }

    // The window is destroyed first, then pending deferred deletes are run, so help and about
    // windows closed during a test are really gone before the next one starts.
    void cleanup() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void controlsAsDesigned() {
        Make();
        struct Expect {
            const char* name;
            QString caption;
            QRect geometry;
            bool enabled;
        };
        // Name, caption, designed rectangle and starting enabled state for each button; only
        // Register, Help and Show All start enabled.
        const Expect buttons[] = {
            {"NewGame", "Register", app::TwRect(60, 5670, 1050, 315), true},
            {"GetPlayers", "Get Players", app::TwRect(1200, 5670, 1050, 315), false},
            {"GetCards", "Get Cards", app::TwRect(2400, 5670, 1050, 315), false},
            {"Help", "Help", app::TwRect(60, 6000, 1050, 315), true},
            {"SortHands", "Sort Hand", app::TwRect(1200, 6000, 1050, 315), false},
            {"GetNewCards", "New Cards", app::TwRect(2400, 6000, 1050, 315), false},
            {"Fold", "Fold", app::TwRect(1200, 6330, 1050, 315), false},
            {"FinalCards", "Show All", app::TwRect(2400, 6330, 1050, 315), true},
            {"DiscardCards", "Discard", app::TwRect(1320, 4830, 2115, 315), false},
        };
        for (const Expect& e : buttons) {
            auto* b = Find<QPushButton>(e.name);
            QCOMPARE(b->text(), e.caption);
            QCOMPARE(b->geometry(), e.geometry);
            QCOMPARE(b->isEnabled(), e.enabled);
        }
        // Pins the conversion with worked numbers: 60, 5670, 1050 and 315 each divided by 15 give
        // 4, 378, 70 and 21.
        QCOMPARE(app::TwRect(60, 5670, 1050, 315), QRect(4, 378, 70, 21));
        QCOMPARE(window->windowTitle(), QStringLiteral("Rodir Edozaz Ver 3.5"));
        QVERIFY(Find<QCheckBox>("StayOnTop")->isChecked());
        QCOMPARE(Find<QLabel>("Label2")->text(), QStringLiteral("Stay on Top"));
        QCOMPARE(Find<QLabel>("Label1")->text(), QStringLiteral("Name of Poker Dealer"));
        QCOMPARE(Find<QLineEdit>("HostName")->geometry(), QRect(3, 357, 227, 19));
        for (int i = 0; i < 5; ++i) {
            auto* box = Find<QCheckBox>(qPrintable(QStringLiteral("DiscardThisCard_%1").arg(i)));
            // The five boxes step 16 pixels but are 17 wide, so x runs 4, 20, 36, 52, 68 and
            // neighbours share one pixel column.
            QCOMPARE(box->geometry(), QRect(4 + 16 * i, 323, 17, 17));
            QVERIFY(box->isHidden());
            QVERIFY(!box->isChecked());
        }
        for (int i = 0; i < 6; ++i) {
            auto* label = Find<QLabel>(qPrintable(QStringLiteral("PlayerNam_%1").arg(i)));
            QCOMPARE(label->text(), QStringLiteral("None"));
            // Six labels stacked 45 pixels apart with height 44, so y runs 1, 46, 91, 136, 181,
            // 226 with a one-pixel gap.
            QCOMPARE(label->geometry(), QRect(140, 1 + 45 * i, 92, 44));
            QVERIFY(label->isHidden());
        }
        QVERIFY(Find<QLabel>("AllPlayers")->isHidden());
        QVERIFY(Find<QLabel>("NumPlayers")->isHidden());
        QVERIFY(Find<app::HiddenListBox>("ChatList")->isHidden());
        QVERIFY(Find<app::HiddenListBox>("List2")->isHidden());
        QCOMPARE(Find<app::HiddenTextBox>("WorldText")->text, QStringLiteral("Text1"));
    }

    void startUpWithoutSettingsCentresTheDesignedWindow() {
        Make()->StartUp();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QMargins frame = window->windowHandle()->frameMargins();
        // Centring uses the outer size. With zero frame margins on a 1920 by 1080 screen the
        // expected position is (715, 316), since integer division drops the half pixel of 1431 /
        // 2.
        const QSize designed = QSize(489, 447).grownBy(frame);
        QCOMPARE(window->pos(), QPoint((screen.width() - designed.width()) / 2,
                                       (screen.height() - designed.height()) / 2));
        // The working size is the outer size.
        QCOMPARE(window->size().grownBy(frame), QSize(237, 467));
        QCOMPARE(window->game().state().GamePhase, QStringLiteral("Start"));
        QCOMPARE(window->game().state().IniFolder, config->path() + QLatin1Char('/'));
        QCOMPARE(window->game().state().DealerMarker, dealercore::BannerText());
        // Only the range is fixed here, so the test does not depend on which design start-up
        // picks.
        QVERIFY(window->game().state().BackDesign >= 1 && window->game().state().BackDesign <= 6);
        QVERIFY(!window->game().state().ReservedSetting1.has_value());
        // StartUp opens the link and registers in that order; shut-down tests look past these two
        // entries with mid(2).
        QCOMPARE(link->Operations(), (QStringList{"InitLink", "LinkRegister"}));
        QCOMPARE(link->calls[0].title, QStringLiteral("Rodir Edozaz"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(cards->Take().empty());  // the first repaint leaves the table empty
    }

    void startUpMovesToTheStoredPlace() {
        // The stored values include a negative one, and the window is placed at a negative x,
        // partly off screen, rather than being pulled back.
        QVERIFY(settings::WriteSettingsFile(SettingsFile(), 1500, -300, 9, 45));
        Make()->StartUp();
        QCOMPARE(window->pos(), QPoint(-20, 100));
        QCOMPARE(window->game().state().ReservedSetting1, std::optional<double>(5));
        QCOMPARE(window->game().state().ReservedSetting2, std::optional<double>(30));
    }

    void shutDownWritesTheSettingsAndEndsTheLink() {
        Make()->StartUp();
        window->show();
        window->move(30, 40);
        window->helpWindows().ShowHelp();
        window->close();
        QVERIFY(!window->isVisible());
        // Moving to (30, 40) is written as 600 then 450: each coordinate times 15, y before x.
        // Lines end in CR LF, and two empty lines follow the coordinates.
        QCOMPARE(ReadSettingsBytes(),
                 QByteArray("[Tollivane Rodir Edozaz Program]\r\n 600 \r\n 450 \r\n\r\n\r\n"));
        // Unregister must come before the link is killed.
        QCOMPARE(link->Operations().mid(2), (QStringList{"LinkUnregister", "KillLink"}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closing the main window also closed the help window, once its deferred deletion has run.
        QVERIFY(!window->helpWindows().help());
        // The next start reads it back: the first reserved setting is then 1.
        window.reset();
        Make()->StartUp();
        QCOMPARE(window->pos(), QPoint(30, 40));
        QCOMPARE(window->game().state().ReservedSetting1, std::optional<double>(1));
    }

    void shutDownGoesOnWhenTheFolderCannotBeWritten() {
        // The config path lies under "blocked", which is created as a plain file, so the settings
        // folder cannot be made; closing must still unregister and kill the link.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->filePath("blocked/sub")));
        QFile blocker(config->filePath("blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Make()->StartUp();
        window->close();
        QCOMPARE(link->Operations().mid(2), (QStringList{"LinkUnregister", "KillLink"}));
    }

    // In Qt, changing window flags hides the widget and may re-create its native window, so the
    // test also checks that position and outer size survive two toggles.
    void stayOnTopFollowsTheBox() {
        Make()->StartUp();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QPoint where = window->pos();
        QVERIFY(window->stayOnTop());
        auto* box = Find<QCheckBox>("StayOnTop");
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isChecked());
        QVERIFY(!window->stayOnTop());
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(window->stayOnTop());
        QCOMPARE(window->pos(), where);
        QCOMPARE(window->frameGeometry().size(), QSize(237, 467));
    }

    // A second Help click must reuse the open window and leave it where the user moved it; the
    // count over top-level widgets rules out a hidden duplicate.
    void helpTwiceGivesOneWindow() {
        Make()->StartUp();
        window->show();
        QTest::mouseClick(Find<QPushButton>("Help"), Qt::LeftButton);
        QWidget* help = window->helpWindows().help();
        QVERIFY(help && help->isVisible());
        help->move(3, 3);
        QTest::mouseClick(Find<QPushButton>("Help"), Qt::LeftButton);
        QCOMPARE(window->helpWindows().help(), help);
        QCOMPARE(help->pos(), QPoint(3, 3));  // not centred again
        int helpWindows = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            helpWindows += w->objectName() == QLatin1String("HelpMe") ? 1 : 0;
        }
        QCOMPARE(helpWindows, 1);
        QCOMPARE(help->windowTitle(), QStringLiteral("Rodir Edozaz Help"));
        QVERIFY(!help->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!help->windowFlags().testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(window->isEnabled());  // modeless
    }

    // The about button closes help through deferred deletion, so posted events must run before
    // help() reads as null.
    void aboutClosesHelpFirstAndHelpComesBackCentred() {
        Make()->StartUp();
        window->show();
        app::HelpWindows& hw = window->helpWindows();
        hw.ShowHelp();
        hw.help()->move(0, 0);
        QTest::mouseClick(hw.help()->findChild<QPushButton*>("AboutPoker"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!hw.help());
        QVERIFY(hw.about() && hw.about()->isVisible());
        QCOMPARE(hw.about()->windowTitle(), QStringLiteral("About Tollivane Poker"));
        // Both can be open at once; the help window opens centred again.
        hw.ShowHelp();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QSize outer = hw.help()->size().grownBy(hw.help()->windowHandle()->frameMargins());
        QCOMPARE(hw.help()->pos(), QPoint((screen.width() - outer.width()) / 2,
                                          (screen.height() - outer.height()) / 2));
        QVERIFY(hw.about()->isVisible());
        QTest::mouseClick(hw.about()->findChild<QPushButton*>("Command1"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!hw.about());
        QVERIFY(hw.help());
        QTest::mouseClick(hw.help()->findChild<QPushButton*>("EndHelp"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!hw.help());
    }

    // Register is played directly on the game so that a later exposure repaints a phase other than
    // Start; the shuffle's drawing is discarded first.
    void exposureRepaintsTheCurrentPhase() {
        Make()->StartUp();
        link->AddLine(QStringLiteral("Dealer: ") + game::BuildDealerMarker());
        QVERIFY(window->game().Play(game::Move::Register) == game::Game::Outcome::Made);
        QCOMPARE(window->game().state().GamePhase, QStringLiteral("Register"));
        cards->Take();  // the shuffle
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Each exposure draws the 30 placeholders again (a platform may tell it more than once).
        auto drawn = cards->Take();
        QVERIFY(!drawn.empty() && drawn.size() % 30 == 0);
        QCOMPARE(drawn[drawn.size() - 30], Symbol(3, 1, 1));
        window->hide();
        cards->Take();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        drawn = cards->Take();
        QVERIFY(!drawn.empty() && drawn.size() % 30 == 0);
        // The call tests use: the same repaint, on a cleared surface.
        surface->image().fill(Qt::red);
        window->RepaintTable();
        QCOMPARE(cards->Take().size(), size_t(30));
        QCOMPARE(QColor(surface->image().pixel(300, 300)), app::kLightYellow);
    }

    // Uses its own surface and message sink, so no window is involved.
    void cardLibraryFailuresShowTheirMessage() {
        QTemporaryDir dir;
        table::CardSurface s(QSize(10, 10), Qt::white);
        QStringList shown;
        auto show = [&](const QString& m) { shown << m; };
        const QString missing = dir.filePath("none.svgz");
        QVERIFY(!app::PrepareCardLibrary(&s, show, missing, dir.filePath("lock")));
        QCOMPARE(shown, QStringList{app::MissingLibraryMessage(missing)});
        QVERIFY(shown[0].startsWith("Poker could not find the file " + missing +
                                    " which is needed for this program to run. "));
        shown.clear();
        // first stays alive through the next call, so the second attempt on the same lock path
        // fails, calls the raise callback once and reports the in-use message.
        auto first =
            app::PrepareCardLibrary(&s, show, table::DefaultDeckFile(), dir.filePath("lock"));
        QVERIFY(first);
        int raised = 0;
        QVERIFY(!app::PrepareCardLibrary(&s, show, table::DefaultDeckFile(), dir.filePath("lock"),
                                         [&] { ++raised; }));
        QCOMPARE(raised, 1);
        QCOMPARE(shown, QStringList{app::InUseMessage(dir.filePath("lock"))});
        // The points each on a line of their own.
        QVERIFY(
            shown[0].contains("There are only three possible explanations.\n1. Another program "
                              "is using the file. Close the other program and run poker again.\n"
                              "2. You already have a copy of poker running. Only one copy may "
                              "be run at a time.\n3. You have had a program crash"));
    }
};

// QTEST_MAIN creates the QApplication and runs each private slot as a test, with init before each
// one and cleanup after it.
QTEST_MAIN(WindowTest)
#include "window_test.moc"

// The window when a move goes wrong: a discard the dealer refuses comes back to be changed and
// sent again; a move that does not reach the chat leaves the table as it was; letters never land
// in the dealer's name box unless the user put the focus there; the link's state is in view.
#include "common/dealercore/dealer_texts.h"
#include "player/app/layout.h"
#include "player/app/main_window.h"
#include "player/app/table_aids.h"
#include "player/app/turn_alert.h"
#include "recording_card_library.h"
#include "scripted_chat_link.h"
#include "window_parts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kBanner = dealercore::BannerText();

}  // namespace

class SetbackTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<testing_support::RecordingCardLibrary> cards;
    std::unique_ptr<testing_support::ScriptedChatLink> link;
    std::unique_ptr<table::CardSurface> surface;
    std::unique_ptr<app::RodirEdozaz> window;
    QStringList messages;
    double fakeClock = 0;
    double alertClock = 1000;

    QPushButton* Button(const char* name) {
        return window->findChild<QPushButton*>(QLatin1String(name));
    }
    QCheckBox* Box(int i) {
        return window->findChild<QCheckBox*>(QStringLiteral("DiscardThisCard_%1").arg(i));
    }
    void Click(const char* name) {
        QPushButton* b = Button(name);
        QVERIFY2(b && b->isEnabled(), name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void Mark(int i) { QTest::mouseClick(Box(i), Qt::LeftButton, {}, QPoint(8, 8)); }
    void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    // The dealer's lines up to the deal: Kim, Lee and the user Max; the user holds Qc 5c 7h As 7c.
    void DealToMax() {
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        Click("NewGame");
        link->AddLine(QStringLiteral("Dealer: Player 1 - Kim"));
        link->AddLine(QStringLiteral("Dealer: Player 2 - Max"));
        Click("GetPlayers");
        link->AddLine(
            QStringLiteral("Dealer: The cards are out. ESP me your discard within 60 "
                           "seconds (at most 3 cards), or \"I Fold!\" to fold."));
        link->AddLine(QStringLiteral("ESP from Dealer: DEAL1205334007"));
        Click("GetCards");
        link->TakeSent();
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir->filePath(QStringLiteral("data"))));
        messages.clear();
        app::RodirEdozaz::Parts parts = testing_support::FreshWindowParts(cards, link, surface);
        parts.environment.monotonicSeconds = [this] { return fakeClock += 0.004; };
        parts.environment.sleepSeconds = [](double) {};
        parts.showMessage = [this](const QString& text) { messages << text; };
        window = std::make_unique<app::RodirEdozaz>(std::move(parts));
        window->turnAlert().SetClock([this] { return alertClock; });
        window->StartUp();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() { window.reset(); }

    // The dealer allows three cards; the program's own rule lets a two-player game mark four.
    // The refusal is read between clicks, and the hand, the marks and the boxes come back.
    void aRefusedDiscardComesBackWithItsMarks() {
        DealToMax();
        QCOMPARE(window->aids().StripText(), QStringLiteral("Pair of sevens\nDealer allows 3"));
        for (int i : {0, 1, 2, 3}) {
            Mark(i);
        }
        QVERIFY(window->aids().StripText().contains(QStringLiteral("Dealer allows 3")));
        Click("DiscardCards");
        QCOMPARE(link->TakeSent().front().text, QStringLiteral("DISCARD1205334000"));
        QVERIFY(Box(0)->isHidden());

        link->AddLine(
            QStringLiteral("ESP from Dealer: You may discard at most 3 cards in this "
                           "game. Please send your discard again."));
        window->turnAlert().CheckNow();
        for (int i = 0; i < 5; ++i) {
            QVERIFY(Box(i)->isVisible());
            QCOMPARE(Box(i)->isChecked(), i < 4);
        }
        QVERIFY(Button("DiscardCards")->isEnabled());
        QVERIFY(!Button("GetNewCards")->isEnabled());
        QVERIFY2(window->aids().StripText().startsWith(
                     QStringLiteral("\u2717 Discard refused:\nat most 3 cards")),
                 qPrintable(window->aids().StripText()));
        QVERIFY(window->aids().strip()->toolTip().contains(
            QStringLiteral("You may discard at most 3 cards in this game.")));
        // The hand is face up again but for the marked cards.
        QCOMPARE(cards->calls.back(), testing_support::Card(7, 65, 221));

        Mark(3);
        Click("DiscardCards");
        QCOMPARE(link->TakeSent().front().text, QStringLiteral("DISCARD1205330000"));
        link->AddLine(QStringLiteral("ESP from Dealer: REDEAL120533400701"));
        Click("GetNewCards");
        QCOMPARE(window->game().state().Hand[1], std::int16_t(12));
        QVERIFY(!window->aids().StripText().contains(QStringLiteral("refused")));
    }

    // No chat client: the mark says so, and Register shows the error and changes nothing.
    void withoutAClientTheMarkSaysSoAndRegisterChangesNothing() {
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        Click("NewGame");
        link->TakeSent();
        QCOMPARE(window->linkMark()->text(), QStringLiteral("\u2713 Chat linked"));
        QVERIFY(window->linkMark()->isVisible());

        link->deliverText = false;  // the client has gone: the alert's next read fails
        link->allTextStatus = linkproto::kLinkNotConnected;
        window->turnAlert().CheckNow();
        QCOMPARE(window->linkMark()->text(), QStringLiteral("\u2717 No chat link"));
        QVERIFY(window->linkMark()->toolTip().contains(QStringLiteral("Start velmora-client")));

        cards->calls.clear();
        link->statuses = {QStringLiteral("7 not connected: no chat client is running")};
        const auto enabled = [this] {
            QStringList on;
            for (QPushButton* b : window->findChildren<QPushButton*>()) {
                if (b->isEnabled()) {
                    on << b->objectName();
                }
            }
            on.sort();
            return on;
        };
        const QStringList before = enabled();
        const QString phase = window->game().state().GamePhase;
        Click("NewGame");
        QCOMPARE(link->TakeSent().size(), 0u);
        QCOMPARE(enabled(), before);
        QCOMPARE(window->game().state().GamePhase, phase);
        for (const testing_support::Drawing& d : cards->calls) {
            QVERIFY2(d != testing_support::Back(window->game().state().BackDesign, 1, 1),
                     "the deck was shuffled");
        }
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(
            QStringLiteral("Your move did not reach the dealer: not connected: no chat client "
                           "is running.")));
        QVERIFY(messages[0].contains(QStringLiteral("The table is as it was")));
    }

    // The client goes away in the middle of a game: reads and sends fail; nothing counts.
    void movesThatFailLeaveTheTableAsItWas() {
        DealToMax();
        window->turnAlert().CheckNow();  // the discard's limit was said before: none runs
        link->AddLine(QStringLiteral("Dealer: Lee, ESP me your discard within 60 seconds."));
        window->turnAlert().CheckNow();
        QCOMPARE(window->turnAlert().CountdownText(), QStringLiteral("60 s\nleft to discard"));
        Mark(1);
        Mark(4);

        link->deliverText = false;
        link->allTextStatus = linkproto::kLinkNotConnected;
        window->turnAlert().CheckNow();
        QCOMPARE(window->turnAlert().CountdownText(), QStringLiteral("stopped\nno chat link"));
        QVERIFY(window->turnAlert().countdown()->isVisible());

        for (int i = 0; i < 2; ++i) {  // the discard's and the fold's ESPs
            link->statuses.push_back(QStringLiteral("7 not connected: no chat client is running"));
        }
        cards->calls.clear();
        Click("DiscardCards");
        QVERIFY(link->TakeSent().empty());
        for (int i = 0; i < 5; ++i) {
            QVERIFY(Box(i)->isVisible());
            QCOMPARE(Box(i)->isChecked(), i == 1 || i == 4);
        }
        QVERIFY(Button("DiscardCards")->isEnabled());
        QVERIFY(!Button("GetNewCards")->isEnabled());
        QCOMPARE(cards->calls.back(),
                 testing_support::Back(window->game().state().BackDesign, 65, 221));
        Click("Fold");
        QVERIFY(Button("Fold")->isEnabled());
        QVERIFY(Box(0)->isVisible());
        QCOMPARE(messages.size(), 2);
        for (const QString& m : messages) {
            QVERIFY2(m.contains(QStringLiteral("The table is as it was")), qPrintable(m));
        }

        // A read that fails finds nothing: Get Players keeps its roster.
        Click("GetPlayers");
        QCOMPARE(window->game().controls().NumPlayers, QStringLiteral(" 2"));
        QCOMPARE(messages.size(), 3);
        QVERIFY2(messages[2].startsWith(QStringLiteral("The chat could not be read")),
                 qPrintable(messages[2]));

        // The client is back: the count goes on, and the discard goes out.
        link->deliverText = true;
        link->allTextStatus = 1;
        alertClock += 5;
        window->turnAlert().CheckNow();
        QCOMPARE(window->turnAlert().CountdownText(), QStringLiteral("55 s\nleft to discard"));
        QCOMPARE(window->linkMark()->text(), QStringLiteral("\u2713 Chat linked"));
        Click("DiscardCards");
        const auto sent = link->TakeSent();
        QCOMPARE(sent.size(), 2u);
        QCOMPARE(sent.front().text, QStringLiteral("DISCARD0005000007"));
    }

    // R, then P: wherever the focus was when the window opened, no button that is disabled or
    // hidden hands it to the dealer's name box, and P presses Get Players.
    void lettersNeverLandInTheNameBoxByThemselves() {
        const QStringList focusable = {"CardTable", "NewGame", "FinalCards", "Help", "StayOnTop"};
        for (const QString& start : focusable) {
            cleanup();
            init();
            QWidget* first = window->findChild<QWidget*>(start);
            QVERIFY(first);
            first->setFocus(Qt::TabFocusReason);
            link->AddLine(QStringLiteral("Dealer: ") + kBanner);
            Key(Qt::Key_R);
            QVERIFY2(QApplication::focusWidget() != window->findChild<QLineEdit*>("HostName"),
                     qPrintable(start));
            link->AddLine(QStringLiteral("Dealer: Player 1 - Kim"));
            link->AddLine(QStringLiteral("Dealer: Player 2 - Max"));
            Key(Qt::Key_P);
            QCOMPARE(window->findChild<QLineEdit*>("HostName")->text(), QStringLiteral("Dealer"));
            QCOMPARE(window->game().controls().NumPlayers, QStringLiteral(" 2"));
            link->AddLine(QStringLiteral("ESP from Dealer: DEAL1205334007"));
            Key(Qt::Key_C);
            Key(Qt::Key_1);
            Key(Qt::Key_D);  // the boxes are hidden: the focus must not go to the name box
            QVERIFY2(QApplication::focusWidget() != window->findChild<QLineEdit*>("HostName"),
                     qPrintable(start));
            Key(Qt::Key_F);
            QCOMPARE(link->sent.back().text, QStringLiteral("I Fold!"));
        }
    }

    void theCountdownStopsWhenTheDealerLeaves() {
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        link->AddLine(
            QStringLiteral("Dealer: Registration is open: ESP me \"I'm in\" within 30 "
                           "seconds to take one of six seats."));
        window->turnAlert().CheckNow();
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        link->AddLine(
            QStringLiteral("Dealer: Registration is open: ESP me \"I'm in\" within 30 "
                           "seconds to take one of six seats."));
        window->turnAlert().CheckNow();
        QCOMPARE(window->turnAlert().CountdownText(), QStringLiteral("30 s\nleft to register"));
        link->AddLine(QStringLiteral("Dealer has left."));
        window->turnAlert().CheckNow();
        QCOMPARE(window->turnAlert().CountdownText(), QStringLiteral("stopped\ndealer left"));
        QVERIFY(window->turnAlert().countdown()->isVisible());
        QVERIFY(!window->turnAlert().Marked(QStringLiteral("NewGame")));
        // The next game's banner clears it.
        link->AddLine(QStringLiteral("Dealer has arrived."));
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        window->turnAlert().CheckNow();
        QVERIFY(window->turnAlert().CountdownText().isEmpty());
        QVERIFY(!window->turnAlert().countdown()->isVisible());
    }
};

QTEST_MAIN(SetbackTest)
#include "setback_test.moc"

// The window when a move goes wrong: a discard the dealer refuses comes back to be changed and
// sent again; a move that does not reach the chat leaves the table as it was; letters never land
// in the dealer's name box unless the user put the focus there; the link's state is in view.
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

const QString kBanner =
    QStringLiteral("***") + QChar(0xA0) + QStringLiteral("Tollivane Poker Dealer ***");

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
        QCOMPARE(window->game().state.Hand[1], std::int16_t(12));
        QVERIFY(!window->aids().StripText().contains(QStringLiteral("refused")));
    }
};

QTEST_MAIN(SetbackTest)
#include "setback_test.moc"

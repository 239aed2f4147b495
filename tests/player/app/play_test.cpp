// Playing without watching the chat or using the mouse: a whole game by keys alone with the
// table read as a screen reader reads it, the Fold key's question, the turn alert's marks and
// countdown as new lines arrive, and the setting that turns it off.
#include "common/dealercore/dealer_texts.h"
#include "player/app/keyboard_play.h"
#include "player/app/layout.h"
#include "player/app/main_window.h"
#include "player/app/table_reader.h"
#include "player/app/turn_alert.h"
#include "recording_card_library.h"
#include "scripted_chat_link.h"
#include "window_parts.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using testing_support::Sent;

namespace {

const QString kBanner = dealercore::BannerText();

QString Hands(const std::vector<int>& cards) {
    QString out;
    for (int i = 0; i < 30; ++i) {
        const int c = i < static_cast<int>(cards.size()) ? cards[static_cast<size_t>(i)] : 0;
        out += QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'));
    }
    return out;
}

}  // namespace

class PlayTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<testing_support::RecordingCardLibrary> cards;
    std::unique_ptr<testing_support::ScriptedChatLink> link;
    std::unique_ptr<table::CardSurface> surface;
    std::unique_ptr<app::RodirEdozaz> window;
    double fakeClock = 0;
    double alertClock = 1000;
    // What the table announced (offscreen has no accessibility bridge to tell it to).
    QStringList announcements;

    // `watchEvery`: how often the alert reads the chat; zero reads only when a test asks.
    void Start(std::chrono::milliseconds watchEvery = {}) {
        app::RodirEdozaz::Parts parts = testing_support::FreshWindowParts(cards, link, surface);
        parts.environment.monotonicSeconds = [this] { return fakeClock += 0.004; };
        parts.environment.sleepSeconds = [](double) {};
        parts.watchEvery = watchEvery;
        window = std::make_unique<app::RodirEdozaz>(std::move(parts));
        window->turnAlert().SetClock([this] { return alertClock; });
        window->StartUp();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        announcements.clear();
        connect(&window->tableReader(), &app::TableReader::announced, this,
                [this](const QString& text) { announcements << text; });
    }

    void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    QPushButton* Button(const char* name) {
        return window->findChild<QPushButton*>(QLatin1String(name));
    }
    QString TableText() {
        QAccessibleInterface* table =
            QAccessible::queryAccessibleInterface(window->findChild<QWidget*>("CardTable"));
        return table ? table->text(QAccessible::Description) : QStringLiteral("(no interface)");
    }
    // The buttons the turn alert marks now.
    QStringList Marked() {
        QStringList out;
        for (const char* name :
             {"NewGame", "GetPlayers", "GetCards", "GetNewCards", "FinalCards"}) {
            if (window->turnAlert().Marked(QLatin1String(name))) {
                out << QLatin1String(name);
            }
        }
        return out;
    }
    qsizetype Reads() const { return link->Operations().count(QStringLiteral("LinkGetAllText")); }
    void Arrive(const QString& line) {
        link->AddLine(line);
        window->turnAlert().CheckNow();
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir->filePath(QStringLiteral("data"))));
    }
    void cleanup() { window.reset(); }

    void keysAlonePlayAWholeGameThatAScreenReaderCanFollow() {
        Start();
        QCOMPARE(TableText(), QStringLiteral("The table is empty."));
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        Key(Qt::Key_R);
        QCOMPARE(link->TakeSent(), (std::vector<Sent>{{2, "Dealer", "I'm in"}}));
        link->AddLine(QStringLiteral("Dealer: Player 1 - Kim"));
        link->AddLine(QStringLiteral("Dealer: Player 2 - Lee"));
        // A key whose button is not enabled yet does nothing.
        Key(Qt::Key_C);
        QCOMPARE(window->game().state().GamePhase, QStringLiteral("Register"));
        Key(Qt::Key_P);
        QCOMPARE(window->game().controls().NumPlayers, QStringLiteral(" 2"));
        QCOMPARE(TableText(),
                 QStringLiteral("Registered; waiting for the deal. Players: 1 - Kim, 2 - Lee."));

        link->AddLine(QStringLiteral("ESP from Dealer: DEAL1205334007"));
        Key(Qt::Key_C);
        QCOMPARE(window->game().state().Hand[1], std::int16_t(12));
        QCOMPARE(TableText(), QStringLiteral("Your hand: Queen of clubs; 5 of clubs; 7 of hearts; "
                                             "Ace of spades; 7 of clubs. Pair of sevens. "
                                             "Players: 1 - Kim, 2 - Lee."));
        // Tab goes from Get Cards to the first discard box: the order of play.
        Button("GetCards")->setFocus();
        Key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("DiscardThisCard_0"));

        Key(Qt::Key_2);
        Key(Qt::Key_5);
        Key(Qt::Key_4);
        Key(Qt::Key_4);  // marked and unmarked again
        QCOMPARE(TableText(), QStringLiteral("Your hand: Queen of clubs; 5 of clubs, marked; 7 of "
                                             "hearts; Ace of spades; 7 of clubs, marked. Pair of "
                                             "sevens. Players: 1 - Kim, 2 - Lee."));
        QVERIFY(announcements.contains(TableText()));
        Key(Qt::Key_D);
        QCOMPARE(link->TakeSent(), (std::vector<Sent>{{2, "Dealer", "DISCARD0005000007"},
                                                      {0, "", "I discard 2 cards"}}));
        QVERIFY(TableText().startsWith(
            QStringLiteral("Your hand: Queen of clubs; 5 of clubs, discarded;")));

        link->AddLine(QStringLiteral("ESP from Dealer: REDEAL1218334020"));
        Key(Qt::Key_N);
        Key(Qt::Key_S);
        QCOMPARE(window->game().state().Hand[1], std::int16_t(18));  // sorted: 5 of diamonds first
        link->AddLine(QStringLiteral("Dealer: HANDS ") +
                      Hands({18, 33, 20, 12, 40, 14, 28, 3, 4, 6}));
        Key(Qt::Key_A);
        QCOMPARE(window->game().state().GamePhase, QStringLiteral("GameOver"));
        QCOMPARE(TableText(),
                 QStringLiteral("Final hands. Kim: Pair of sevens, wins, 5 of diamonds, 7 of "
                                "hearts, 7 of diamonds, Queen of clubs, Ace of spades; Lee: "
                                "Ace high, Ace of diamonds, 2 of hearts, 3 of clubs, 4 of clubs, "
                                "6 of clubs."));
        QVERIFY(announcements.contains(TableText()));

        // F1 opens the help window.
        Key(Qt::Key_F1);
        QVERIFY(window->helpWindows().help());
        window->helpWindows().CloseHelp();
    }

    void lettersTypedIntoTheDealersNameAreText() {
        Start();
        auto* host = window->findChild<QLineEdit*>("HostName");
        host->setFocus();
        QTest::keyClicks(host, QStringLiteral("Rand 1"));
        QCOMPARE(host->text(), QStringLiteral("Rand 1"));
        QVERIFY(link->TakeSent().empty());
    }

    void theFoldKeyAsksOnlyWhenTheSettingSaysSo() {
        Start();
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        link->AddLine(QStringLiteral("Dealer: Player 1 - Kim"));
        link->AddLine(QStringLiteral("ESP from Dealer: DEAL1205334007"));
        Key(Qt::Key_R);
        Key(Qt::Key_P);
        Key(Qt::Key_C);
        link->TakeSent();
        QStringList asked;
        bool answer = false;
        window->keyboard().SetConfirm([&](const QString& q) {
            asked << q;
            return answer;
        });
        window->playSettings().confirmFold = true;
        Key(Qt::Key_F);
        QCOMPARE(asked.size(), 1);
        QVERIFY(link->TakeSent().empty());  // "no": still in the hand
        answer = true;
        Key(Qt::Key_F);
        QCOMPARE(link->TakeSent(),
                 (std::vector<Sent>{{2, "Dealer", "I Fold!"}, {0, "", "I Fold!"}}));
        // Without the setting, F folds at once; the mouse never asks.
        window->playSettings().confirmFold = false;
        Key(Qt::Key_F);
        QTest::mouseClick(Button("Fold"), Qt::LeftButton);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(link->TakeSent().size(), size_t(4));
    }

    void theTurnAlertMarksWhatTheDealersLinesCallFor() {
        Start();
        // Another window is active: the alert asks for attention.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        const auto captions = [this] {
            QStringList out;
            for (QPushButton* b : window->findChildren<QPushButton*>()) {
                out << b->text() + (b->isEnabled() ? "+" : "-");
            }
            return out;
        };
        const QStringList before = captions();

        Arrive(QStringLiteral("Kim has arrived."));
        QCOMPARE(Marked(), QStringList{});
        Arrive(QStringLiteral("Dealer: ") + kBanner);
        QCOMPARE(window->turnAlert().attentionRequests(), 1);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        Arrive(
            QStringLiteral("Dealer: Registration is open: ESP me \"I'm in\" within 30 "
                           "seconds to take one of six seats."));
        QCOMPARE(Marked(), QStringList{"NewGame"});
        QCOMPARE(captions(), before);  // the mark changes neither caption nor state
        QCOMPARE(window->turnAlert().CountdownText(), QStringLiteral("30 s\nleft to register"));
        QVERIFY(window->turnAlert().countdown()->isVisible());
        QCOMPARE(Button("NewGame")->accessibleDescription(),
                 QStringLiteral("The dealer's message for this button has come."));
        Key(Qt::Key_R);
        QCOMPARE(Marked(), QStringList{});
        QCOMPARE(window->turnAlert().CountdownText(), QString());

        Arrive(QStringLiteral("Dealer: Player 1 - Kim"));
        QCOMPARE(Marked(), QStringList{"GetPlayers"});
        // A deal from another avatar raises nothing; the dealer's own deal, Get Cards, which
        // shows its mark once Get Players has enabled it.
        Arrive(QStringLiteral("ESP from Mallory: DEAL5152500102"));
        QVERIFY(!window->turnAlert().board().Due(game::Move::GetCards));
        Arrive(QStringLiteral("ESP from Dealer: DEAL1205334007"));
        Arrive(
            QStringLiteral("Dealer: The cards are out. ESP me your discard within 120 "
                           "seconds (at most 3 cards), or \"I Fold!\" to fold."));
        QCOMPARE(Marked(), QStringList{"GetPlayers"});
        Key(Qt::Key_P);
        QCOMPARE(Marked(), QStringList{"GetCards"});
        alertClock += 20.5;
        QCOMPARE(window->turnAlert().CountdownText(), QStringLiteral("100 s\nleft to discard"));
        Key(Qt::Key_C);
        Key(Qt::Key_D);
        QCOMPARE(window->turnAlert().CountdownText(), QString());
        QVERIFY(!window->turnAlert().countdown()->isVisible());
        // The dealer refuses the discard and asks for it again: its time runs on, and shows
        // again until the discard is sent once more.
        alertClock += 5;
        Arrive(
            QStringLiteral("ESP from Dealer: The code 07 is not a card in your hand. Please "
                           "send your discard again."));
        QCOMPARE(window->turnAlert().CountdownText(), QStringLiteral("95 s\nleft to discard"));
        QVERIFY(window->turnAlert().countdown()->isVisible());
        Key(Qt::Key_D);
        QCOMPARE(window->turnAlert().CountdownText(), QString());

        Arrive(QStringLiteral("ESP from Dealer: REDEAL1218334020"));
        QCOMPARE(Marked(), QStringList{"GetNewCards"});
        QCOMPARE(window->turnAlert().attentionRequests(), 1);  // the window was active
        // Turned off: no marks, no reading; on again, what came meanwhile is marked.
        window->turnAlert().SetEnabled(false);
        const size_t reads = link->calls.size();
        Arrive(QStringLiteral("Dealer: HANDS ") + Hands({18, 33, 20, 12, 40}));
        QCOMPARE(Marked(), QStringList{});
        QCOMPARE(link->calls.size(), reads);
        const QStringList beforeMarks = captions();
        window->turnAlert().SetEnabled(true);
        window->turnAlert().CheckNow();
        QCOMPARE(Marked(), QStringList{"GetNewCards"});
        QCOMPARE(captions(), beforeMarks);
        // Show All is due, and marked once New Cards has enabled it.
        QVERIFY(window->turnAlert().board().Due(game::Move::ShowAll));
        Key(Qt::Key_N);
        QCOMPARE(Marked(), QStringList{"FinalCards"});
    }

    // While the alert watches, a click that read the chat hands the lines it read to the alert
    // without a second read, and the button it answered stays unmarked; a click that read
    // nothing has the alert read what came before it.
    void aClickThatReadTheChatFeedsTheAlertWithoutASecondRead() {
        Start(std::chrono::hours(1));  // the timer runs, but only the clicks make it read
        QCOMPARE(window->turnAlert().board().dealer(), QString());
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        link->AddLine(
            QStringLiteral("Dealer: Registration is open: ESP me \"I'm in\" within 30 "
                           "seconds to take one of six seats."));
        qsizetype reads = Reads();
        Key(Qt::Key_R);
        QCOMPARE(Reads(), reads + 1);
        QCOMPARE(window->turnAlert().board().dealer(), QStringLiteral("Dealer"));
        QCOMPARE(Marked(), QStringList{});
        QCOMPARE(window->turnAlert().CountdownText(), QString());

        link->AddLine(QStringLiteral("Dealer: Player 1 - Kim"));
        link->AddLine(QStringLiteral("ESP from Dealer: DEAL1205334007"));
        reads = Reads();
        Key(Qt::Key_P);
        QCOMPARE(Reads(), reads + 1);
        QCOMPARE(Marked(), QStringList{"GetCards"});  // the click read the deal too
        Key(Qt::Key_C);
        link->AddLine(
            QStringLiteral("Dealer: The cards are out. ESP me your discard within 120 "
                           "seconds (at most 3 cards), or \"I Fold!\" to fold."));
        reads = Reads();
        Key(Qt::Key_D);  // Discard reads no chat: the alert reads, before the discard counts
        QCOMPARE(Reads(), reads + 1);
        window->turnAlert().CheckNow();  // the limit came before the discard: no countdown now
        QCOMPARE(window->turnAlert().CountdownText(), QString());
        QVERIFY(!window->turnAlert().countdown()->isVisible());
    }
};

QTEST_MAIN(PlayTest)
#include "play_test.moc"

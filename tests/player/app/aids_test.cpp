// The table's aids in the game window: where the strip sits and what it says through a game of
// six players with long names, the card tooltips, and the Table window opened by its shortcut.
#include "common/dealercore/dealer_texts.h"
#include "common/fairdeck/fair_deck.h"
#include "player/aids/history_file.h"
#include "player/app/layout.h"
#include "player/app/main_window.h"
#include "player/app/table_aids.h"
#include "recording_card_library.h"
#include "scripted_chat_link.h"
#include "window_parts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <numeric>

namespace {

const QString kBanner = dealercore::BannerText();

QString Codes(const std::vector<int>& cards) {
    QString out;
    for (int c : cards) {
        out += QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'));
    }
    return out;
}

}  // namespace

class AidsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<testing_support::RecordingCardLibrary> cards;
    std::unique_ptr<testing_support::ScriptedChatLink> link;
    std::unique_ptr<table::CardSurface> surface;
    std::unique_ptr<app::RodirEdozaz> window;
    double fakeClock = 0;

    void Click(const char* name) {
        auto* b = window->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY(b && b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void Mark(int i) {
        auto* box = window->findChild<QCheckBox*>(QStringLiteral("DiscardThisCard_%1").arg(i));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    // The strip lies over no control that is shown, and every line of it fits.
    void CheckStrip(const char* step) {
        QLabel* strip = window->aids().strip();
        if (strip->isHidden()) {
            return;
        }
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w == strip || w->isHidden() || w->parentWidget() != window.get()) {
                continue;
            }
            QVERIFY2(
                !w->geometry().intersects(strip->geometry()),
                qPrintable(QStringLiteral("%1: the strip covers %2").arg(step, w->objectName())));
        }
        QVERIFY2(strip->heightForWidth(strip->width()) <= strip->height(),
                 qPrintable(QStringLiteral("%1: \"%2\" does not fit").arg(step, strip->text())));
        QVERIFY(QRect(QPoint(0, 0), window->size()).contains(strip->geometry()));
    }

    // The window, as a run of the program makes it.
    void BuildWindow() {
        app::RodirEdozaz::Parts parts = testing_support::FreshWindowParts(cards, link, surface);
        parts.environment.monotonicSeconds = [this] { return fakeClock += 0.004; };
        parts.environment.sleepSeconds = [](double) {};
        window = std::make_unique<app::RodirEdozaz>(std::move(parts));
        window->StartUp();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir->filePath(QStringLiteral("data"))));
        BuildWindow();
    }
    void cleanup() { window.reset(); }

    // The user last played with Dealer (the history says so, across runs); Mallory repeats the
    // banner after Dealer's. Register stays with Dealer and says who else claims to deal.
    void anotherAvatarsBannerIsNamedAndTheLastGamesDealerKept() {
        aids::GameRecord played;
        played.time = QDateTime::currentDateTimeUtc();
        played.dealer = QStringLiteral("Dealer");
        played.dealt = {1, 2, 3, 4, 5};
        const QString history = window->aids().watch().historyPath();
        QVERIFY(aids::AppendHistory(history, played).isEmpty());
        window.reset();
        BuildWindow();  // a new run of the program

        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        link->AddLine(QStringLiteral("Mallory: ") + kBanner);
        link->TakeSent();
        Click("NewGame");
        const auto sent = link->TakeSent();
        QVERIFY(!sent.empty());
        QCOMPARE(sent.front().target, QStringLiteral("Dealer"));
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("HostName"))->text(),
                 QStringLiteral("Dealer"));
        CheckStrip("claims");
        QCOMPARE(window->aids().StripText(), QStringLiteral("\u26a0 Also dealing: Mallory"));
        QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
        const QString table =
            window->aids().tableWindow()->findChild<QLabel*>(QStringLiteral("TableText"))->text();
        QVERIFY2(table.contains(QStringLiteral("Others also said the dealer's banner: Mallory")),
                 qPrintable(table));

        link->AddLine(QStringLiteral("Dealer: Player 1 - Kim"));
        Click("GetPlayers");
        link->AddLine(QStringLiteral("ESP from Mallory: DEAL") + Codes({1, 2, 3, 4, 5}));
        link->AddLine(QStringLiteral("ESP from Dealer: DEAL") + Codes({12, 25, 28, 45, 9}));
        link->AddLine(QStringLiteral("Mallory: ") + kBanner);
        Click("GetCards");
        CheckStrip("deal");
        QVERIFY2(window->aids().StripText().endsWith(QStringLiteral("Pair of queens")),
                 qPrintable(window->aids().StripText()));
        Click("DiscardCards");
        QCOMPARE(link->TakeSent().front().target, QStringLiteral("Dealer"));
    }

    void stripToolTipsAndTableWindowThroughASixPlayerGame() {
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        Click("NewGame");
        const QStringList names = {"Bartholomew-the-Bold",          "Kim", "Ann", "Cid",
                                   "Maximiliana-Featherstonehaugh", "Lee"};
        for (int i = 0; i < 6; ++i) {
            link->AddLine(QStringLiteral("Dealer: Player %1 - %2").arg(i + 1).arg(names[i]));
        }
        Click("GetPlayers");
        CheckStrip("roster");
        // Kim: Qc Qd 2h 6s 9c.
        link->AddLine(QStringLiteral("ESP from Dealer: DEAL") + Codes({12, 25, 28, 45, 9}));
        Click("GetCards");
        CheckStrip("deal");
        QCOMPARE(window->aids().StripText(), QStringLiteral("Pair of queens"));
        Mark(2);
        Mark(3);
        Mark(4);
        CheckStrip("marks");
        QCOMPARE(window->aids().StripText(),
                 QStringLiteral("Pair of queens\nDraw 3: 28.7% better"));
        // The fifth card is whole; the first shows its left edge only.
        QCOMPARE(window->aids().ToolTipAt(QPoint(100, 250)),
                 QStringLiteral("9 of clubs (marked to discard)\nYour hand: Pair of queens"));
        QCOMPARE(window->aids().ToolTipAt(QPoint(5, 250)).section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Queen of clubs"));
        QVERIFY(window->aids().ToolTipAt(QPoint(100, 100)).isEmpty());  // no cards up there

        QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
        QWidget* table = window->aids().tableWindow();
        QVERIFY(table && table->isVisible());
        QVERIFY(!table->isModal());
        QVERIFY(table->findChild<QLabel*>(QStringLiteral("TableText"))
                    ->text()
                    .contains(QStringLiteral("28.7% to improve")));
        QVERIFY(window->isEnabled());

        Click("DiscardCards");
        QCOMPARE(link->sent.back().text, QStringLiteral("I discard 3 cards"));
        link->AddLine(QStringLiteral("ESP from Dealer: REDEAL") + Codes({12, 25, 38, 51, 1}));
        Click("GetNewCards");
        CheckStrip("redeal");
        // Nothing of the aids ever goes to the chat.
        const std::size_t sentBefore = link->sent.size();
        std::vector<int> all = {13, 26, 39, 52, 2, 12, 25, 38, 51, 1, 3,  16, 29, 42, 4,
                                5,  18, 31, 44, 6, 7,  20, 33, 46, 8, 10, 23, 36, 49, 11};
        link->AddLine(QStringLiteral("Dealer: HANDS ") + Codes(all));
        Click("FinalCards");
        CheckStrip("showdown");
        // The long winner's name: the checks go to the tooltip and the name is cut short
        // before the winning hand would be left out.
        const QString strip = window->aids().StripText();
        QVERIFY2(strip.startsWith(QStringLiteral("Bartholomew")), qPrintable(strip));
        QVERIFY2(
            strip.contains(window->aids().watch().showdown()->winningHand + QLatin1Char('\n')) ||
                strip.endsWith(window->aids().watch().showdown()->winningHand),
            qPrintable(strip));
        QVERIFY(!window->aids().watch().showdown()->winningHand.isEmpty());
        QVERIFY(strip.contains(QStringLiteral("\u2713 checked")) ||
                window->aids().strip()->toolTip().contains(QStringLiteral("\u2713 checked")));
        QCOMPARE(link->sent.size(), sentBefore);
        QCOMPARE(aids::ReadHistory(window->aids().watch().historyPath()).games.size(), 1u);
        QVERIFY(window->aids().watch().historyPath().startsWith(dir->path()));
    }

    // A dealer that commits to its deck: the seed goes out after "I'm in", and the showdown
    // says whether the deck was fair, in the strip (which must still fit) and the Table window.
    void fairDeckVerdictInTheStripAndTheTableWindow() {
        const struct {
            const char* what;
            bool dropMySeed;
            QString strip;
            QString table;
        } games[] = {
            {"honest", false, QStringLiteral("\u2713 checked, fair deck"),
             QStringLiteral("Fair deck: verified - the dealer committed")},
            {"my seed dropped", true, QStringLiteral("\u2717 Fair deck failed"),
             QStringLiteral("your seed was left out of the mix")},
        };
        int game = 0;
        for (const auto& g : games) {
            const QByteArray secret(32, char(0x60 + game++));
            fairdeck::Deck order{};
            std::iota(order.begin(), order.end(), 1);
            link->AddLine(QStringLiteral("Dealer: ") + kBanner);
            link->AddLine(QStringLiteral("Dealer: ") +
                          fairdeck::CommitmentLine(fairdeck::Commitment(secret, order)));
            link->TakeSent();
            // The seed goes with "I'm in", before the shuffle: a dealer may close its
            // registration while the cards are still being shuffled on the table.
            std::size_t sentBeforeShuffle = 0;
            // Connected after the aids: it runs once they have sent the seed.
            const QMetaObject::Connection afterAids =
                connect(&window->game(), &game::Game::registrationSent, this, [&] {
                    QVERIFY(!window->game().ShuffleRunning());
                    sentBeforeShuffle = link->sent.size();
                });
            Click("NewGame");
            disconnect(afterAids);
            QCOMPARE(sentBeforeShuffle, 2u);
            const auto sent = link->TakeSent();
            QCOMPARE(sent.size(), 2u);
            QCOMPARE(sent[0].text, QStringLiteral("I'm in"));
            QCOMPARE(sent[1].target, QStringLiteral("Dealer"));
            const auto mySeed = fairdeck::ReadSeed(sent[1].text);
            QVERIFY2(mySeed && sent[1].text.startsWith(QLatin1String(fairdeck::kSeedTag)),
                     qPrintable(sent[1].text));
            const QList<QByteArray> seeds =
                g.dropMySeed ? QList<QByteArray>{} : QList<QByteArray>{*mySeed};
            const fairdeck::Deck deck = fairdeck::MixedDeck(order, secret, seeds);
            link->AddLine(QStringLiteral("Dealer: Player 1 - Robot1"));
            link->AddLine(QStringLiteral("Dealer: Player 2 - Kim"));
            Click("GetPlayers");
            std::vector<int> mine, all;
            for (int seat = 0; seat < 2; ++seat) {
                for (int k = 0; k < 5; ++k) {
                    all.push_back(deck[static_cast<size_t>(fairdeck::DealPosition(seat, k, 2))]);
                }
            }
            mine.assign(all.begin() + 5, all.end());
            all.resize(30, 0);
            link->AddLine(QStringLiteral("ESP from Dealer: DEAL") + Codes(mine));
            Click("GetCards");
            Click("DiscardCards");  // stands pat
            link->AddLine(QStringLiteral("ESP from Dealer: REDEAL") + Codes(mine));
            Click("GetNewCards");
            link->AddLine(QStringLiteral("Dealer: HANDS ") + Codes(all));
            link->AddLine(QStringLiteral("Dealer: ") + fairdeck::SecretLine(secret));
            link->AddLine(QStringLiteral("Dealer: ") + fairdeck::OrderLine(order));
            link->AddLine(QStringLiteral("Dealer: ") + fairdeck::SeedsLine(seeds));
            Click("FinalCards");
            CheckStrip(g.what);
            QVERIFY2(window->aids().StripText().endsWith(g.strip),
                     qPrintable(window->aids().StripText()));
            // The winner's hand is named whatever else the strip says.
            // (on a line of its own, or run on after the winner where the room is short).
            QVERIFY2(
                window->aids().StripText().contains(window->aids().watch().showdown()->winningHand),
                qPrintable(window->aids().StripText()));
            QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
            const QString table = window->aids()
                                      .tableWindow()
                                      ->findChild<QLabel*>(QStringLiteral("TableText"))
                                      ->text();
            QVERIFY2(table.contains(g.table), qPrintable(table));
        }
    }
};

QTEST_MAIN(AidsTest)
#include "aids_test.moc"

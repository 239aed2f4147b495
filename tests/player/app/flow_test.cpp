// Whole games played through the game window with a recording card library and a scripted chat
// link: after every click, the messages sent, what was drawn, the phase and every button.
// One file for one component's whole flow, so its cases share one fixture.
#include "common/dealercore/dealer_texts.h"
#include "player/app/event_pacing.h"
#include "player/app/layout.h"
#include "player/app/main_window.h"
#include "recording_card_library.h"
#include "scripted_chat_link.h"
#include "window_parts.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

using testing_support::Back;
using testing_support::Card;
using testing_support::Drawing;
using testing_support::Sent;
using testing_support::Symbol;

namespace {

// Counts the paints of the widget it watches.
class PaintCounter : public QObject {
public:
    // Keeps a pointer to a counter owned by the caller, which must outlive this filter while it is
    // installed.
    explicit PaintCounter(int* paints) : paints_(paints) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++*paints_;
        }
        // Returning false lets every paint go on to the widget, so watching never changes what is
        // shown.
        return false;
    }

private:
    int* paints_;
};

// Tests put "Dealer: " before this banner in a chat line so that the window takes "Dealer" as the
// dealer's name.
const QString kBanner = dealercore::BannerText();

// Which buttons are enabled, in the order NewGame, GetPlayers, GetCards, DiscardCards,
// GetNewCards, SortHands, Fold, FinalCards, Help.
using Enabled = std::array<bool, 9>;

// Builds the 60-digit body of a HANDS line: 30 two-digit codes, with 0 after the given cards and
// anything past 30 dropped. For example, {1, 2} gives "0102" followed by 28 "00".
QString Hands(const std::vector<int>& cards) {
    QString out;
    for (int i = 0; i < 30; ++i) {
        const int c = i < static_cast<int>(cards.size()) ? cards[static_cast<size_t>(i)] : 0;
        out += QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'));
    }
    return out;
}

// Turns a five-card row into a vector so it can be compared directly with what the card library
// recorded.
std::vector<Drawing> HandRow(const std::array<Drawing, 5>& row) {
    return std::vector<Drawing>(row.begin(), row.end());
}

}  // namespace

// Drives one real window per test case; init and cleanup around each case give it a fresh settings
// directory and destroy the window, and Start must run before any click.
class FlowTest : public QObject {
    Q_OBJECT

private:
    // Settings directory for the case; init points XDG_CONFIG_HOME and XDG_DATA_HOME into it.
    std::unique_ptr<QTemporaryDir> config;
    // FreshWindowParts fills cards, link and surface; Start reads and clears cards and link.
    std::unique_ptr<testing_support::RecordingCardLibrary> cards;
    std::unique_ptr<testing_support::ScriptedChatLink> link;
    std::unique_ptr<table::CardSurface> surface;
    std::unique_ptr<app::RodirEdozaz> window;
    QStringList messages;
    // Advanced on every reading by the monotonicSeconds hook set in Start.
    double fakeClock = 0;
    // The back design the game chose at startup, so expected Back drawings use the same design.
    int design = 0;
    // Run once, at the shuffle's first flash.
    std::function<void()> duringShuffle;
    // The window's pause between sends to a busy client; none when empty.
    std::function<void(std::chrono::milliseconds)> pause;

    // Start copies duringShuffle's hook and pause into the window's parts, so a case sets pause
    // before calling Start. After startup it clears the recorded drawings and calls, so each case
    // checks only what its own clicks cause.
    void Start() {
        app::RodirEdozaz::Parts parts = testing_support::FreshWindowParts(cards, link, surface);
        parts.showMessage = [this](const QString& m) { messages << m; };
        // A clock that moves on at every reading: the shuffle's flashes end at once.
        parts.environment.monotonicSeconds = [this] { return fakeClock += 0.004; };
        // A fixed seed gives the game the same value on every run.
        parts.environment.seed = [] { return 20261212u; };
        // No real sleeping happens. This is where duringShuffle fires, and std::exchange empties
        // it before the call, so it runs only at the first sleep.
        parts.environment.sleepSeconds = [this](double) {
            if (duringShuffle) {
                std::exchange(duringShuffle, {})();
            }
        };
        // May be empty. In that case the window has no pause hook, as the field comment says.
        parts.pause = pause;
        window = std::make_unique<app::RodirEdozaz>(std::move(parts));
        window->StartUp();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Read after StartUp, because the game chooses the design while it starts.
        design = window->game().state().BackDesign;
        cards->Take();
        link->calls.clear();
    }

    // Looks a widget up by its object name. This gives null if no widget has that name.
    QPushButton* Button(const char* name) {
        return window->findChild<QPushButton*>(QLatin1String(name));
    }
    // The five discard boxes are named DiscardThisCard_0 to DiscardThisCard_4.
    QCheckBox* Box(int i) {
        return window->findChild<QCheckBox*>(QStringLiteral("DiscardThisCard_%1").arg(i));
    }
    // The six player-name labels are named PlayerNam_0 to PlayerNam_5.
    QLabel* Name(int i) {
        return window->findChild<QLabel*>(QStringLiteral("PlayerNam_%1").arg(i));
    }

    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    // Clicks 8 pixels from the box's left edge at half its height, instead of the centre point
    // that QTest uses by default.
    void Mark(int i) {
        QCheckBox* box = Box(i);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    // Reads the buttons in the same order as Enabled, so expected arrays line up with the names
    // listed here.
    Enabled Buttons() {
        Enabled e{};
        const char* names[] = {"NewGame",      "GetPlayers",  "GetCards",
                               "DiscardCards", "GetNewCards", "SortHands",
                               "Fold",         "FinalCards",  "Help"};
        for (size_t i = 0; i < e.size(); ++i) {
            e[i] = Button(names[i])->isEnabled();
        }
        return e;
    }

    const QString& Phase() { return window->game().state().GamePhase; }

    // Builds the 30 placeholder symbols at x = 16c - 15 and y = 44r - 43, for columns c 1 to 5 and
    // rows r 1 to 6. With byColumn the order runs down each column: the second entry is (1, 45).
    // Otherwise it runs along each row: the second entry is (17, 1).
    std::vector<Drawing> Placeholders(bool byColumn) {
        std::vector<Drawing> out;
        for (int a = 1; a <= (byColumn ? 5 : 6); ++a) {
            for (int b = 1; b <= (byColumn ? 6 : 5); ++b) {
                const int c = byColumn ? a : b;
                const int r = byColumn ? b : a;
                out.push_back(Symbol(3, 16 * c - 15, 44 * r - 43));
            }
        }
        return out;
    }

    // Register, Get Players and Get Cards with three players and the hand 12, 5, 33, 40, 7.
    void PlayToTheDeal() {
        link->AddLine(QStringLiteral("Kim has arrived."));
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        Click("NewGame");
        link->TakeSent();
        cards->Take();
        link->AddLine(QStringLiteral("Dealer: Player 1 - Kim"));
        link->AddLine(QStringLiteral("Dealer: Player 2 - Lee"));
        link->AddLine(QStringLiteral("Dealer: Player 3 - Max"));
        Click("GetPlayers");
        link->AddLine(QStringLiteral("ESP from Dealer: DEAL1205334007"));
        Click("GetCards");
        // Drains the dealt row. Callers then see only what their own clicks draw.
        cards->Take();
    }

private slots:
    // Runs before every case. A new temporary directory keeps settings saved by one case out of
    // the next, and the hooks are emptied so no earlier case's lambda runs.
    void init() {
        config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(config->filePath(QStringLiteral("data"))));
        messages.clear();
        fakeClock = 0;
        duringShuffle = {};
        pause = {};
    }

    void cleanup() {
        window.reset();
        // Delivers pending deleteLater deletions now, so the old window's objects are gone before
        // the next case builds its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void wholeGame() {
        Start();
        // Before registering, only New Game, Show All and Help can be clicked.
        QCOMPARE(Buttons(), (Enabled{1, 0, 0, 0, 0, 0, 0, 1, 1}));

        // Register: the dealer's name from the banner, "I'm in", backs, the shuffle, placeholders.
        link->AddLine(QStringLiteral("Kim: hello all"));
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        Click("NewGame");
        QCOMPARE(window->findChild<QLineEdit*>("HostName")->text(), QStringLiteral("Dealer"));
        QCOMPARE(link->TakeSent(), (std::vector<Sent>{{2, "Dealer", "I'm in"}}));
        std::vector<Drawing> drawn = cards->Take();
        // 30 backs over the table, then 52 flashes of a face and a back each (104 drawings), then
        // 30 placeholders: 164 in all.
        QCOMPARE(drawn.size(), size_t(30 + 104 + 30));
        for (int i = 0; i < 30; ++i) {
            const Drawing p = Placeholders(true)[static_cast<size_t>(i)];
            QCOMPARE(drawn[static_cast<size_t>(i)], Back(design, p.x, p.y));
        }
        std::vector<int> shuffled;
        // Each flash draws a face and then a back at the same point; the face's argument is the
        // card code.
        for (int k = 0; k < 52; ++k) {
            const Drawing face = drawn[static_cast<size_t>(30 + 2 * k)];
            const Drawing back = drawn[static_cast<size_t>(31 + 2 * k)];
            QCOMPARE(face.routine, Drawing::Routine::Card);
            QCOMPARE(back.routine, Drawing::Routine::Back);
            QCOMPARE(QPoint(face.x, face.y), QPoint(back.x, back.y));
            shuffled.push_back(face.argument);
        }
        // The first two flashes land at (2, 5) and (64, 5).
        QCOMPARE(QPoint(drawn[30].x, drawn[30].y), QPoint(2, 5));
        QCOMPARE(QPoint(drawn[32].x, drawn[32].y), QPoint(64, 5));
        // Sorted, the codes are exactly 1 to 52, so every card was flashed once.
        std::sort(shuffled.begin(), shuffled.end());
        for (int k = 0; k < 52; ++k) {
            QCOMPARE(shuffled[static_cast<size_t>(k)], k + 1);
        }
        QCOMPARE(std::vector<Drawing>(drawn.end() - 30, drawn.end()), Placeholders(true));
        QCOMPARE(Phase(), QStringLiteral("Register"));
        QCOMPARE(Buttons(), (Enabled{1, 1, 0, 0, 0, 0, 0, 0, 1}));

        // Get Players: the roster, listed twice in another order, counts three players.
        link->AddLine(QStringLiteral("Dealer: Player 2 - Lee"));
        link->AddLine(QStringLiteral("Dealer: Player 1 - Kim"));
        link->AddLine(QStringLiteral("Dealer: Player 3 - Max"));
        link->AddLine(QStringLiteral("Dealer: Player 1 - Kim"));
        Click("GetPlayers");
        QVERIFY(link->TakeSent().empty());
        QVERIFY(cards->Take().empty());
        const game::Controls& c = window->game().controls();
        QCOMPARE(c.List2, (QStringList{"1 - Kim", "2 - Lee", "3 - Max"}));
        // The count keeps a leading space, and the caption below joins its lines with "\r".
        QCOMPARE(c.NumPlayers, QStringLiteral(" 3"));
        QCOMPARE(c.AllPlayers.caption, QStringLiteral("Players -  3\r1 - Kim\r2 - Lee\r3 - Max"));
        QVERIFY(window->findChild<QLabel*>("AllPlayers")->isVisible());
        QCOMPARE(Name(0)->text(), QStringLiteral("Kim"));
        QCOMPARE(Name(2)->text(), QStringLiteral("Max"));
        // There is no fourth player, so the fourth label stays empty. The names are set but stay
        // hidden while the game runs.
        QCOMPARE(Name(3)->text(), QString());
        QVERIFY(Name(0)->isHidden());
        QCOMPARE(Buttons(), (Enabled{1, 1, 1, 0, 0, 0, 0, 0, 1}));

        // Get Cards: a spoofed deal from another avatar is passed over.
        link->AddLine(QStringLiteral("ESP from Mallory: DEAL5152500102"));
        link->AddLine(QStringLiteral("ESP from Dealer: DEAL1205334007"));
        Click("GetCards");
        // The hand goes in the sixth row (y = 44 * 6 - 43 = 221) at x = 1, 17, 33, 49 and 65.
        QCOMPARE(cards->Take(), HandRow({Card(12, 1, 221), Card(5, 17, 221), Card(33, 33, 221),
                                         Card(40, 49, 221), Card(7, 65, 221)}));
        QCOMPARE(Phase(), QStringLiteral("Deal"));
        for (int i = 0; i < 5; ++i) {
            QVERIFY(Box(i)->isVisible());
        }
        QCOMPARE(Buttons(), (Enabled{1, 1, 1, 1, 0, 1, 1, 0, 1}));

        // Marks: each shows a back and keeps Sort Hand away.
        Mark(1);
        QCOMPARE(cards->Take(), HandRow({Card(12, 1, 221), Back(design, 17, 221), Card(33, 33, 221),
                                         Card(40, 49, 221), Card(7, 65, 221)}));
        QVERIFY(!Button("SortHands")->isEnabled());
        Mark(4);
        cards->Take();

        // Discard: the coded discard to the dealer, then the announcement to the room.
        Click("DiscardCards");
        QCOMPARE(link->TakeSent(), (std::vector<Sent>{{2, "Dealer", "DISCARD0005000007"},
                                                      {0, "", "I discard 2 cards"}}));
        // Discarded slots show the placeholder symbol until the new cards come.
        QCOMPARE(cards->Take(), HandRow({Card(12, 1, 221), Symbol(3, 17, 221), Card(33, 33, 221),
                                         Card(40, 49, 221), Symbol(3, 65, 221)}));
        for (int i = 0; i < 5; ++i) {
            QVERIFY(Box(i)->isHidden());
        }
        // The boxes are hidden, but their marks stay until New Cards clears them.
        QVERIFY(Box(1)->isChecked());
        QCOMPARE(Buttons(), (Enabled{1, 0, 0, 1, 1, 0, 1, 0, 1}));

        // A repaint now shows backs where the marked cards were.
        window->RepaintTable();
        drawn = cards->Take();
        QCOMPARE(drawn.back(), Back(design, 65, 221));

        // New Cards: the marks are cleared one by one, then the redeal is drawn.
        link->AddLine(QStringLiteral("ESP from Dealer: REDEAL1218334020"));
        Click("GetNewCards");
        // Each mark cleared redraws the whole row. After slot 2's mark is cleared, slot 5 still
        // shows a back; after slot 5's, the old hand is whole. Then the new hand is drawn.
        std::vector<Drawing> expected =
            HandRow({Card(12, 1, 221), Card(5, 17, 221), Card(33, 33, 221), Card(40, 49, 221),
                     Back(design, 65, 221)});
        for (const Drawing& d :
             {Card(12, 1, 221), Card(5, 17, 221), Card(33, 33, 221), Card(40, 49, 221),
              Card(7, 65, 221), Card(12, 1, 221), Card(18, 17, 221), Card(33, 33, 221),
              Card(40, 49, 221), Card(20, 65, 221)}) {
            expected.push_back(d);
        }
        QCOMPARE(cards->Take(), expected);
        QVERIFY(link->TakeSent().empty());
        QCOMPARE(Phase(), QStringLiteral("Deal"));
        // New Cards stays enabled after the redeal, and Show All becomes available.
        QCOMPARE(Buttons(), (Enabled{1, 0, 0, 0, 1, 1, 1, 1, 1}));

        // Sort Hand: rank order, ace last.
        Click("SortHands");
        QCOMPARE(cards->Take(), HandRow({Card(18, 1, 221), Card(33, 17, 221), Card(20, 33, 221),
                                         Card(12, 49, 221), Card(40, 65, 221)}));
        QVERIFY(!Button("SortHands")->isEnabled());

        // Show All: the first final-hands line after the banner from the dealer.
        link->AddLine(QStringLiteral("Mallory: HANDS ") + Hands({1, 2, 3, 4, 5}));
        link->AddLine(
            QStringLiteral("Dealer: HANDS ") +
            Hands({18, 33, 20, 12, 40, 0, 0, 0, 0, 0, 44, 45, 46, 47, 48, 1, 2, 3, 4, 5}));
        Click("FinalCards");
        drawn = cards->Take();
        // A row-by-row placeholder pass comes first, then 15 cards for the three players. For
        // example, i = 7 gives x = 16 * 2 + 1 = 33 and y = 44 * 1 + 1 = 45, and code 0 there is
        // drawn as a back.
        expected = Placeholders(false);
        const int tableCards[] = {18, 33, 20, 12, 40, 0, 0, 0, 0, 0, 44, 45, 46, 47, 48};
        for (int i = 0; i < 15; ++i) {
            const int x = 16 * (i % 5) + 1;
            const int y = 44 * (i / 5) + 1;
            expected.push_back(tableCards[i] ? Card(tableCards[i], x, y) : Back(design, x, y));
        }
        QCOMPARE(drawn, expected);  // three players: rows 4 to 6 keep their placeholders
        QCOMPARE(Phase(), QStringLiteral("GameOver"));
        QVERIFY(!window->findChild<QLabel*>("AllPlayers")->isVisible());
        for (int i = 0; i < 6; ++i) {
            QVERIFY(Name(i)->isVisible());  // empty captions show too; only "None" hides
        }
        QCOMPARE(Buttons(), (Enabled{1, 0, 0, 0, 0, 0, 0, 1, 1}));
        // No message box was raised at any step of the game.
        QVERIFY(messages.isEmpty());
    }

    // Folding with cards marked clears the marks one by one, as New Cards does, but draws no new
    // hand and leaves the phase at Deal.
    void foldWithMarksClearsThemAndLeavesShowAll() {
        Start();
        PlayToTheDeal();
        Mark(1);
        Mark(4);
        cards->Take();
        Click("Fold");
        // The fold goes first to the dealer as a whisper, then to the room.
        QCOMPARE(link->TakeSent(),
                 (std::vector<Sent>{{2, "Dealer", "I Fold!"}, {0, "", "I Fold!"}}));
        QCOMPARE(cards->Take(),
                 (std::vector<Drawing>{Card(12, 1, 221), Card(5, 17, 221), Card(33, 33, 221),
                                       Card(40, 49, 221), Back(design, 65, 221), Card(12, 1, 221),
                                       Card(5, 17, 221), Card(33, 33, 221), Card(40, 49, 221),
                                       Card(7, 65, 221)}));
        QCOMPARE(Phase(), QStringLiteral("Deal"));
        // Sort Hand is enabled again after the marks are cleared, and Show All becomes available.
        QCOMPARE(Buttons(), (Enabled{1, 0, 0, 0, 0, 1, 1, 1, 1}));
        for (int i = 0; i < 5; ++i) {
            QVERIFY(Box(i)->isHidden());
            QVERIFY(!Box(i)->isChecked());
        }
    }

    // Without marks there is nothing to redraw. Sort Hand is left off here, unlike the fold with
    // marks.
    void foldWithoutMarksDrawsNothing() {
        Start();
        PlayToTheDeal();
        Click("Fold");
        QCOMPARE(link->TakeSent().size(), size_t(2));
        QVERIFY(cards->Take().empty());
        QCOMPARE(Buttons(), (Enabled{1, 0, 0, 0, 0, 0, 1, 1, 1}));
        Click("Fold");  // it stays enabled and says it again
        QCOMPARE(link->TakeSent().size(), size_t(2));
    }

    // A user who never registered can still show the final hands, given only the banner and a
    // HANDS line.
    void onlookerSeesTheFinalHands() {
        Start();
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        link->AddLine(QStringLiteral("Dealer: HANDS ") + Hands({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        Click("FinalCards");
        const std::vector<Drawing> drawn = cards->Take();
        // 30 placeholders and then all 30 slots. The first card sits at (1, 1); the last slot has
        // code 0 and is drawn as a back at (65, 221).
        QCOMPARE(drawn.size(), size_t(60));  // no roster read: all six rows
        QCOMPARE(drawn[30], Card(1, 1, 1));
        QCOMPARE(drawn[59], Back(design, 65, 221));
        QCOMPARE(Phase(), QStringLiteral("GameOver"));
        for (int i = 0; i < 6; ++i) {
            QVERIFY(Name(i)->isHidden());  // still "None"
        }
        QVERIFY(link->TakeSent().empty());
    }

    void clicksThatComeTooEarly() {
        Start();
        // Disabled buttons do nothing.
        Click("GetCards");
        Click("DiscardCards");
        // Disabled buttons do not reach the link at all: no call was recorded.
        QVERIFY(link->calls.empty());
        // Show All before the final hands: Fold and Sort Hand go off, nothing else happens.
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        Click("FinalCards");
        QVERIFY(cards->Take().empty());
        // Without a HANDS line nothing is drawn and the phase stays at Start.
        QCOMPARE(Phase(), QStringLiteral("Start"));
        // Get Cards before the deal: nothing changes.
        Click("NewGame");
        link->AddLine(QStringLiteral("Dealer: Player 1 - Kim"));
        Click("GetPlayers");
        cards->Take();
        // There is no DEAL line in the chat, so the click changes neither the table nor the phase.
        Click("GetCards");
        QVERIFY(cards->Take().empty());
        QCOMPARE(Phase(), QStringLiteral("Register"));
        QCOMPARE(Buttons(), (Enabled{1, 1, 1, 0, 0, 0, 0, 0, 1}));
    }

    // With six players the window allows three marks. The fourth box stays unchecked, and the
    // announcement counts three cards.
    void sixPlayerGameRefusesAFourthMark() {
        Start();
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        Click("NewGame");
        for (int p = 1; p <= 6; ++p) {
            link->AddLine(QStringLiteral("Dealer: Player %1 - P%1").arg(p));
        }
        Click("GetPlayers");
        link->AddLine(QStringLiteral("ESP from Dealer: DEAL1205334007"));
        Click("GetCards");
        Mark(0);
        Mark(1);
        Mark(2);
        cards->Take();
        Mark(3);
        QVERIFY(!Box(3)->isChecked());
        const std::vector<Drawing> drawn = cards->Take();
        // Only the row's last five drawings are compared, whatever the refused click drew before
        // them.
        QCOMPARE(std::vector<Drawing>(drawn.end() - 5, drawn.end()),
                 HandRow({Back(design, 1, 221), Back(design, 17, 221), Back(design, 33, 221),
                          Card(40, 49, 221), Card(7, 65, 221)}));
        QVERIFY(!Button("SortHands")->isEnabled());
        Click("DiscardCards");
        QCOMPARE(link->TakeSent().back(), (Sent{0, "", "I discard 3 cards"}));
    }

    // A move that does not reach the chat is reported once, and is not made: Register neither
    // shuffles nor enables Get Players; Discard announces nothing.
    void noChatClientIsReportedOncePerClick() {
        Start();
        // The link hands back queued statuses in turn, so this one applies to the registration's
        // send.
        link->statuses.push_back(QStringLiteral("7 not connected: no chat client is running"));
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        Click("NewGame");
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(QStringLiteral("no chat client is running")));
        QVERIFY(!Button("GetPlayers")->isEnabled());
        QCOMPARE(Phase(), QStringLiteral("Start"));
        // The status queue is empty again, so the full setup goes through normally.
        PlayToTheDeal();
        // Two failing statuses are queued, but only one is used: the coded discard fails, and the
        // announcement after it is never sent.
        for (int i = 0; i < 2; ++i) {
            link->statuses.push_back(QStringLiteral("7 not connected: no chat client is running"));
        }
        Click("DiscardCards");
        QCOMPARE(messages.size(), 2);
        QCOMPARE(link->statuses.size(), 1u);  // the announcement was not tried
        QVERIFY(link->TakeSent().empty());
    }

    void clicksDuringTheShuffleAreDropped() {
        Start();
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        // This runs from inside the shuffle's first sleep, so the click below is delivered while
        // New Game is still being handled.
        duringShuffle = [this] {
            QPushButton* reg = Button("NewGame");
            const QPointF centre = QRectF(reg->rect()).center();
            const QPointF global = reg->mapToGlobal(centre);
            // One click reaches the window while the shuffle runs...
            QTest::mouseClick(reg, Qt::LeftButton);
            // ...and one waits in the queue until the shuffle is over.
            QCoreApplication::postEvent(
                reg, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                     Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(
                reg, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                     Qt::NoButton, Qt::NoModifier));
        };
        Click("NewGame");
        // An empty hook shows the shuffle reached its first sleep and the injected clicks
        // happened.
        QVERIFY(!duringShuffle);  // the shuffle ran, and the clicks came during it
        // Delivers the queued press and release now that the shuffle is over. They too must cause
        // no second registration.
        QCoreApplication::processEvents();
        QCOMPARE(link->TakeSent(), (std::vector<Sent>{{2, "Dealer", "I'm in"}}));
        // Still 164 drawings, the same count as one full shuffle.
        QCOMPARE(cards->Take().size(), size_t(30 + 104 + 30));  // one shuffle
        // Once the shuffle is over, a click counts again.
        Click("NewGame");
        QCOMPARE(link->TakeSent(), (std::vector<Sent>{{2, "Dealer", "I'm in"}}));
    }

    void aTypedDealerNameIsUsedAndStaysInItsBox() {
        Start();
        // No banner in the chat: the user types the dealer's name.
        link->AddLine(QStringLiteral("Kim has arrived."));
        // With no banner the box starts empty, so the typed name is all it holds.
        auto* host = window->findChild<QLineEdit*>(QStringLiteral("HostName"));
        host->setFocus();
        QTest::keyClicks(host, QStringLiteral("Orin"));
        Click("NewGame");
        QCOMPARE(link->TakeSent(), (std::vector<Sent>{{2, "Orin", "I'm in"}}));
        QCOMPARE(host->text(), QStringLiteral("Orin"));

        // Only the named dealer's roster and deal count.
        link->AddLine(QStringLiteral("Mallory: Player 1 - Eve"));
        link->AddLine(QStringLiteral("Orin: Player 1 - Kim"));
        link->AddLine(QStringLiteral("Orin: Player 2 - Lee"));
        Click("GetPlayers");
        QCOMPARE(window->game().controls().List2, (QStringList{"1 - Kim", "2 - Lee"}));
        // Likewise, only the typed dealer's whisper deals the hand.
        link->AddLine(QStringLiteral("ESP from Mallory: DEAL5152500102"));
        link->AddLine(QStringLiteral("ESP from Orin: DEAL1205334007"));
        cards->Take();
        Click("GetCards");
        QCOMPARE(cards->Take(), HandRow({Card(12, 1, 221), Card(5, 17, 221), Card(33, 33, 221),
                                         Card(40, 49, 221), Card(7, 65, 221)}));
        QCOMPARE(host->text(), QStringLiteral("Orin"));

        // A name corrected during the game is the one the next move goes to.
        host->selectAll();
        QTest::keyClicks(host, QStringLiteral("Orin2"));
        Click("Fold");
        QCOMPARE(link->TakeSent(),
                 (std::vector<Sent>{{2, "Orin2", "I Fold!"}, {0, "", "I Fold!"}}));
        QCOMPARE(host->text(), QStringLiteral("Orin2"));
        QVERIFY(messages.isEmpty());
    }

    // The limits set below are 300 ms and 100 ms. Sends are tried at 0, 0.1, 0.2 and 0.3 s, which
    // makes four tries with three pauses between them.
    void aBusyClientKeepsTheWindowPaintedAndIsReportedAfterTheBound() {
        int pauses = 0;
        int paintedPauses = 0;
        int messagesDuringPauses = 0;
        int paints = 0;
        PaintCounter counter(&paints);
        // Set before Start because Start copies this hook into the window's parts. It captures the
        // test's locals by reference.
        pause = [&](std::chrono::milliseconds step) {
            ++pauses;
            messagesDuringPauses += int(messages.size());
            // Schedules a paint, so the pause has something to show if it processes paint events.
            window->update();  // something to show while the client is busy
            const int before = paints;
            app::PauseRepainting(step);
            // A pause counts as painted when at least one paint happened during it.
            paintedPauses += paints > before ? 1 : 0;
        };
        Start();
        // Installed after Start, so paints from startup and exposure are not counted.
        window->installEventFilter(&counter);
        window->link().SetBusyLimits(std::chrono::milliseconds(300),
                                     std::chrono::milliseconds(100));
        for (int i = 0; i < 10; ++i) {
            // Ten busy statuses: more than the tries the bound allows, so what is left shows how
            // many sends were attempted.
            link->statuses.push_back(QStringLiteral("6 busy: still connecting to the server"));
        }
        link->AddLine(QStringLiteral("Dealer: ") + kBanner);
        QElapsedTimer clock;
        clock.start();
        Click("NewGame");
        const qint64 took = clock.elapsed();
        window->removeEventFilter(&counter);

        QCOMPARE(link->statuses.size(), size_t(10 - 4));  // tried at 0, 0.1, 0.2 and 0.3 s
        QCOMPARE(pauses, 3);
        // The three 100 ms pauses together take at least 300 ms.
        QVERIFY2(took >= 300, qPrintable(QString::number(took)));
        QCOMPARE(paintedPauses, 3);
        // No message was shown during any pause, so the report comes only after the waiting ends.
        QCOMPARE(messagesDuringPauses, 0);
        // The message gives the 0.3 s bound and the status text without its leading code.
        QCOMPARE(messages,
                 (QStringList{QStringLiteral(
                     "Your move did not reach the dealer: the chat client stayed busy for 0.3 "
                     "seconds (busy: still connecting to the server).\nThe table is as it was: "
                     "make the move again once the chat client answers.")}));
        // The dealer was found, but the registration did not go out: no shuffle.
        QCOMPARE(window->game().controls().HostName, QStringLiteral("Dealer"));
        QCOMPARE(Phase(), QStringLiteral("Start"));
        QCOMPARE(cards->Take().size(), size_t(0));
    }
};

// Creates the application object and runs each private slot as a case, with init before and
// cleanup after it.
QTEST_MAIN(FlowTest)
#include "flow_test.moc"

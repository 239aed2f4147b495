// The card table: the repaint of each phase, the showdown, the card images and the lock.
#include "player/game/table_paint.h"
#include "player/table/deck_art.h"
#include "recording_card_library.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using testing_support::Back;
using testing_support::Card;
using testing_support::Drawing;
using testing_support::Symbol;

namespace {

// Each test fills `state` and `controls`, calls Paint (or DrawShowdown directly), then compares
// the drawings that `cards` recorded, in order, against an expected list.
class TableTest : public ::testing::Test {
protected:
    testing_support::RecordingCardLibrary cards;
    game::SharedState state;
    game::Controls controls;

    void Paint() { game::PaintTable(cards, state, controls); }

    // Column-major: for c = 1..5 and r = 1..6 it makes 30 Symbol(3, ...) drawings at x = 16c - 15
    // (1, 17, 33, 49, 65) and y = 44r - 43 (1, 45, ..., 221). For example, c = 2 and r = 3 gives
    // Symbol(3, 17, 89).
    std::vector<Drawing> PlaceholdersByColumn() const {
        std::vector<Drawing> out;
        for (int c = 1; c <= 5; ++c) {
            for (int r = 1; r <= 6; ++r) {
                out.push_back(Symbol(3, 16 * c - 15, 44 * r - 43));
            }
        }
        return out;
    }
};

TEST_F(TableTest, StartAndUnknownPhasesDrawNothing) {
    // The expectation covers exact "Start", the lowercase "start" and an empty phase, so only an
    // exact, case-sensitive phase name may draw anything.
    for (const QString& phase : {QStringLiteral("Start"), QStringLiteral("start"), QString()}) {
        state.GamePhase = phase;
        Paint();
        EXPECT_TRUE(cards.Take().empty()) << phase.toStdString();
    }
}

TEST_F(TableTest, RegisterDrawsPlaceholdersColumnByColumn) {
    state.GamePhase = QStringLiteral("Register");
    Paint();
    EXPECT_EQ(cards.Take(), PlaceholdersByColumn());
}

// Hand[0] is never drawn, and positions 1..5 go on row y = 221 at x = 16i - 15. The boxes are
// indexed one lower than Hand: box 1 hides position 2 (card 5, at x = 17) and box 4 hides position
// 5 (card 7, at x = 65). Each hidden card is drawn as Back(4), because BackDesign is 4.
TEST_F(TableTest, DealDrawsTheHandWithBacksWhereHiddenBoxesAreChecked) {
    state.GamePhase = QStringLiteral("Deal");
    state.Hand = {0, 12, 5, 33, 40, 7};
    state.BackDesign = 4;
    controls.DiscardThisCard[1].checked = true;  // hidden after a discard, still checked
    controls.DiscardThisCard[4].checked = true;
    Paint();
    std::vector<Drawing> expected = PlaceholdersByColumn();
    for (const Drawing& d : {Card(12, 1, 221), Back(4, 17, 221), Card(33, 33, 221),
                             Card(40, 49, 221), Back(4, 65, 221)}) {
        expected.push_back(d);
    }
    EXPECT_EQ(cards.Take(), expected);
}

TEST_F(TableTest, ShowdownDrawsRowsUpToThePlayerCount) {
    for (int i = 1; i <= 30; ++i) {
        // Entries 7, 14, 21 and 28 are set to 0, and a zero entry must be drawn as
        // Back(BackDesign) instead of a face.
        state.TableCards[static_cast<size_t>(i)] = static_cast<std::int16_t>(i % 7 == 0 ? 0 : i);
    }
    state.BackDesign = 2;
    struct Case {
        QString caption;
        int rowsDrawn;
    };
    // An empty, " 0" or unparsable caption falls back to all six rows; " 4", with its leading
    // space, limits the drawing to four rows.
    for (const Case& c :
         {Case{QString(), 6}, Case{QStringLiteral(" 0"), 6}, Case{QStringLiteral("abc"), 6},
          Case{QStringLiteral(" 4"), 4}, Case{QStringLiteral(" 6"), 6}}) {
        SCOPED_TRACE(c.caption.toStdString());
        controls.NumPlayers = c.caption;
        state.GamePhase = QStringLiteral("GameOver");
        Paint();
        const std::vector<Drawing> drawn = cards.Take();
        // 30 placeholders plus 5 cards per row: " 4" gives 30 + 20 = 50 drawings.
        ASSERT_EQ(drawn.size(), 30u + 5u * static_cast<size_t>(c.rowsDrawn));
        // Placeholders first, row by row.
        for (int i = 0; i < 30; ++i) {
            // Unlike Register, the showdown draws its placeholders row-major: i = 7 is column 2,
            // row 1, so it lands at (33, 45).
            EXPECT_EQ(drawn[static_cast<size_t>(i)], Symbol(3, 16 * (i % 5) + 1, 44 * (i / 5) + 1));
        }
        for (int i = 1; i <= 5 * c.rowsDrawn; ++i) {
            const int x = 16 * ((i - 1) % 5) + 1;
            const int y = 44 * ((i - 1) / 5) + 1;
            // Entry i follows the 30 placeholders at index 29 + i, so entry 1 is drawings[30].
            EXPECT_EQ(drawn[static_cast<size_t>(29 + i)],
                      i % 7 == 0 ? Back(2, x, y) : Card(i, x, y));
        }
    }
}

// This calls DrawShowdown with the fixture's untouched controls. Entry 7 is drawn sixth, at index
// 36, at x = 16*(6 % 5) + 1 = 17 and y = 44*(6 / 5) + 1 = 45. Entry 30 is at (65, 221), and being
// last proves all six rows were drawn.
TEST_F(TableTest, ShowdownPlacesEntrySevenAndThirty) {
    state.TableCards[7] = 20;
    state.TableCards[30] = 52;
    game::DrawShowdown(cards, state, controls);
    const std::vector<Drawing> drawn = cards.Take();
    EXPECT_EQ(drawn[30 + 6], Card(20, 17, 45));
    EXPECT_EQ(drawn.back(), Card(52, 65, 221));
}

class DeckArtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // These are static because QGuiApplication keeps references to argc and argv for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "table_test";
        static char* argv[] = {name, nullptr};
        // Only one application object may exist per process, so it is created once and kept for
        // every later suite.
        if (!QGuiApplication::instance()) {
            new QGuiApplication(argc, argv);
        }
    }
    // A fresh temporary folder per test gives each test its own lock file, so a lock held in one
    // test cannot block the next.
    QTemporaryDir dir;
    QString LockFile() const { return dir.filePath(QStringLiteral("lock")); }
};

TEST_F(DeckArtTest, FacesBacksAndSymbolAreDistinctCardSizedImages) {
    auto deck = table::DeckArt::Load(table::DefaultDeckFile());
    ASSERT_NE(deck, nullptr) << "install kdegames-card-data-kf5";
    table::CardSurface surface(QSize(489, 480), QColor(255, 255, 128));
    // A nonzero result means the deck was set up; a zero result means it was refused, as when
    // another copy holds the lock.
    ASSERT_NE(deck->InitializeDeck(&surface, LockFile()), 0);
    std::vector<QImage> images;
    for (int n = 1; n <= 52; ++n) {
        images.push_back(deck->FaceImage(n));
    }
    for (int d = 1; d <= 6; ++d) {
        images.push_back(deck->BackImage(d));
    }
    images.push_back(deck->SymbolImage(3));
    for (size_t i = 0; i < images.size(); ++i) {
        // deviceIndependentSize divides out the device pixel ratio, so every image must be 71x96
        // logical pixels even if it is rendered at a higher resolution.
        EXPECT_EQ(images[i].deviceIndependentSize().toSize(), QSize(71, 96));
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(images[i], images[j]) << i << " looks like " << j;
        }
    }
    // The ids run in suit blocks of 13: clubs 1-13, diamonds 14-26, hearts 27-39, spades 40-52.
    // Card 37 is 27 + 10, the eleventh heart, which is the jack.
    EXPECT_EQ(table::DeckArt::ElementId(1), QStringLiteral("1_club"));
    EXPECT_EQ(table::DeckArt::ElementId(14), QStringLiteral("1_diamond"));
    EXPECT_EQ(table::DeckArt::ElementId(37), QStringLiteral("jack_heart"));
    EXPECT_EQ(table::DeckArt::ElementId(52), QStringLiteral("king_spade"));
}

TEST_F(DeckArtTest, LaterDrawingsCoverEarlierOnesAndOddNumbersDrawSafely) {
    auto deck = table::DeckArt::Load(table::DefaultDeckFile());
    ASSERT_NE(deck, nullptr);
    table::CardSurface surface(QSize(489, 480), QColor(255, 255, 128));
    deck->InitializeDeck(&surface, LockFile());
    // Each out-of-range number must draw without crashing.
    for (int n : {-5, 0, 53, 32767}) {
        deck->DrawCard(n, 100, 100);
    }
    deck->DrawBack(0, 100, 100);
    deck->DrawBack(99, 100, 100);
    deck->DrawSymbol(7, 100, 100);
    deck->DrawCard(1, 1, 1);
    deck->DrawCard(2, 17, 1);
    // Column 2 covers the right part of column 1: (40, 50) shows the second card.
    const QImage& img = surface.image();
    const QImage& second = deck->FaceImage(2);
    // Cards are 71 wide and columns are 16 apart, so card 2 at x = 17 covers card 1's x = 17..71.
    // The surface point (40, 50) is offset (23, 49) inside card 2.
    EXPECT_EQ(img.pixel(40, 50), second.pixel(23, 49));
    // Off the surface is clipped, not a crash.
    deck->DrawCard(5, -50, 470);
    deck->DrawCard(5, 10000, 10000);
}

// What lands on a black table where an image is drawn.
QImage OnTable(const QImage& card, QImage::Format format) {
    QImage out(71, 96, format);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(0, 0, card);
    return out;
}

TEST_F(DeckArtTest, OddNumbersDrawTheBlankFaceAndTheFirstBack) {
    auto deck = table::DeckArt::Load(table::DefaultDeckFile());
    ASSERT_NE(deck, nullptr);
    table::CardSurface surface(QSize(489, 480), QColor(255, 255, 128));
    deck->InitializeDeck(&surface, LockFile());
    // copy() detaches this image from the deck's own, so the later comparisons are against a fixed
    // snapshot.
    const QImage blank = deck->FaceImage(0).copy();
    // The blank face is no card's face, and shows a "?" in its middle.
    for (int n = 1; n <= 52; ++n) {
        EXPECT_FALSE(blank == deck->FaceImage(n)) << n;
    }
    std::set<QRgb> middle;
    // This samples the block x 20..50, y 30..65; more than one distinct colour there means
    // something is drawn in the middle.
    for (int y = 30; y < 66; ++y) {
        for (int x = 20; x < 51; ++x) {
            middle.insert(blank.pixel(x, y));
        }
    }
    EXPECT_GT(middle.size(), 1u) << "nothing drawn in the middle of the blank face";
    const QImage::Format format = surface.image().format();
    const QRect place(100, 100, 71, 96);
    // Every number outside 1..52, zero included, must yield the blank face, both as an image and
    // as drawn.
    for (int n : {-5, 0, 53, 99, 32767}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(deck->FaceImage(n) == blank);
        surface.image().fill(Qt::black);
        deck->DrawCard(n, place.x(), place.y());
        EXPECT_TRUE(surface.image().copy(place) == OnTable(blank, format));
    }
    const QImage first = deck->BackImage(1).copy();
    for (int d = 2; d <= 6; ++d) {
        EXPECT_FALSE(deck->BackImage(d) == first) << d;
    }
    // Back designs outside 1..6 must fall back to design 1.
    for (int d : {-1, 0, 7, 99}) {
        SCOPED_TRACE(d);
        EXPECT_TRUE(deck->BackImage(d) == first);
        surface.image().fill(Qt::black);
        deck->DrawBack(d, place.x(), place.y());
        EXPECT_TRUE(surface.image().copy(place) == OnTable(first, format));
    }
}

TEST_F(DeckArtTest, UnreadableImagesCannotBeLoaded) {
    EXPECT_EQ(table::DeckArt::Load(dir.filePath(QStringLiteral("missing.svgz"))), nullptr);
    QFile junk(dir.filePath(QStringLiteral("junk.svg")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // This is well-formed SVG with none of a deck's elements, so Load must return null and fill
    // `error`.
    junk.write("<svg xmlns='http://www.w3.org/2000/svg'><rect id='x'/></svg>");
    junk.close();
    QString error;
    EXPECT_EQ(table::DeckArt::Load(junk.fileName(), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

// Two decks load the same file, but only one may hold the lock. Destroying the holder frees the
// lock, so the second copy's retry then succeeds.
TEST_F(DeckArtTest, OneCopyAtATimeAndALockFreedWithItsHolder) {
    auto first = table::DeckArt::Load(table::DefaultDeckFile());
    auto second = table::DeckArt::Load(table::DefaultDeckFile());
    ASSERT_TRUE(first && second);
    table::CardSurface surface(QSize(10, 10), Qt::white);
    EXPECT_NE(first->InitializeDeck(&surface, LockFile()), 0);
    EXPECT_EQ(second->InitializeDeck(&surface, LockFile()), 0);
    first.reset();  // the holder ends
    EXPECT_NE(second->InitializeDeck(&surface, LockFile()), 0);
}

}  // namespace

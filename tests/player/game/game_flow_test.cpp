// Whole games played through Game against the doubles: the dealer's lines arrive step by step
// while the player clicks, and after each click the test checks what was sent, what was drawn,
// the phase and the buttons.
// One file for one component's whole flow, so its cases share one fixture.
#include "game_script.h"
#include "player/table/shuffle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace testing_support {
// Lets gtest print a failed comparison of sent messages as mode, target and text. It lives in
// testing_support so that argument-dependent lookup finds it for Sent.
inline void PrintTo(const Sent& s, std::ostream* os) {
    *os << "{mode " << s.mode << ", to \"" << s.target.toStdString() << "\", \""
        << s.text.toStdString() << "\"}";
}
}  // namespace testing_support

// Prints QString values in quotes in failure messages, instead of as raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using game_script::Banner;
using game_script::Deal;
using game_script::GameTable;
using game_script::Hands;
using game_script::Redeal;
using game_script::Roster;
using testing_support::Back;
using testing_support::Card;
using testing_support::Drawing;
using testing_support::Sent;
using testing_support::Symbol;
using Drawings = std::vector<Drawing>;

const QString kHost = QStringLiteral("Kim");
constexpr int kDesign = 4;  // GameTable's BackDesign

// A reply as the game sends it privately: ESP mode, addressed to the dealer.
Sent Esp(const QString& text) {
    return {linkproto::kModeEsp, kHost, text};
}
// A line said aloud to the room, in speak mode, with no target.
Sent Speak(const QString& text) {
    return {linkproto::kModeSpeak, QString(), text};
}

// The hand row: backs of the table's design at the marked positions (1-5), faces elsewhere.
Drawings HandRow(std::vector<int> hand, std::set<int> marked = {}) {
    // The five places sit 16 units apart, starting at x = 1 (1, 17, 33, 49, 65), all at y = 221.
    // Places are 1-based: marking place 2 draws a back at x = 17 in place of the second card.
    Drawings out;
    for (int p = 1; p <= 5; ++p) {
        const int x = 16 * p - 15;
        out.push_back(marked.count(p) ? Back(kDesign, x, 221)
                                      : Card(hand[static_cast<size_t>(p - 1)], x, 221));
    }
    return out;
}

// Thirty drawings, going down each of the five columns in turn, with rows at y = 1, 45, 89, … 221.
// This is the column-by-column order in which Register and Paint draw backs and placeholders.
Drawings ByColumn(Drawing (*draw)(int, int, int), int argument) {
    Drawings out;
    for (int c = 1; c <= 5; ++c) {
        for (int r = 1; r <= 6; ++r) {
            out.push_back(draw(argument, 16 * c - 15, 44 * r - 43));
        }
    }
    return out;
}

// The same thirty places, shown as placeholder symbol 3, but row by row: the order the showdown
// draws them in.
Drawings PlaceholdersByRow() {
    Drawings out;
    for (int r = 1; r <= 6; ++r) {
        for (int c = 1; c <= 5; ++c) {
            out.push_back(Symbol(3, 16 * c - 15, 44 * r - 43));
        }
    }
    return out;
}

// The showdown's card drawings after its placeholders: rows 1 to `rows`, a back for 0.
Drawings ShowdownCards(const std::vector<int>& thirty, int rows) {
    // The index i counts across the rows: i = 7 falls in row 2, column 2, at x = 17 and y = 45.
    // Only the first `rows` rows are built, and a code of 0 is drawn as a back of the table's
    // design.
    Drawings out;
    for (int i = 1; i <= rows * 5; ++i) {
        const int r = (i - 1) / 5 + 1;
        const int c = (i - 1) % 5 + 1;
        const int card = thirty[static_cast<size_t>(i - 1)];
        out.push_back(card == 0 ? Back(kDesign, 16 * c - 15, 44 * r - 43)
                                : Card(card, 16 * c - 15, 44 * r - 43));
    }
    return out;
}

// Concatenates expected drawing lists in order, for clicks that draw several passes.
Drawings Join(std::initializer_list<Drawings> parts) {
    Drawings out;
    for (const Drawings& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Pads the leading codes with zeros up to the thirty codes of the final hands: Thirty({7}) is 7
// followed by 29 zeros.
std::vector<int> Thirty(std::initializer_list<int> first) {
    std::vector<int> out(first);
    out.resize(30, 0);
    return out;
}

// Each name label's caption followed by "+" if it is visible or "-" if hidden, so one list checks
// both text and visibility. "Ann-" means a hidden label that reads Ann.
QStringList Captions(const game::Controls& c) {
    QStringList out;
    for (const game::Label& l : c.PlayerNam) {
        out << l.caption + (l.visible ? QStringLiteral("+") : QStringLiteral("-"));
    }
    return out;
}

// Register's drawings: backs of the table's design on every place, the shuffle, placeholders.
void ExpectRegisterDrawings(const Drawings& drawn, const game::SharedState& state) {
    // Register draws 30 backs, then the 52 cards of the shuffle, each as a face with a back over
    // it (104 drawings), then 30 placeholders.
    ASSERT_EQ(drawn.size(), 30u + 104u + 30u);
    const Drawings backs(drawn.begin(), drawn.begin() + 30);
    EXPECT_EQ(backs, ByColumn(Back, kDesign));
    const Drawings placeholders(drawn.end() - 30, drawn.end());
    EXPECT_EQ(placeholders, ByColumn(Symbol, 3));
    // The shuffle: TableCards' faces in order, each covered by a back of one design of its own.
    const int design = drawn[31].argument;
    EXPECT_GE(design, 1);
    EXPECT_LE(design, 6);
    std::set<int> faces;
    // Position p's face is at index 30 + 2p − 2 and its back comes right after; position 1
    // occupies indices 30 and 31. A set of 52 values whose least is 1 and whose greatest is 52
    // proves a whole deck with no repeats.
    for (int position = 1; position <= 52; ++position) {
        const Drawing& face = drawn[static_cast<size_t>(30 + 2 * position - 2)];
        const Drawing& back = drawn[static_cast<size_t>(30 + 2 * position - 1)];
        const table::FlashPoint at = table::FlashPosition(position);
        EXPECT_EQ(face, Card(state.TableCards[static_cast<size_t>(position)], at.x, at.y));
        EXPECT_EQ(back, Back(design, at.x, at.y));
        faces.insert(face.argument);
    }
    EXPECT_EQ(faces.size(), 52u);
    EXPECT_EQ(*faces.begin(), 1);
    EXPECT_EQ(*faces.rbegin(), 52);
}

// One game from banner to showdown, then the next Register. Before Register, only NewGame and
// FinalCards are enabled.
TEST(GameFlow, WholeGame) {
    GameTable t;
    game::Game& g = t.game;
    t.Say(QStringLiteral("Kim has arrived."));
    t.Say(QStringLiteral("Bob: a game, anyone?"));
    t.Say(Banner(kHost));
    EXPECT_EQ(t.Enabled(), "NewGame FinalCards");

    g.Play(game::Move::Register);
    // Register sends nothing but the registration ESP, and it takes HostName from the banner's
    // speaker.
    EXPECT_EQ(t.link.TakeSent(), std::vector<Sent>{Esp("I'm in")});
    ExpectRegisterDrawings(t.cards.Take(), g.state());
    EXPECT_EQ(g.state().GamePhase, "Register");
    EXPECT_EQ(g.controls().HostName, kHost);
    EXPECT_EQ(t.Enabled(), "NewGame GetPlayers");
    // After Register, the first label reads "None" and all six labels are hidden.
    EXPECT_EQ(Captions(g.controls()), QStringList({"None-", "-", "-", "-", "-", "-"}));
    EXPECT_FALSE(g.controls().AllPlayers.visible);
    EXPECT_FALSE(g.ShuffleRunning());

    t.Say(QStringLiteral("Kim: Welcome. Players are:"));
    t.Say(Roster(kHost, 2, QStringLiteral("Bob")));
    t.Say(Roster(kHost, 1, QStringLiteral("Ann")));
    // The dealer listed player 2 before player 1. List2 comes out in number order, NumPlayers
    // carries a leading blank, and the AllPlayers caption joins its lines with "\r".
    g.Play(game::Move::GetPlayers);
    EXPECT_TRUE(t.link.TakeSent().empty());
    EXPECT_TRUE(t.cards.Take().empty());
    EXPECT_EQ(g.controls().List2, QStringList({"1 - Ann", "2 - Bob"}));
    EXPECT_EQ(g.controls().NumPlayers, " 2");
    EXPECT_EQ(g.controls().AllPlayers.caption, "Players -  2\r1 - Ann\r2 - Bob");
    EXPECT_TRUE(g.controls().AllPlayers.visible);
    EXPECT_EQ(Captions(g.controls()), QStringList({"Ann-", "Bob-", "-", "-", "-", "-"}));
    EXPECT_EQ(g.state().GamePhase, "Register");
    EXPECT_EQ(t.Enabled(), "NewGame GetPlayers GetCards");

    // Too early: no deal yet.
    g.Play(game::Move::GetCards);
    EXPECT_TRUE(t.cards.Take().empty());
    EXPECT_EQ(g.state().GamePhase, "Register");
    EXPECT_EQ(t.Enabled(), "NewGame GetPlayers GetCards");

    t.Say(Deal(kHost, {12, 5, 33, 40, 7}));
    t.Say(QStringLiteral("Ann: good luck"));
    // Ann's chatter after the deal is ignored. The hand row is drawn, the phase becomes Deal, and
    // all five boxes show unchecked.
    g.Play(game::Move::GetCards);
    EXPECT_TRUE(t.link.TakeSent().empty());
    EXPECT_EQ(t.cards.Take(), HandRow({12, 5, 33, 40, 7}));
    EXPECT_EQ(t.Hand(), (std::vector<int>{12, 5, 33, 40, 7}));
    EXPECT_EQ(g.state().GamePhase, "Deal");
    for (const auto& box : g.controls().DiscardThisCard) {
        EXPECT_TRUE(box.visible);
        EXPECT_FALSE(box.checked);
    }
    EXPECT_EQ(t.Enabled(), "NewGame GetPlayers GetCards SortHands Fold DiscardCards");

    // Mark the second and the fifth card.
    g.SetDiscardBox(1, true);
    EXPECT_EQ(t.cards.Take(), HandRow({12, 5, 33, 40, 7}, {2}));
    EXPECT_EQ(t.Enabled(), "NewGame GetPlayers GetCards Fold DiscardCards");
    g.SetDiscardBox(4, true);
    EXPECT_EQ(t.cards.Take(), HandRow({12, 5, 33, 40, 7}, {2, 5}));

    // Discard sends the codes of the marked cards (5 and 7) with zeros elsewhere, then says the
    // count aloud. The marked places get placeholders at x = 17 and x = 65. The marks stay set
    // while the boxes hide.
    g.Play(game::Move::Discard);
    EXPECT_EQ(t.link.TakeSent(),
              (std::vector<Sent>{Esp("DISCARD0005000007"), Speak("I discard 2 cards")}));
    EXPECT_EQ(t.cards.Take(), (Drawings{Card(12, 1, 221), Symbol(3, 17, 221), Card(33, 33, 221),
                                        Card(40, 49, 221), Symbol(3, 65, 221)}));
    EXPECT_EQ(t.Enabled(), "NewGame GetNewCards Fold DiscardCards");
    EXPECT_EQ(t.Marks(), (std::vector<bool>{false, true, false, false, true}));
    for (const auto& box : g.controls().DiscardThisCard) {
        EXPECT_FALSE(box.visible);
    }
    // A repaint shows backs where the marks still stand.
    g.Paint();
    // Paint redraws all thirty places as placeholders column by column, then the hand row with
    // backs where marks remain.
    EXPECT_EQ(t.cards.Take(), Join({ByColumn(Symbol, 3), HandRow({12, 5, 33, 40, 7}, {2, 5})}));

    t.Say(QStringLiteral("Ann: I discard 3 cards"));
    t.Say(Redeal(kHost, {12, 14, 33, 40, 2}));
    g.Play(game::Move::NewCards);
    EXPECT_TRUE(t.link.TakeSent().empty());
    EXPECT_EQ(t.cards.Take(), Join({HandRow({12, 5, 33, 40, 7}, {5}), HandRow({12, 5, 33, 40, 7}),
                                    HandRow({12, 14, 33, 40, 2})}));
    EXPECT_EQ(t.Hand(), (std::vector<int>{12, 14, 33, 40, 2}));
    EXPECT_EQ(g.state().GamePhase, "Deal");
    EXPECT_EQ(t.Marks(), std::vector<bool>(5, false));
    EXPECT_EQ(t.Enabled(), "NewGame SortHands GetNewCards Fold FinalCards");

    g.Play(game::Move::SortHand);
    // Not numeric order. The test fixes the order the game's sort produces, and after sorting
    // SortHands is disabled.
    EXPECT_EQ(t.Hand(), (std::vector<int>{2, 33, 12, 40, 14}));
    EXPECT_EQ(t.cards.Take(), HandRow({2, 33, 12, 40, 14}));
    EXPECT_EQ(t.Enabled(), "NewGame GetNewCards Fold FinalCards");

    // Too early: the final hands have not come.
    const auto shuffled = g.state().TableCards;
    // Show All before the final hands draws nothing and keeps the phase, but it leaves Fold
    // disabled.
    g.Play(game::Move::ShowAll);
    EXPECT_TRUE(t.cards.Take().empty());
    EXPECT_EQ(g.state().GamePhase, "Deal");
    EXPECT_EQ(t.Enabled(), "NewGame GetNewCards FinalCards");

    const std::vector<int> finals = Thirty({1, 2, 3, 4, 5, 2, 33, 12, 40, 14});
    t.Say(Hands(kHost, finals));
    g.Play(game::Move::ShowAll);
    EXPECT_TRUE(t.link.TakeSent().empty());
    // The roster has two players, so only rows 1 and 2 of the final hands are drawn after the
    // thirty placeholders. Places 31 to 52 keep the shuffle.
    EXPECT_EQ(t.cards.Take(), Join({PlaceholdersByRow(), ShowdownCards(finals, 2)}));
    for (int i = 1; i <= 30; ++i) {
        EXPECT_EQ(g.state().TableCards[static_cast<size_t>(i)], finals[static_cast<size_t>(i - 1)]);
    }
    for (int i = 31; i <= 52; ++i) {
        EXPECT_EQ(g.state().TableCards[static_cast<size_t>(i)], shuffled[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(g.state().GamePhase, "GameOver");
    EXPECT_EQ(t.Enabled(), "NewGame FinalCards");
    EXPECT_FALSE(g.controls().AllPlayers.visible);
    EXPECT_EQ(Captions(g.controls()), QStringList({"Ann+", "Bob+", "+", "+", "+", "+"}));

    // The next game: Register clears the table of the last one.
    t.Say(Banner(kHost));
    // The next game's Register clears List2, hides the labels and blanks all but the first, while
    // NumPlayers keeps the old count.
    g.Play(game::Move::Register);
    EXPECT_EQ(t.link.TakeSent(), std::vector<Sent>{Esp("I'm in")});
    EXPECT_EQ(g.state().GamePhase, "Register");
    EXPECT_EQ(t.Enabled(), "NewGame GetPlayers");
    EXPECT_EQ(Captions(g.controls()), QStringList({"Ann-", "-", "-", "-", "-", "-"}));
    EXPECT_TRUE(g.controls().List2.isEmpty());
    EXPECT_EQ(g.controls().NumPlayers, " 2");  // kept until the next roster
}

// Plays Register, Get Players and Get Cards with a roster of `players`.
void DealTo(GameTable& t, int players, std::initializer_list<int> hand = {12, 5, 33, 40, 7}) {
    // With zero players, Get Players is never clicked, so the roster is never read. The final
    // TakeSent and Take discard the setup's output, so each test sees only what its own clicks
    // produce.
    t.Say(Banner(kHost));
    t.game.Play(game::Move::Register);
    for (int n = 1; n <= players; ++n) {
        t.Say(Roster(kHost, n, QStringLiteral("P%1").arg(n)));
    }
    if (players > 0) {
        t.game.Play(game::Move::GetPlayers);
    }
    t.Say(Deal(kHost, hand));
    t.game.Play(game::Move::GetCards);
    t.link.TakeSent();
    t.cards.Take();
}

TEST(GameFlow, FoldWithMarksClearsThemOneByOne) {
    GameTable t;
    DealTo(t, 3);
    t.game.SetDiscardBox(1, true);
    t.game.SetDiscardBox(4, true);
    t.cards.Take();
    // Fold sends "I Fold!" both by ESP and aloud, and clears the marks one at a time as New Cards
    // does. The boxes hide and the phase stays Deal.
    t.game.Play(game::Move::Fold);
    EXPECT_EQ(t.link.TakeSent(), (std::vector<Sent>{Esp("I Fold!"), Speak("I Fold!")}));
    EXPECT_EQ(t.cards.Take(),
              Join({HandRow({12, 5, 33, 40, 7}, {5}), HandRow({12, 5, 33, 40, 7})}));
    EXPECT_EQ(t.Enabled(), "NewGame SortHands Fold FinalCards");
    EXPECT_EQ(t.game.state().GamePhase, "Deal");
    EXPECT_EQ(t.Marks(), std::vector<bool>(5, false));
    for (const auto& box : t.game.controls().DiscardThisCard) {
        EXPECT_FALSE(box.visible);
    }
    // Fold stays enabled: a second click sends both again.
    t.game.Play(game::Move::Fold);
    // No marks are left, so nothing is drawn. SortHands is no longer among the enabled buttons.
    EXPECT_EQ(t.link.TakeSent(), (std::vector<Sent>{Esp("I Fold!"), Speak("I Fold!")}));
    EXPECT_TRUE(t.cards.Take().empty());
    EXPECT_EQ(t.Enabled(), "NewGame Fold FinalCards");
    // A repaint still shows the hand.
    t.game.Paint();
    EXPECT_EQ(t.cards.Take(), Join({ByColumn(Symbol, 3), HandRow({12, 5, 33, 40, 7})}));
}

TEST(GameFlow, FoldWithoutMarksDrawsNothing) {
    GameTable t;
    DealTo(t, 3);
    // With no marks to clear, Fold draws nothing at all.
    t.game.Play(game::Move::Fold);
    EXPECT_EQ(t.link.TakeSent(), (std::vector<Sent>{Esp("I Fold!"), Speak("I Fold!")}));
    EXPECT_TRUE(t.cards.Take().empty());
    EXPECT_EQ(t.Enabled(), "NewGame Fold FinalCards");

    // Show All stays open to a player who folded.
    const std::vector<int> finals = Thirty({0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    t.Say(Hands(kHost, finals));
    t.game.Play(game::Move::ShowAll);
    EXPECT_EQ(t.cards.Take(), Join({PlaceholdersByRow(), ShowdownCards(finals, 3)}));
    EXPECT_EQ(t.game.state().GamePhase, "GameOver");
    EXPECT_EQ(Captions(t.game.controls()), QStringList({"P1+", "P2+", "P3+", "+", "+", "+"}));
}

// Someone who never registered watches: the count reads 0, so every row is drawn, and the
// name labels, still "None", stay hidden. The dealer's name must be known (typed by the user)
// for the final hands to count.
TEST(GameFlow, OnlookerShowAll) {
    GameTable t;
    // The last of the thirty codes is 0, so the sixth row ends with a back.
    const std::vector<int> finals =
        Thirty({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 0});
    t.Say(Banner(kHost));
    t.Say(Roster(kHost, 1, QStringLiteral("Ann")));
    t.Say(Hands(kHost, finals));

    // An onlooker who never registered has no dealer's name: the speaker of the last banner is
    // taken, so the final hands still have to come from the dealer.
    t.Say(QStringLiteral("Mallory: HANDS ") + QString(60, QLatin1Char('1')));
    // No Register was clicked, so the player count is 0 and all six rows are drawn. The labels
    // stay "None" and hidden.
    t.game.Play(game::Move::ShowAll);
    EXPECT_EQ(t.game.controls().HostName, kHost);
    EXPECT_TRUE(t.link.TakeSent().empty());
    EXPECT_EQ(t.cards.Take(), Join({PlaceholdersByRow(), ShowdownCards(finals, 6)}));
    EXPECT_EQ(t.game.state().GamePhase, "GameOver");
    EXPECT_EQ(t.Enabled(), "NewGame FinalCards");
    EXPECT_EQ(Captions(t.game.controls()),
              QStringList({"None-", "None-", "None-", "None-", "None-", "None-"}));
    // A repaint keeps the showdown.
    t.game.Paint();
    // The showdown is drawn again exactly as it was.
    EXPECT_EQ(t.cards.Take(), Join({PlaceholdersByRow(), ShowdownCards(finals, 6)}));
}

TEST(GameFlow, NewCardsBeforeTheRedealAfterADiscardOfTwo) {
    GameTable t;
    DealTo(t, 4);
    // Boxes 0 and 2 mark places 1 and 3. New Cards before the redeal clears them (place 3 still
    // shows after the first), keeps the hand, and enables DiscardCards again so the discard can be
    // resent.
    t.game.SetDiscardBox(0, true);
    t.game.SetDiscardBox(2, true);
    t.game.Play(game::Move::Discard);
    t.link.TakeSent();
    t.cards.Take();

    t.game.Play(game::Move::NewCards);
    EXPECT_EQ(t.cards.Take(),
              Join({HandRow({12, 5, 33, 40, 7}, {3}), HandRow({12, 5, 33, 40, 7})}));
    EXPECT_EQ(t.Hand(), (std::vector<int>{12, 5, 33, 40, 7}));
    EXPECT_EQ(t.game.state().GamePhase, "Deal");
    EXPECT_EQ(t.Enabled(), "NewGame SortHands GetNewCards Fold FinalCards DiscardCards");

    t.Say(Redeal(kHost, {1, 5, 2, 40, 7}));
    t.game.Play(game::Move::NewCards);
    // Once the redeal has come, New Cards draws only the new row, and DiscardCards goes away.
    EXPECT_EQ(t.cards.Take(), HandRow({1, 5, 2, 40, 7}));
    EXPECT_EQ(t.Enabled(), "NewGame SortHands GetNewCards Fold FinalCards");
}

TEST(GameFlow, NewCardsBeforeTheRedealAfterADiscardOfNone) {
    GameTable t;
    DealTo(t, 4);
    t.game.Play(game::Move::Discard);
    EXPECT_EQ(t.link.TakeSent(),
              (std::vector<Sent>{Esp("DISCARD0000000000"), Speak("I discard 0 cards")}));
    t.cards.Take();
    t.game.Play(game::Move::NewCards);
    EXPECT_TRUE(t.cards.Take().empty());
    EXPECT_EQ(t.Enabled(), "NewGame GetNewCards Fold FinalCards DiscardCards");
}

TEST(GameFlow, GetPlayersBeforeTheRoster) {
    GameTable t;
    t.Say(Banner(kHost));
    t.game.Play(game::Move::Register);
    t.game.Play(game::Move::GetPlayers);
    // Before any roster, the count reads " 0" and the caption is "Players -  0", yet Get Cards
    // becomes enabled all the same.
    EXPECT_EQ(t.game.controls().NumPlayers, " 0");
    EXPECT_EQ(t.game.controls().AllPlayers.caption, "Players -  0");
    EXPECT_TRUE(t.game.controls().AllPlayers.visible);
    EXPECT_EQ(Captions(t.game.controls()), QStringList({"None-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(t.Enabled(), "NewGame GetPlayers GetCards");
}

// The dealer lists the players twice, in another order, one of them in other letter case.
TEST(GameFlow, RosterListedTwiceCountsEachEntryOnce) {
    GameTable t;
    t.Say(Banner(kHost));
    t.game.Play(game::Move::Register);
    // Exact repeats are dropped, but "2 - bob" is kept next to "2 - Bob": entries differ by letter
    // case, giving four entries and four labels.
    for (const char* entry : {"2 - Bob", "1 - Ann", "1 - Ann", "2 - Bob", "2 - bob", "3 - Cy"}) {
        t.Say(kHost + QStringLiteral(": Player ") + QLatin1String(entry));
    }
    t.game.Play(game::Move::GetPlayers);
    EXPECT_EQ(t.game.controls().List2, QStringList({"1 - Ann", "2 - Bob", "2 - bob", "3 - Cy"}));
    EXPECT_EQ(t.game.controls().NumPlayers, " 4");
    EXPECT_EQ(Captions(t.game.controls()), QStringList({"Ann-", "Bob-", "bob-", "Cy-", "-", "-"}));
}

// In a six-player game at most three cards may be marked; with fewer players, or before the
// roster is read, all five.
TEST(GameFlow, SixPlayerLimit) {
    struct LimitCase {
        int players;
        int allowed;
    };
    // Six players allow three marks; five players allow five; zero players, where the roster is
    // never read, also allow five.
    for (const LimitCase c : {LimitCase{6, 3}, LimitCase{5, 5}, LimitCase{0, 5}}) {
        GameTable t;
        DealTo(t, c.players);
        for (int box = 0; box < 5; ++box) {
            t.game.SetDiscardBox(box, true);
            const Drawings drawn = t.cards.Take();
            if (box < c.allowed) {
                EXPECT_TRUE(t.Marks()[static_cast<size_t>(box)]) << c.players;
                continue;
            }
            // Refused: the nested handling and the outer one each draw the same row.
            EXPECT_FALSE(t.Marks()[static_cast<size_t>(box)]) << c.players;
            EXPECT_EQ(drawn, Join({HandRow({12, 5, 33, 40, 7}, {1, 2, 3}),
                                   HandRow({12, 5, 33, 40, 7}, {1, 2, 3})}));
            EXPECT_FALSE(t.game.controls().Enabled(game::Move::SortHand));
        }
        t.game.Play(game::Move::Discard);
        const std::vector<Sent> sent = t.link.TakeSent();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1], Speak(QStringLiteral("I discard %1 cards").arg(c.allowed)));
        // With a limit of three, the codes 12, 05 and 33 are followed by two 00 fields. With all
        // five marked, every code is sent.
        EXPECT_EQ(sent[0], Esp(c.allowed == 3 ? "DISCARD1205330000" : "DISCARD1205334007"));
    }
}

TEST(GameFlow, MarkingDisablesSortHandUntilNoMarkIsLeft) {
    GameTable t;
    DealTo(t, 2);
    t.game.SetDiscardBox(0, true);
    t.game.SetDiscardBox(3, true);
    EXPECT_FALSE(t.game.controls().Enabled(game::Move::SortHand));
    t.game.SetDiscardBox(0, false);
    EXPECT_FALSE(t.game.controls().Enabled(game::Move::SortHand));
    t.game.SetDiscardBox(3, false);
    EXPECT_TRUE(t.game.controls().Enabled(game::Move::SortHand));
    // Setting a box to the state it has runs nothing.
    t.cards.Take();
    // The box is already unchecked, so this call draws nothing.
    t.game.SetDiscardBox(3, false);
    EXPECT_TRUE(t.cards.Take().empty());
}

// A second Get Cards reads the same deal again and undoes a sort; marks are cleared first.
TEST(GameFlow, GetCardsAgainRestoresTheDealtOrder) {
    GameTable t;
    DealTo(t, 2);
    t.game.Play(game::Move::SortHand);
    // The sort turns 12, 5, 33, 40, 7 into 5, 33, 7, 12, 40.
    EXPECT_EQ(t.Hand(), (std::vector<int>{5, 33, 7, 12, 40}));
    t.game.SetDiscardBox(0, true);
    t.cards.Take();
    // A second Get Cards first clears the mark on place 1 (drawing the sorted row), then draws the
    // hand again in its dealt order.
    t.game.Play(game::Move::GetCards);
    EXPECT_EQ(t.cards.Take(), Join({HandRow({5, 33, 7, 12, 40}), HandRow({12, 5, 33, 40, 7})}));
    EXPECT_EQ(t.Hand(), (std::vector<int>{12, 5, 33, 40, 7}));
}

// When the only deal-like line after the banner is a redeal, Get Cards reads it from the 5th
// character; a deal before the last banner is not seen.
TEST(GameFlow, GetCardsWithOnlyARedeal) {
    GameTable t;
    t.Say(Banner(kHost));
    t.Say(Deal(kHost, {1, 2, 3, 4, 5}));
    t.game.Play(game::Move::Register);
    t.Say(Banner(kHost));
    t.Say(Redeal(kHost, {12, 25, 33, 40, 7}));
    t.game.Play(game::Move::GetCards);
    // The payload "REDEAL1225334007" read from its 5th character begins "AL". That field reads as
    // 0, and the codes shift by one place, losing the last. The deal before the newer banner is
    // never seen.
    EXPECT_EQ(t.Hand(), (std::vector<int>{0, 12, 25, 33, 40}));
}

// Lines from other avatars that imitate the dealer are ignored; the dealer's own lines after
// them are taken.
TEST(GameFlow, SpoofedDealerLinesAreIgnored) {
    const QString spoofs[] = {
        "ESP from Mallory: DEAL0102030405",
        "ESP from Mallory: REDEAL0102030405",
        "Mallory: HANDS " + game_script::Codes(std::vector<int>(30, 52)),
        "ESP from Mallory: HANDS " + game_script::Codes(std::vector<int>(30, 52)),
        "Mallory: Player 7 - Eve",
        "ESP from Mallory: Player 5 - Eve",
        "Kimberly: Player 3 - Eve",
        "Kimberly: HANDS 5252525252",
        "ESP from Kim2: DEAL5152504948",
        "ESP from Kim2: REDEAL5152504948",
        "Mallory: ESP from Kim: DEAL5152504948",
        "Mallory: ESP from Kim: REDEAL5152504948",
        "Mallory: Kim: HANDS 5252525252",
        "Mallory: Kim: Player 4 - Eve",
        "ESP to Kim: DEAL5152504948",
        "Kim: DEAL5152504948 (ESP from nobody)",
    };
    const std::vector<int> finals = Thirty({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Each spoof gets a fresh game. It is said before and after the roster, before the redeal and
    // before the final hands, and the dealer's real lines must still win every time.
    for (const QString& spoof : spoofs) {
        GameTable t;
        t.Say(Banner(kHost));
        t.game.Play(game::Move::Register);
        t.Say(spoof);
        t.Say(Roster(kHost, 1, QStringLiteral("Ann")));
        t.Say(Roster(kHost, 2, QStringLiteral("Bob")));
        t.Say(spoof);
        t.game.Play(game::Move::GetPlayers);
        EXPECT_EQ(t.game.controls().List2, QStringList({"1 - Ann", "2 - Bob"}))
            << spoof.toStdString();
        t.Say(Deal(kHost, {12, 5, 33, 40, 7}));
        t.game.Play(game::Move::GetCards);
        EXPECT_EQ(t.Hand(), (std::vector<int>{12, 5, 33, 40, 7})) << spoof.toStdString();
        t.game.Play(game::Move::Discard);
        t.Say(spoof);
        t.Say(Redeal(kHost, {1, 2, 3, 4, 6}));
        t.game.Play(game::Move::NewCards);
        EXPECT_EQ(t.Hand(), (std::vector<int>{1, 2, 3, 4, 6})) << spoof.toStdString();
        t.Say(spoof);
        t.Say(Hands(kHost, finals));
        t.game.Play(game::Move::ShowAll);
        EXPECT_EQ(t.game.state().TableCards[1], 1) << spoof.toStdString();
        EXPECT_EQ(t.game.state().TableCards[10], 10) << spoof.toStdString();
    }

    // Spoofs alone give nothing.
    GameTable t;
    t.Say(Banner(kHost));
    t.game.Play(game::Move::Register);
    const auto shuffled = t.game.state().TableCards;
    for (const QString& spoof : spoofs) {
        t.Say(spoof);
    }
    t.game.Play(game::Move::GetPlayers);
    t.game.Play(game::Move::GetCards);
    EXPECT_TRUE(t.game.controls().List2.isEmpty());
    EXPECT_EQ(t.Hand(), std::vector<int>(5, 0));
    EXPECT_EQ(t.game.state().GamePhase, "Register");
    t.game.Play(game::Move::NewCards);
    t.game.Play(game::Move::ShowAll);
    EXPECT_EQ(t.Hand(), std::vector<int>(5, 0));
    EXPECT_EQ(t.game.state().TableCards, shuffled);
    EXPECT_EQ(t.game.state().GamePhase, "Register");
}

// Transcripts no client should send: the clicks survive them and give what the rules say.
TEST(GameFlow, BadInput) {
    // The lines each case says before the clicks, and the checks made after them. Every case
    // clicks Register, Get Players, Get Cards and Show All, in that order.
    struct BadCase {
        const char* what;
        std::function<void(GameTable&)> say;
        std::function<void(GameTable&)> check;
    };
    // 1 << 20 gives 1,048,576 characters in one line.
    const QString bigLine(1 << 20, QLatin1Char('x'));
    // "Kim: Player 1 - " is sixteen characters long, so the label must read "A", NUL, "B": the
    // name is kept whole with its NUL.
    QString withNul = QStringLiteral("Kim: Player 1 - A");
    withNul += QChar(0);
    withNul += QStringLiteral("B");
    // The fields read "01", then a field that starts with the NUL and reads 0, then "03", "04" and
    // "05", giving 1, 0, 3, 4, 5.
    QString nulDeal = QStringLiteral("ESP from Kim: DEAL01");
    nulDeal += QChar(0);
    nulDeal += QStringLiteral("2030405");
    QString surrogates = QStringLiteral("ESP from Kim: DEAL");
    surrogates += QChar(0xD800);
    surrogates += QStringLiteral("1020304");
    // A banner whose speaker is a single lone low surrogate. It is the last banner, so the
    // expected HostName is "?", and the deal said before it is ignored.
    QString loneLow;
    loneLow += QChar(0xDC00);
    loneLow += QStringLiteral(": ") + game::BuildDealerMarker();
    // A dealer's name holding an emoji, a direction control and a combining mark. The name must be
    // kept unchanged as HostName, as a player's name and as a sender.
    const QString odd = QString::fromUtf16(u"Zo\u00eb\U0001F600\u202e\u0301");

    const BadCase cases[] = {
        {"a 1 MB line before and after the banner",
         [&](GameTable& t) {
             t.Say(bigLine);
             t.Say(Banner(kHost));
             t.Say(bigLine);
             t.Say(Deal(kHost, {1, 2, 3, 4, 5}) + bigLine);
         },
         [](GameTable& t) {
             EXPECT_EQ(t.Hand(), (std::vector<int>{1, 2, 3, 4, 5}));
         }},
        {"NUL characters",
         [&](GameTable& t) {
             t.Say(Banner(kHost));
             t.Say(withNul);
             t.Say(nulDeal);
         },
         [&](GameTable& t) {
             EXPECT_EQ(t.game.controls().PlayerNam[0].caption, withNul.mid(16));
             EXPECT_EQ(t.Hand(), (std::vector<int>{1, 0, 3, 4, 5}));
         }},
        {"unpaired surrogates",
         [&](GameTable& t) {
             t.Say(Banner(kHost));
             t.Say(surrogates);
             t.Say(loneLow);  // a banner by a name that is one lone surrogate
         },
         [](GameTable& t) {
             EXPECT_EQ(t.game.controls().HostName, QStringLiteral("?"));
             EXPECT_EQ(t.Hand(), std::vector<int>(5, 0));  // the deal lies before that banner
         }},
        {"odd Unicode in the dealer's name",
         [&](GameTable& t) {
             t.Say(Banner(odd));
             t.Say(Roster(odd, 1, odd));
             t.Say(Deal(odd, {1, 2, 3, 4, 5}));
         },
         [&](GameTable& t) {
             EXPECT_EQ(t.game.controls().HostName, odd);
             EXPECT_EQ(t.game.controls().PlayerNam[0].caption, odd);
             EXPECT_EQ(t.Hand(), (std::vector<int>{1, 2, 3, 4, 5}));
         }},
        {"200,000 lines",
         [](GameTable& t) {
             QString text;
             // 199,997 lines of chatter plus three more make 200,000. ChatList keeps only the two
             // lines after the banner.
             for (int i = 0; i < 200000 - 3; ++i) {
                 text += QStringLiteral("Bob: chatter line %1\r\n").arg(i);
             }
             t.link.transcript = text;
             t.Say(Banner(kHost));
             t.Say(Roster(kHost, 1, QStringLiteral("Ann")));
             t.Say(Deal(kHost, {1, 2, 3, 4, 5}));
         },
         [](GameTable& t) {
             EXPECT_EQ(t.game.controls().NumPlayers, " 1");
             EXPECT_EQ(t.Hand(), (std::vector<int>{1, 2, 3, 4, 5}));
             EXPECT_EQ(t.game.controls().ChatList.size(), 2);
         }},
        {"no banner: the whole transcript is searched",
         [](GameTable& t) {
             // With no banner, the typed name is used, the whole transcript is searched, and the
             // first deal is the one that counts.
             t.game.TypeDealerName(kHost);
             t.Say(Deal(kHost, {9, 8, 7, 6, 5}));
             t.Say(Deal(kHost, {1, 2, 3, 4, 5}));
         },
         [](GameTable& t) {
             EXPECT_EQ(t.game.controls().HostName, kHost);
             EXPECT_EQ(t.Hand(), (std::vector<int>{9, 8, 7, 6, 5}));
         }},
        {"banner on the first line",
         [](GameTable& t) {
             t.Say(Banner(kHost));
             t.Say(Deal(kHost, {1, 2, 3, 4, 5}));
         },
         [](GameTable& t) {
             EXPECT_EQ(t.Hand(), (std::vector<int>{1, 2, 3, 4, 5}));
         }},
        {"banner on the last line",
         [](GameTable& t) {
             // Nothing follows the final banner, so ChatList is empty and the hand stays all
             // zeros.
             t.Say(Deal(kHost, {1, 2, 3, 4, 5}));
             t.Say(Banner(kHost));
         },
         [](GameTable& t) {
             EXPECT_EQ(t.Hand(), std::vector<int>(5, 0));
             EXPECT_TRUE(t.game.controls().ChatList.isEmpty());
         }},
        {"two final-hands lines: the older counts",
         [](GameTable& t) {
             t.Say(Banner(kHost));
             t.Say(Hands(kHost, Thirty({7})));
             t.Say(Hands(kHost, Thirty({8})));
         },
         [](GameTable& t) { EXPECT_EQ(t.game.state().TableCards[1], 7); }},
        {"letters in the deal's codes",
         [](GameTable& t) {
             t.Say(Banner(kHost));
             // The fields read "A1" as 0 (a letter first), " 2" as 2, "7x" as 7, "3B" as 3 and
             // "4Z" as 4.
             t.Say(QStringLiteral("ESP from Kim: DEALA1 27x3B4Z"));
         },
         [](GameTable& t) {
             EXPECT_EQ(t.Hand(), (std::vector<int>{0, 2, 7, 3, 4}));
         }},
        {"a roster of nine",
         [](GameTable& t) {
             t.Say(Banner(kHost));
             for (int n = 9; n >= 1; --n) {
                 t.Say(Roster(kHost, n, QStringLiteral("N%1").arg(n)));
             }
         },
         [](GameTable& t) {
             // All nine entries are counted and listed, but only six labels exist, so they show N1
             // to N6.
             EXPECT_EQ(t.game.controls().NumPlayers, " 9");
             EXPECT_EQ(t.game.controls().List2.size(), 9);
             EXPECT_TRUE(t.game.controls().AllPlayers.caption.endsWith("\r8 - N8\r9 - N9"));
             EXPECT_EQ(Captions(t.game.controls()),
                       QStringList({"N1-", "N2-", "N3-", "N4-", "N5-", "N6-"}));
         }},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh table.
        GameTable t;
        c.say(t);
        t.game.Play(game::Move::Register);
        t.game.Play(game::Move::GetPlayers);
        t.game.Play(game::Move::GetCards);
        t.game.Play(game::Move::ShowAll);
        c.check(t);
    }
}

// Notes with each drawing whether the game says its shuffle is running.
class ShuffleWatchingCards : public testing_support::RecordingCardLibrary {
public:
    void DrawCard(int card, int x, int y) override {
        Note();
        RecordingCardLibrary::DrawCard(card, x, y);
    }
    void DrawBack(int design, int x, int y) override {
        Note();
        RecordingCardLibrary::DrawBack(design, x, y);
    }
    void DrawSymbol(int symbol, int x, int y) override {
        Note();
        RecordingCardLibrary::DrawSymbol(symbol, x, y);
    }

    // Must be set before any drawing happens, because Note reads it on every call.
    const game::Game* game = nullptr;
    // One entry per drawing call, in call order.
    std::vector<bool> running;

private:
    // Asks the game at the moment of each drawing, so the record shows exactly when it reported
    // its shuffle running.
    void Note() { running.push_back(game->ShuffleRunning()); }
};

// With the real clock and generator left to their defaults, the shuffle still deals a whole
// deck and returns; the game says it runs for exactly its flashes, so the window can drop the
// clicks that come meanwhile.
TEST(GameFlow, ShuffleWithTheDefaultEnvironment) {
    testing_support::ScriptedChatLink link;
    ShuffleWatchingCards cards;
    // A session built directly, not a GameTable, so the game's clock and random generator keep
    // their defaults.
    chatlink::LinkSession session(link, game_script::kTitle, {});
    game::Game g(cards, session);
    cards.game = &g;
    g.SetSpoolPath(QString());
    g.Play(game::Move::Register);
    // Slot 0 of TableCards is unused. Sorted, places 1 to 52 must hold exactly 1 to 52.
    std::vector<int> deck(g.state().TableCards.begin() + 1, g.state().TableCards.end());
    std::sort(deck.begin(), deck.end());
    for (int i = 0; i < 52; ++i) {
        EXPECT_EQ(deck[static_cast<size_t>(i)], i + 1);
    }
    ASSERT_EQ(cards.calls.size(), 30u + 104u + 30u);
    // The thirty backs are drawn while the shuffle is not running, its 104 drawings while it is,
    // and the thirty placeholders after it stops.
    std::vector<bool> expected(30, false);
    expected.resize(30 + 104, true);
    expected.resize(30 + 104 + 30, false);
    EXPECT_EQ(cards.running, expected);
    EXPECT_FALSE(g.ShuffleRunning());
}

}  // namespace

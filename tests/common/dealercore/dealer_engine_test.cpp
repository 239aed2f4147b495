// The dealer engine as plain functions over a fake clock: registration, discards, time-outs,
// winners and the fair deck. One file for one engine, grouped by phase; long because each phase's
// cases are tables over the same fixture.
#include "common/dealercore/dealer_engine.h"

#include "common/fairdeck/fair_deck.h"
#include "dealer_test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace dealer_test {
namespace {

using namespace std::chrono_literals;
using dealercore::DealerEngine;
using dealercore::DealerOptions;
using dealercore::DealerPhase;

using Actions = std::vector<ChatAction>;

// Spoken lines only, in the order they were queued.
QStringList Says(const Actions& actions) {
    QStringList out;
    for (const auto& a : actions) {
        if (a.kind == ChatAction::Kind::kSay) {
            out << a.text;
        }
    }
    return out;
}

// ESPs to exactly `nick`; the compare keeps letter case.
QStringList EspsTo(const Actions& actions, const QString& nick) {
    QStringList out;
    for (const auto& a : actions) {
        if (a.kind == ChatAction::Kind::kEsp && a.target == nick) {
            out << a.text;
        }
    }
    return out;
}

QStringList Starting(const QStringList& lines, const QString& prefix) {
    QStringList out;
    for (const auto& l : lines) {
        if (l.startsWith(prefix)) {
            out << l;
        }
    }
    return out;
}

// Cards 1..52 of a HANDS line.
std::array<Hand, 6> ReadHandsLine(const QString& line) {
    std::array<Hand, 6> hands{};
    for (int i = 0; i < 30; ++i) {
        // "HANDS " takes six characters, then two digits per card and five cards per seat: i = 7
        // is read from mid(20, 2) into hands[1][2].
        hands[i / 5][i % 5] = line.mid(6 + 2 * i, 2).toInt();
    }
    return hands;
}

// Registration 30 s, discards 60 s, pause 30 s; the deadlines the tests expect are sums of these,
// such as 90 s for discards after a deal at 30 s.
DealerOptions Options() {
    DealerOptions o;
    o.registrationTime = 30s;
    o.discardTime = 60s;
    o.pauseBetweenGames = 30s;
    return o;
}

class DealerTable : public ::testing::Test {
protected:
    // Seeded shuffle, seed 1 unless a case asks otherwise; the test clock restarts at 0.
    void Open(DealerOptions options = Options(), std::uint64_t seed = 1) {
        engine_ = std::make_unique<DealerEngine>(options, dealercore::SeededRandomSource(seed));
        at_ = Millis{0};
    }
    // A table whose deck deals `hands` in seat order and then `more` as replacements.
    void OpenStacked(const std::vector<Hand>& hands, const std::vector<int>& more = {},
                     DealerOptions options = Options()) {
        // DeckFor lays the cards out so that seat order decides who gets which hand, and the
        // replacements follow in the order given.
        engine_ = std::make_unique<DealerEngine>(options, StackedSource(DeckFor(hands, more)));
        at_ = Millis{0};
    }

    // The lines queued so far, said at once.
    Actions Take() {
        // TakeSent hands over the queued lines as sent at at_, so any announced time runs from
        // at_; a copy goes to all_ for tests that scan the whole game.
        Actions a = TakeSent(*engine_, at_);
        all_.insert(all_.end(), a.begin(), a.end());
        return a;
    }
    Actions Start(Millis at = 0s) {
        // at_ only moves forward, but the engine gets `at` as given; TimeNeverRunsBackwards relies
        // on that.
        at_ = std::max(at_, at);
        engine_->Start(at);
        return Take();
    }
    Actions Esp(const QString& from, const QString& text, Millis at) {
        at_ = std::max(at_, at);
        engine_->OnEsp(from, text, at);
        return Take();
    }
    Actions Tick(Millis at) {
        at_ = std::max(at_, at);
        engine_->Tick(at);
        return Take();
    }
    Actions Register(const QStringList& names, Millis at) {
        Actions out;
        for (const auto& n : names) {
            const Actions a = Esp(n, QStringLiteral("I'm in"), at);
            out.insert(out.end(), a.begin(), a.end());
        }
        return out;
    }
    // Starts at 0 s, seats `names` at 1 s and closes registration at 30 s: the deal is out.
    Actions Seat(const QStringList& names) {
        // With Options() registration closes at 30 s, so the deal and "The cards are out." come
        // from this Tick, and discards are due at 90 s.
        Start();
        Register(names, 1s);
        return Tick(30s);
    }

    std::unique_ptr<DealerEngine> engine_;
    Actions all_;
    Millis at_{0};  // the latest time given to the engine
};

// --- Registration ---------------------------------------------------------------------------

TEST_F(DealerTable, OpensWithTheBannerAndTheRegistrationLine) {
    Open();
    const Actions a = Start(5s);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], ChatAction::Say(dealercore::BannerText()));
    EXPECT_EQ(a[1].kind, ChatAction::Kind::kSay);
    EXPECT_TRUE(a[1].text.contains(QStringLiteral("\"I'm in\""))) << a[1].text.toStdString();
    EXPECT_TRUE(a[1].text.contains(QStringLiteral("30 seconds")));
    EXPECT_EQ(engine_->Phase(), DealerPhase::kRegistration);
    // The 30 s of registration run from the Start at 5 s, since Take reports the lines as sent
    // then.
    EXPECT_EQ(engine_->NextDeadline(), Millis(35s));
    // A second Start while a game runs changes nothing.
    EXPECT_TRUE(Start(6s).empty());
}

// Each time the dealer announces runs from when its line left, as the caller reports; a line
// queued but not yet out starts nothing. A report of a later line covers the earlier ones.
TEST(DealerTimes, AnnouncedTimesRunFromWhenTheirLineLeft) {
    // Uses TakeActions instead of TakeSent, so nothing counts as sent until OnLineSent says so.
    DealerEngine engine(Options(), dealercore::SeededRandomSource(1));
    auto lineStarting = [](const Actions& actions, const char* start) {
        for (const ChatAction& a : actions) {
            if (a.text.startsWith(QLatin1String(start))) {
                return a;
            }
        }
        ADD_FAILURE() << "no line starting " << start;
        return ChatAction{};
    };

    engine.Start(0s);
    const Actions opening = engine.TakeActions();
    const ChatAction registration = lineStarting(opening, "Registration is open");
    // Only the lines that announce a time are marked so: a paced sender waits for the server to
    // have read those.
    for (const ChatAction& a : opening) {
        EXPECT_EQ(a.timed, a.serial == registration.serial) << a.text.toStdString();
    }
    // The registration line has not been reported sent, so no deadline exists yet.
    EXPECT_EQ(engine.NextDeadline(), std::nullopt);
    engine.OnEsp("Kim", "I'm in", 1s);  // seen the banner: seated all the same
    engine.OnEsp("Lee", "I'm in", 1s);
    engine.OnLineSent(opening.front().serial, 2s);  // the banner only
    engine.Tick(40s);
    // At 40 s only the banner has been reported, so no clock runs yet.
    EXPECT_EQ(engine.Phase(), DealerPhase::kRegistration);
    engine.OnLineSent(registration.serial, 50s);
    // 50 s, when the registration line was reported, plus the 30 s registration time.
    EXPECT_EQ(engine.NextDeadline(), Millis(80s));
    engine.Tick(79999ms);
    EXPECT_EQ(engine.Phase(), DealerPhase::kRegistration);
    engine.Tick(80s);
    ASSERT_EQ(engine.Phase(), DealerPhase::kDrawing);

    const Actions deal = engine.TakeActions();
    const ChatAction cardsOut = lineStarting(deal, "The cards are out.");
    EXPECT_TRUE(cardsOut.timed);
    EXPECT_EQ(engine.NextDeadline(), std::nullopt);
    // Relies on serials rising by one per line, so the serial just before the announcement's is
    // the last deal's.
    engine.OnLineSent(cardsOut.serial - 1, 81s);  // the deals left, the announcement not yet
    EXPECT_EQ(engine.NextDeadline(), std::nullopt);
    engine.OnEsp("Kim", "What now?", 82s);  // a reply queued after it
    const Actions help = engine.TakeActions();
    ASSERT_EQ(help.size(), 1u);
    engine.OnLineSent(help[0].serial, 83s);  // stands for the announcement before it
    // 83 s, when the later line was reported, plus the 60 s discard time.
    EXPECT_EQ(engine.NextDeadline(), Millis(143s));
    engine.Tick(143s);
    ASSERT_EQ(engine.Phase(), DealerPhase::kPause);

    const ChatAction next = lineStarting(engine.TakeActions(), "Next game in 30 seconds.");
    EXPECT_TRUE(next.timed);
    EXPECT_EQ(engine.NextDeadline(), std::nullopt);
    engine.OnEsp("Ann", "I'm in", 145s);
    EXPECT_EQ(EspsTo(engine.TakeActions(), "Ann"),
              QStringList{"The next game starts in 30 seconds; register after my banner."});
    engine.OnLineSent(next.serial, 150s);
    // 150 s, when the pause line was reported, plus the 30 s pause.
    EXPECT_EQ(engine.NextDeadline(), Millis(180s));
    engine.Tick(180s);
    EXPECT_EQ(engine.GameNumber(), 2);
}

TEST_F(DealerTable, SeatsTheFirstSixAvatarsOnceEachAndClosesAtSix) {
    Open();
    Start();
    // Seat numbers follow registration order.
    EXPECT_EQ(EspsTo(Register({"Ann"}, 1s), "Ann"), QStringList{"You have seat 1."});
    // Repeats, also in other letter case, are no second seat; the answer comes once.
    EXPECT_EQ(EspsTo(Register({"Ann"}, 2s), "Ann"), QStringList{"You already have seat 1."});
    // "ANN" and "ann" match Ann under the default letter-case rule and get no answer, since Ann
    // was already told once.
    EXPECT_TRUE(Register({"ANN", "ann"}, 2s).empty());
    Register({"Bob", "Cid", "Dee", "Eve"}, 3s);
    EXPECT_EQ(engine_->Phase(), DealerPhase::kRegistration);
    const Actions closing = Register({"Fay"}, 4s);  // the sixth closes registration at once
    EXPECT_EQ(engine_->Phase(), DealerPhase::kDrawing);
    EXPECT_EQ(Starting(Says(closing), "Player"),
              (QStringList{"Player 1 - Ann", "Player 2 - Bob", "Player 3 - Cid", "Player 4 - Dee",
                           "Player 5 - Eve", "Player 6 - Fay"}));
    for (const char* n : {"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"}) {
        EXPECT_EQ(Starting(EspsTo(closing, n), "DEAL").size(), 1u) << n;
    }
    // Six players cap discards at three, as the DiscardLimit cases also show.
    EXPECT_EQ(engine_->DiscardLimit(), 3);
    EXPECT_EQ(EspsTo(Register({"Gus"}, 5s), "Gus"),
              QStringList{"Sorry, the table is full. Please wait for the next game."});
    // The table-full answer is given once per avatar.
    EXPECT_TRUE(Register({"Gus"}, 6s).empty());
}

TEST_F(DealerTable, ClosesRegistrationWhenItsTimeRunsOut) {
    Open();
    Start();
    Register({"Ann", "Bob", "Cid"}, 10s);
    // The deadline runs from the Start at 0, not from the first registration at 10 s.
    EXPECT_EQ(engine_->NextDeadline(), Millis(30s));
    EXPECT_TRUE(Tick(29999ms).empty());
    const Actions closing = Tick(30s);
    EXPECT_EQ(Starting(Says(closing), "Player"),
              (QStringList{"Player 1 - Ann", "Player 2 - Bob", "Player 3 - Cid"}));
    EXPECT_EQ(EspsTo(Register({"Dee"}, 31s), "Dee"),
              QStringList{"Registration is closed. Please wait for the next game."});
}

TEST_F(DealerTable, WaitsForTheNamedAvatarWithinItsLimit) {
    // For each case the table waits for "User", seats two robots at 1 s and ticks every 500 ms up
    // to 120 s; closedAt stays -1 if registration never closes. In the second case the user
    // registers at 45 s, after the usual 30 s, and registration closes right then.
    const struct {
        const char* what;
        Millis limit;
        std::optional<Millis> registers;  // when the awaited avatar registers
        Millis closes;
    } cases[] = {
        {"registered early: the usual time", 60s, 5s, 30s},
        {"registered late: closes as it registers", 60s, 45s, 45s},
        {"never registered: the limit", 60s, std::nullopt, 60s},
        {"a limit below the usual time is no shorter", 10s, std::nullopt, 30s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DealerOptions o = Options();
        o.waitFor = QStringLiteral("User");
        o.waitForLimit = c.limit;
        Open(o);
        // The banner's time is the time the dealer waits for its user.
        const QStringList opening = Says(Start());
        ASSERT_GE(opening.size(), 2);
        // The larger of the limit and 30 s, so a limit of 10 s still announces 30 seconds.
        EXPECT_TRUE(opening[1].contains(
            QStringLiteral("within %1 seconds").arg(std::max<Millis>(c.limit, 30s).count() / 1000)))
            << opening[1].toStdString();
        Register({"Robot1", "Robot2"}, 1s);
        Millis closedAt{-1};
        for (Millis t = 1s; t <= 120s; t += 500ms) {
            if (c.registers && t == *c.registers) {
                Register({"user"}, t);  // nicks compare without letter case
            } else {
                Tick(t);
            }
            if (engine_->Phase() != DealerPhase::kRegistration) {
                closedAt = t;
                break;
            }
        }
        EXPECT_EQ(closedAt, c.closes);
    }
}

TEST_F(DealerTable, NobodyRegisteredWaitsQuietlyForAnArrivalOrAnEsp) {
    for (const bool byEsp : {true, false}) {
        SCOPED_TRACE(byEsp ? "woken by an ESP" : "woken by an arrival");
        Open();
        Start();
        EXPECT_EQ(Says(Tick(30s)),
                  QStringList{"Nobody registered. ESP me \"I'm in\" to start the next game."});
        EXPECT_EQ(engine_->Phase(), DealerPhase::kIdle);
        EXPECT_EQ(engine_->NextDeadline(), std::nullopt);
        // An hour passes without a word.
        EXPECT_TRUE(Tick(3600s).empty());
        Actions woken;
        if (byEsp) {
            woken = Register({"Kim"}, 4000s);
        } else {
            // An arrival starts a game but seats nobody.
            engine_->OnArrived(QStringLiteral("Kim"), 4000s);
            woken = Take();
        }
        ASSERT_FALSE(woken.empty());
        EXPECT_EQ(woken[0], ChatAction::Say(dealercore::BannerText()));
        EXPECT_EQ(engine_->GameNumber(), 2);
        EXPECT_EQ(engine_->Seats().size(), byEsp ? 1u : 0u);
        // 4000 s plus the 30 s registration time.
        EXPECT_EQ(engine_->NextDeadline(), Millis(4030s));
    }
}

TEST_F(DealerTable, TooFewPlayersEndTheGameAndTheNextOneFollows) {
    Open();
    Start();
    Register({"Kim"}, 1s);
    EXPECT_EQ(Says(Tick(30s)),
              (QStringList{"Not enough players this time.", "Next game in 30 seconds."}));
    EXPECT_EQ(engine_->Phase(), DealerPhase::kPause);
    // The pause runs 30 s from the tick at 30 s, so nothing happens at 59 s and the next banner
    // comes at 60 s.
    EXPECT_TRUE(Tick(59s).empty());
    const Actions next = Tick(60s);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0], ChatAction::Say(dealercore::BannerText()));
    EXPECT_EQ(engine_->GameNumber(), 2);
    // Seats are emptied for the new game.
    EXPECT_TRUE(engine_->Seats().empty());
}

TEST_F(DealerTable, LeavingOrFoldingBeforeTheDealGivesTheSeatUp) {
    Open();
    Start();
    Register({"Ann", "Bob", "Cid", "Dee"}, 1s);
    // The seats are numbered again, so the two who stay become Player 1 and Player 2.
    engine_->OnLeft(QStringLiteral("Bob"), 2s);
    EXPECT_EQ(EspsTo(Esp("Dee", "I Fold!", 3s), "Dee"), QStringList{"You gave up your seat."});
    EXPECT_EQ(Starting(Says(Tick(30s)), "Player"),
              (QStringList{"Player 1 - Ann", "Player 2 - Cid"}));
}

TEST_F(DealerTable, RefusesNamesThePlayersProgramWouldMisread) {
    Open();
    Start();
    // "HANDSOME" contains "HANDS", which the player's program reads as the final hands.
    const QStringList reply = EspsTo(Register({"HANDSOME"}, 1s), "HANDSOME");
    ASSERT_EQ(reply.size(), 1);
    EXPECT_TRUE(reply[0].startsWith(QStringLiteral("Sorry, your name can't be used")));
    EXPECT_TRUE(engine_->Seats().empty());
}

TEST_F(DealerTable, NickLetterCaseFollowsTheOption) {
    for (const bool caseSensitive : {false, true}) {
        DealerOptions o = Options();
        o.caseSensitiveNames = caseSensitive;
        Open(o);
        Start();
        Register({"Kim", "KIM"}, 1s);
        EXPECT_EQ(engine_->Seats().size(), caseSensitive ? 2u : 1u);
    }
}

// --- Dealing and discarding -----------------------------------------------------------------

// Kim: Kc Kd 7h 2s 9c, Lee: Ac 3d 5h 8s Jd; replacements Qh, 4c, 6d, 2h, Th in that order.
class DealerDraw : public DealerTable {
protected:
    void SetUp() override { Open2(Options()); }
    void Open2(DealerOptions o) {
        // Replacements are drawn in this order, so a discard's first replaced card becomes Qh.
        OpenStacked({kKim, kLee}, {C("Qh"), C("4c"), C("6d"), C("2h"), C("Th")}, o);
        deal_ = Seat({"Kim", "Lee"});
    }
    const Hand kKim = H("Kc Kd 7h 2s 9c");
    const Hand kLee = H("Ac 3d 5h 8s Jd");
    Actions deal_;
};

TEST_F(DealerDraw, DealsRoundTheTableFromTheTopOfTheDeck) {
    // Kc Kd 7h 2s 9c as the codes 13 26 33 41 09.
    EXPECT_EQ(EspsTo(deal_, "Kim"), QStringList{"DEAL1326334109"});
    EXPECT_EQ(EspsTo(deal_, "Lee"), QStringList{dealercore::DealText(kLee)});
    const QStringList said = Says(deal_);
    ASSERT_EQ(said.size(), 3);
    EXPECT_TRUE(said[2].startsWith(QStringLiteral("The cards are out.")));
    EXPECT_TRUE(said[2].contains(QStringLiteral("60 seconds")));
    EXPECT_TRUE(said[2].contains(QStringLiteral("at most 3 cards")));
    // The deal at 30 s plus the 60 s discard time.
    EXPECT_EQ(engine_->NextDeadline(), Millis(90s));
}

TEST_F(DealerDraw, ChecksEveryDiscardAndTakesItAgainAfterAMistake) {
    // Kim's hand: Kc Kd 7h 2s 9c = 13 26 33 41 09; the replacements Qh 4c 6d = 38 04 19.
    const struct {
        const char* text;
        const char* reply;  // the whole reply, or its start for an error
    } cases[] = {
        {"DISCARD0000000000", "REDEAL1326334109"},  // stands pat
        {"DISCARD0000334109", "REDEAL1326380419"},
        {"DISCARD0941330000", "REDEAL1326380419"},  // any order: places come from the hand
        {"discard 00 00 33 41 09", "REDEAL1326380419"},
        {"  DISCARD3300000000  ", "REDEAL1326384109"},
        {"DISCARD0000335300", "The code 53 is not a card in your hand."},
        {"DISCARD1400000000", "The code 14 is not a card in your hand."},
        {"DISCARD0100000000", "The code 01 is not a card in your hand."},  // Lee's ace
        {"DISCARD3333000000", "The code 33 appears twice."},
        {"DISCARD1326334100", "You may discard at most 3 cards in this game."},
        {"DISCARD12345", "I could not read that discard."},
        {"DISCARD00000000000", "I could not read that discard."},
        {"DISCARD00000000x0", "I could not read that discard."},
        {"DISCARD", "I could not read that discard."},
    };

    // Each case gets a fresh table, so the replacements start at Qh again. "DISCARD0000334109"
    // throws away 33, 41 and 09 from places 2 to 4, which take 38, 04 and 19 in order:
    // REDEAL1326380419. A refused discard draws nothing, so the follow-up "DISCARD0000000009"
    // still gets 38 in place 4: REDEAL1326334138.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Open2(Options());
        const QStringList reply = EspsTo(Esp("Kim", QString::fromLatin1(c.text), 40s), "Kim");
        ASSERT_EQ(reply.size(), 1);
        EXPECT_TRUE(reply[0].startsWith(QString::fromLatin1(c.reply))) << reply[0].toStdString();
        // Any answer that is not a redeal must leave the hand untouched.
        if (!reply[0].startsWith(QStringLiteral("REDEAL"))) {
            // Not taken: the same player may send a good one.
            EXPECT_EQ(engine_->Seats()[0].hand, kKim);
            EXPECT_EQ(EspsTo(Esp("Kim", "DISCARD0000000009", 41s), "Kim"),
                      QStringList{"REDEAL1326334138"});
        }
    }
}

TEST_F(DealerDraw, AcceptedDiscardIsFinal) {
    EXPECT_EQ(EspsTo(Esp("Kim", "DISCARD0000330000", 40s), "Kim"), QStringList{"REDEAL1326384109"});
    // The same again (the player's program may send it twice) is ignored.
    EXPECT_TRUE(Esp("Kim", "DISCARD0000330000", 41s).empty());
    // A different discard after one is in is answered once; a repeat of it then gets silence.
    EXPECT_EQ(EspsTo(Esp("Kim", "DISCARD0000000009", 42s), "Kim"),
              QStringList{"Your discard is already in."});
    EXPECT_TRUE(Esp("Kim", "DISCARD0000000009", 43s).empty());
    // Only 33 was thrown away, and Qh took its place.
    EXPECT_EQ(engine_->Seats()[0].hand, H("Kc Kd Qh 2s 9c"));
}

TEST_F(DealerDraw, DiscardsOutOfTurnAreAnsweredNotTaken) {
    EXPECT_EQ(EspsTo(Esp("Sam", "DISCARD0000000000", 40s), "Sam"),
              QStringList{"You are not playing in this game."});
    // A folded player is still answered, but told they are out.
    Esp("Lee", "I Fold!", 41s);
    EXPECT_EQ(EspsTo(Esp("Lee", "DISCARD0100000000", 42s), "Lee"),
              QStringList{"You are out of this game."});
    // A fresh table still in registration, before any deal.
    Open(Options());
    Start();
    Register({"Kim", "Lee"}, 1s);
    EXPECT_EQ(EspsTo(Esp("Kim", "DISCARD0000000000", 2s), "Kim"),
              QStringList{"There is nothing to discard now."});
}

TEST_F(DealerTable, DiscardLimitFollowsTheOptionAndSixPlayersNeverDrawMoreThanThree) {
    const struct {
        int players;
        int option;
        int limit;
    } cases[] = {{2, 3, 3}, {5, 5, 5}, {6, 5, 3}, {2, 1, 1}, {2, 0, 0}, {6, 2, 2}};
    const QStringList names = {"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"};
    // With six players, option 5 gives 3; with option 2 the option stands.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, option " << c.option);
        DealerOptions o = Options();
        o.maxDiscards = c.option;
        Open(o, 7);
        Seat(names.mid(0, c.players));
        EXPECT_EQ(engine_->DiscardLimit(), c.limit);
        // Everyone tries one card more than allowed, then exactly the limit.
        for (int p = 0; p < c.players; ++p) {
            const Hand hand = engine_->Seats()[p].hand;
            Hand codes{};
            // codes holds the first limit + 1 cards, or all five when the limit is 5. With limit
            // 3, four cards are refused, then the fourth is zeroed and three go through. With
            // limit 0, one card is refused and the all-zero stand pat is taken.
            for (int k = 0; k <= c.limit && k < 5; ++k) {
                codes[k] = hand[k];
            }
            const QString nick = names[p];
            if (c.limit < 5) {
                const QStringList refused =
                    EspsTo(Esp(nick, "DISCARD" + dealercore::CardCodes(codes), 40s), nick);
                ASSERT_EQ(refused.size(), 1);
                EXPECT_TRUE(refused[0].startsWith(QStringLiteral("You may discard at most")));
                codes[c.limit] = 0;
            }
            const QStringList taken =
                EspsTo(Esp(nick, "DISCARD" + dealercore::CardCodes(codes), 41s), nick);
            ASSERT_EQ(taken.size(), 1);
            EXPECT_TRUE(taken[0].startsWith(QStringLiteral("REDEAL")));
        }
        // Every card dealt or drawn is a different card of the deck.
        std::set<int> seen;
        int count = 0;
        for (const auto& a : all_) {
            // "DEAL" also matches REDEAL lines, so kept cards are seen again; the set counts each
            // card once, and only DEAL lines add 5 to count.
            if (a.kind == ChatAction::Kind::kEsp && a.text.contains(QStringLiteral("DEAL"))) {
                const auto hand = dealercore::ParseCardCodes(a.text.right(10));
                ASSERT_TRUE(hand.has_value());
                for (int card : *hand) {
                    seen.insert(card);
                }
                count += a.text.startsWith(QStringLiteral("DEAL")) ? 5 : 0;
            }
        }
        // Each discarded card is replaced by one not seen before: two players at limit 3 make 10 +
        // 6 = 16 different cards.
        EXPECT_EQ(static_cast<int>(seen.size()), count + c.players * c.limit);
        all_.clear();
    }
}

// --- Time-out, leaving, folding, the showdown -----------------------------------------------

TEST_F(DealerDraw, PlayersStillDrawingStandPatWhenTimeRunsOut) {
    Esp("Kim", "DISCARD0000334109", 40s);
    // Discards are due at 90 s.
    EXPECT_TRUE(Tick(89999ms).empty());
    const Actions end = Tick(90s);
    // Lee never discarded, so the time-out answers Lee alone and redeals the hand unchanged.
    EXPECT_EQ(EspsTo(end, "Lee"),
              (QStringList{"Time is up: you keep your cards.", dealercore::RedealText(kLee)}));
    EXPECT_TRUE(EspsTo(end, "Kim").empty());
    const QStringList said = Says(end);
    ASSERT_GE(said.size(), 2);
    // Kim's places 2 to 4 got Qh, 4c and 6d; four empty seats add 40 zeros to make sixty digits.
    EXPECT_EQ(said[0], "HANDS " + dealercore::CardCodes(H("Kc Kd Qh 4c 6d")) +
                           dealercore::CardCodes(kLee) + QString(40, u'0'));
    EXPECT_EQ(said[1], QStringLiteral("Kim wins with a pair of kings"));
    EXPECT_EQ(engine_->Phase(), DealerPhase::kPause);
}

TEST_F(DealerDraw, ALateDiscardFindsTheTimeOutAlreadyApplied) {
    // No Tick at 90 s: the ESP at 95 s brings the time-out first.
    const Actions a = Esp("Lee", "DISCARD0100000000", 95s);
    // The time-out's lines come before the answer to the late discard itself.
    EXPECT_EQ(EspsTo(a, "Lee"),
              (QStringList{"Time is up: you keep your cards.", dealercore::RedealText(kLee),
                           "There is nothing to discard now."}));
    EXPECT_EQ(Starting(Says(a), "HANDS").size(), 1);
}

TEST_F(DealerTable, APlayerWhoLeavesIsFoldedAndShowsZeros) {
    // Lee holds four aces but leaves; Sam and Kim play on.
    OpenStacked({H("Kc Kd 7h 2s 9c"), H("Ac Ad Ah As 2c"), H("Qc Qd Qh 4s 8d")});
    Seat({"Kim", "Lee", "Sam"});
    // Leaving after the deal says nothing at once.
    engine_->OnLeft(QStringLiteral("Lee"), 35s);
    EXPECT_TRUE(Take().empty());
    Esp("Kim", "DISCARD0000000000", 40s);
    const Actions end = Esp("Sam", "DISCARD0000000000", 41s);
    // Lee's ten digits are zeros despite the four aces; the empty fourth to sixth seats add thirty
    // more.
    EXPECT_EQ(
        Says(end).mid(0, 2),
        (QStringList{"HANDS " + dealercore::CardCodes(H("Kc Kd 7h 2s 9c")) + QString(10, u'0') +
                         dealercore::CardCodes(H("Qc Qd Qh 4s 8d")) + QString(30, u'0'),
                     "Sam wins with three of a kind, queens"}));
    // Nobody who left is sent a REDEAL.
    EXPECT_TRUE(Starting(EspsTo(all_, "Lee"), "REDEAL").isEmpty());
}

TEST_F(DealerDraw, FoldingIsByEspAndEveryoneFoldingIsSaidSo) {
    // Spoken in the channel, not sent as an ESP, so it changes nothing.
    engine_->OnSpoken(QStringLiteral("Kim"), QStringLiteral("I Fold!"), 40s);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(engine_->Seats()[0].state, dealercore::SeatState::kDrawing);
    EXPECT_TRUE(Esp("Kim", "I Fold!", 41s).empty());
    const Actions end = Esp("Lee", "i fold", 42s);  // the last fold ends the draw at once
    // With every seat folded, all sixty digits are zeros.
    EXPECT_EQ(Says(end), (QStringList{"HANDS " + QString(60, u'0'),
                                      "Everyone folded, so nobody wins this hand.",
                                      "Next game in 30 seconds."}));
}

TEST_F(DealerTable, EqualBestHandsSplitThePot) {
    OpenStacked({H("5c 6d 7h 8s 9c"), H("5d 6c 7s 8h 9d"), H("Ac Ad 2h 3s 4c")});
    Seat({"Kim", "Lee", "Sam"});
    Esp("Kim", "DISCARD0000000000", 40s);
    Esp("Sam", "DISCARD0000000000", 41s);
    const Actions end = Esp("Lee", "DISCARD0000000000", 42s);
    const QStringList said = Says(end);
    ASSERT_GE(said.size(), 2);
    // The winners are named in seat order.
    EXPECT_EQ(said[1], QStringLiteral("Kim and Lee split the pot with a straight, nine high"));
}

TEST_F(DealerTable, RenamedPlayerKeepsSeatAndRegisteredName) {
    OpenStacked({H("Ac Ad Ah 2s 9c"), H("Kc 3d 5h 8s Jd")});
    Seat({"Kim", "Lee"});
    // After the rename only the new nick can act, but the result line uses the registered name.
    engine_->OnRenamed(QStringLiteral("Kim"), QStringLiteral("Kimmy"), 35s);
    // Throws away 2s and 9c, keeping the three aces.
    const Actions a = Esp("Kimmy", "DISCARD0000004109", 40s);
    EXPECT_EQ(Starting(EspsTo(a, "Kimmy"), "REDEAL").size(), 1);
    const Actions end = Esp("Lee", "I Fold!", 41s);
    EXPECT_EQ(Says(end).mid(1, 1), QStringList{"Kim wins with three of a kind, aces"});
}

TEST_F(DealerTable, TimeNeverRunsBackwards) {
    Open();
    Start(100s);
    Register({"Kim", "Lee"}, 101s);
    Tick(130s);  // the deal; discards due by 190 s
    EXPECT_EQ(engine_->NextDeadline(), Millis(190s));
    // Earlier times count as the latest one seen, so the pause runs from 130 s.
    Esp("Kim", "DISCARD0000000000", 50s);
    Esp("Lee", "DISCARD0000000000", 60s);
    EXPECT_EQ(engine_->Phase(), DealerPhase::kPause);
    EXPECT_EQ(engine_->NextDeadline(), Millis(160s));
}

TEST_F(DealerTable, OtherEspsGetHelpOncePerGame) {
    Open();
    Start();
    const QStringList first = EspsTo(Esp("Kim", "hello?", 1s), "Kim");
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].startsWith(QStringLiteral("I deal five-card draw.")));
    // A second ESP from the same avatar in the same game gets no answer, while another avatar is
    // still helped.
    EXPECT_TRUE(Esp("Kim", "hello??", 2s).empty());
    EXPECT_EQ(EspsTo(Esp("Lee", "help", 3s), "Lee").size(), 1);
    Tick(30s);  // nobody registered: idle; the next ESP starts a game and is answered again
    EXPECT_EQ(EspsTo(Esp("Kim", "hello?", 40s), "Kim").size(), 1);
}

// --- Whole games ----------------------------------------------------------------------------

// Three players, each throwing away the first two cards of its deal, then the next banner.
Actions PlayScriptedGame(std::uint64_t seed) {
    // Three seats. Each DEAL ESP is answered with a discard of its first two codes, so
    // "DEAL1326334109" gets "DISCARD1326000000". Discards come 1 s apart from 35 s; the last, at
    // 37 s, ends the draw and starts the 30 s pause, so the Tick at t + 30 s, 68 s, opens the next
    // game.
    DealerOptions o = Options();
    DealerEngine engine(o, dealercore::SeededRandomSource(seed));
    Actions log;
    auto take = [&](Millis now) {
        for (auto& a : TakeSent(engine, now)) {
            log.push_back(a);
        }
    };
    engine.Start(0s);
    take(0s);
    for (const char* n : {"Ann", "Bob", "Cid"}) {
        engine.OnEsp(QString::fromLatin1(n), QStringLiteral("I'm in"), 2s);
    }
    take(2s);
    engine.Tick(30s);
    // The deal is kept apart from the log so its ESPs can be answered one by one.
    const Actions deal = TakeSent(engine, 30s);
    log.insert(log.end(), deal.begin(), deal.end());
    Millis t = 35s;
    for (const auto& a : deal) {
        if (a.kind == ChatAction::Kind::kEsp && a.text.startsWith(QStringLiteral("DEAL"))) {
            engine.OnEsp(a.target, "DISCARD" + a.text.mid(4, 4) + "000000", t);
            take(t);
            t += 1s;
        }
    }
    engine.Tick(t + 30s);
    take(t + 30s);
    return log;
}

TEST(DealerWholeGame, AFixedSeedPlaysTheSameGameAndTheLinesAgree) {
    // The same seed gives the same log line for line; another seed gives another game.
    const Actions game = PlayScriptedGame(2024);
    EXPECT_EQ(game, PlayScriptedGame(2024));
    EXPECT_NE(game, PlayScriptedGame(2025));

    std::map<QString, Hand> dealt, redealt;
    QString handsLine, winnerLine;
    QStringList roster;
    int banners = 0;
    for (const auto& a : game) {
        if (a.kind == ChatAction::Kind::kEsp && a.text.startsWith(QStringLiteral("DEAL"))) {
            // mid(4) drops "DEAL", and mid(6) below drops "REDEAL".
            dealt[a.target] = *dealercore::ParseCardCodes(a.text.mid(4));
        } else if (a.kind == ChatAction::Kind::kEsp &&
                   a.text.startsWith(QStringLiteral("REDEAL"))) {
            redealt[a.target] = *dealercore::ParseCardCodes(a.text.mid(6));
        } else if (a.text.startsWith(QStringLiteral("HANDS"))) {
            handsLine = a.text;
        } else if (a.text.startsWith(QStringLiteral("Player"))) {
            roster << a.text;
        } else if (a.text.contains(QStringLiteral(" wins with ")) ||
                   a.text.contains(QStringLiteral(" split the pot "))) {
            winnerLine = a.text;
        } else if (a.text == dealercore::BannerText()) {
            ++banners;
        }
    }
    EXPECT_EQ(banners, 2);  // this game's and the next one's after the pause
    EXPECT_EQ(roster, (QStringList{"Player 1 - Ann", "Player 2 - Bob", "Player 3 - Cid"}));
    ASSERT_EQ(dealt.size(), 3u);
    ASSERT_EQ(redealt.size(), 3u);
    std::set<int> cards;
    const QStringList names = {"Ann", "Bob", "Cid"};
    const auto finals = ReadHandsLine(handsLine);
    std::vector<dealercore::ShowdownHand> showdown;
    for (int p = 0; p < 3; ++p) {
        const Hand& d = dealt[names[p]];
        const Hand& r = redealt[names[p]];
        EXPECT_NE(r[0], d[0]);  // the first two were thrown away ...
        EXPECT_NE(r[1], d[1]);
        EXPECT_EQ(r[2], d[2]);  // ... the rest kept in their places
        EXPECT_EQ(r[4], d[4]);
        // The HANDS line lists the seats in roster order.
        EXPECT_EQ(finals[p], r);
        cards.insert(d.begin(), d.end());
        cards.insert(r.begin(), r.end());
        showdown.push_back({names[p], r});
    }
    EXPECT_EQ(cards.size(), 21u);  // 15 dealt and 6 drawn, all different
    // The fourth to sixth seats are empty, so they are all zeros.
    for (int p = 3; p < 6; ++p) {
        EXPECT_EQ(finals[p], Hand{});
    }
    // The winner line must be what WinnerLine gives for the three final hands.
    EXPECT_EQ(winnerLine, dealercore::WinnerLine(showdown));
}

// The player program reads any line with "Player" and " - " as a roster entry, any ESP line
// with "DEAL" as a deal and any line with "HANDS" as the final hands. Through registrations,
// refusals, errors, folds and time-outs over several games, no other line of the dealer may
// look like one of these.
TEST(DealerWholeGame, NothingElseTheDealerSendsLooksLikeATableLine) {
    // The same with the fair deck: its commitment, seeds and reveal add nothing that looks
    // like a table line.
    for (const bool fair : {false, true}) {
        SCOPED_TRACE(fair ? "fair deck" : "plain deck");
        DealerOptions o = Options();
        o.maxDiscards = 2;
        o.fairDeck = fair;
        // Seed 99 and at most two discards, so sending all five cards is refused.
        DealerEngine engine(o, dealercore::SeededRandomSource(99));
        Actions log;
        auto take = [&](Millis now) {
            for (auto& a : TakeSent(engine, now)) {
                log.push_back(a);
            }
        };
        const QStringList names = {"Ann", "Bob", "Cid", "Dee", "Eve", "Fay"};
        Millis t = 0s;
        // Games start 110 s apart: the deal comes at t + 30 s, discards are due at t + 90 s, and
        // the time-out tick at t + 100 s starts a pause that the next Start cuts short.
        for (int game = 0; game < 3; ++game, t += 110s) {
            engine.Tick(t);
            engine.Start(t);  // ends the pause early
            take(t);
            // An unknown ESP, a refused name and an out-of-turn discard, all before anyone is
            // seated.
            engine.OnEsp("Gus", "what is this?", t + 1s);
            engine.OnEsp("HANDSOME", "I'm in", t + 1s);
            engine.OnEsp("Gus", "DISCARD0102030405", t + 1s);
            const int players = game == 0 ? 6 : 3;
            for (int p = 0; p < players; ++p) {
                // Each registers twice and sends a fair-deck seed line, which the plain deck also
                // has to handle.
                engine.OnEsp(names[p], "I'm in", t + 2s);
                engine.OnEsp(names[p], "I'm in", t + 2s);
                engine.OnEsp(names[p], fairdeck::SeedLine(QByteArray(16, char(p))), t + 2s);
            }
            engine.OnEsp("Gus", "I'm in", t + 3s);
            engine.OnEsp("Gus", fairdeck::SeedLine(QByteArray(16, 'g')), t + 3s);
            take(t + 3s);
            engine.Tick(t + 30s);
            take(t + 30s);
            // Nicks repeat across games, so later deals overwrite earlier ones and each entry
            // holds the current game's hand.
            std::map<QString, Hand> hands;
            for (const auto& a : log) {
                if (a.kind == ChatAction::Kind::kEsp && a.text.startsWith(QStringLiteral("DEAL"))) {
                    hands[a.target] = *dealercore::ParseCardCodes(a.text.mid(4));
                }
            }
            // The first player sends an unknown code, a short discard and all five cards, which is
            // over the limit of 2, then a stand pat that is taken, then the five cards again.
            engine.OnEsp(names[0], "DISCARD9900000000", t + 31s);
            engine.OnEsp(names[0], "DISCARD00", t + 31s);
            engine.OnEsp(names[0], "DISCARD" + dealercore::CardCodes(hands[names[0]]), t + 31s);
            engine.OnEsp(names[0], "DISCARD0000000000", t + 32s);
            engine.OnEsp(names[0], "DISCARD" + dealercore::CardCodes(hands[names[0]]), t + 33s);
            // The second player folds and then discards; the third leaves; Gus's stand pat is out
            // of turn in game 0 and taken in the other games; the fourth registers again mid-draw.
            engine.OnEsp(names[1], "I Fold!", t + 33s);
            engine.OnEsp(names[1], "DISCARD0000000000", t + 33s);
            engine.OnLeft(names[2], t + 34s);
            engine.OnEsp("Gus", "DISCARD0000000000", t + 34s);
            engine.OnEsp(names[3], "I'm in", t + 35s);
            take(t + 35s);
            engine.Tick(t + 100s);  // the others time out
            take(t + 100s);
            engine.OnEsp("Gus", "I'm in", t + 101s);
            take(t + 101s);
        }
        const QRegularExpression deal(QStringLiteral("^(RE)?DEAL\\d{10}$"));
        const QRegularExpression hands(QStringLiteral("^HANDS \\d{60}$"));
        const QRegularExpression roster(QStringLiteral("^Player [1-6] - [A-Za-z]+$"));
        int deals = 0, redeals = 0, handsLines = 0, rosterLines = 0;
        for (const auto& a : log) {
            const bool esp = a.kind == ChatAction::Kind::kEsp;
            SCOPED_TRACE(a.text.toStdString());
            if (a.text.contains(QStringLiteral("DEAL"))) {
                EXPECT_TRUE(esp && deal.match(a.text).hasMatch());
                ++(a.text.startsWith(QStringLiteral("RE")) ? redeals : deals);
            }
            if (a.text.contains(QStringLiteral("HANDS"))) {
                EXPECT_TRUE(!esp && hands.match(a.text).hasMatch());
                ++handsLines;
            }
            if (a.text.contains(QStringLiteral("Player")) &&
                a.text.contains(QStringLiteral(" - "))) {
                EXPECT_TRUE(!esp && roster.match(a.text).hasMatch());
                ++rosterLines;
            }
            if (a.text.contains(dealercore::BannerText())) {
                EXPECT_TRUE(!esp && a.text == dealercore::BannerText());
            }
        }
        EXPECT_EQ(handsLines, 3);
        EXPECT_EQ(rosterLines, 6 + 4 + 4);  // Gus finds a free seat in the smaller games
        // Every seated player gets exactly one DEAL.
        EXPECT_EQ(deals, rosterLines);
        EXPECT_EQ(redeals, rosterLines - 2 * 3);  // one player folds and one leaves in each game
    }
}

}  // namespace
}  // namespace dealer_test

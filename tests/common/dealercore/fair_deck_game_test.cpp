// The dealer engine's fair deck, checked the way a player's program checks it.
#include "common/dealercore/dealer_engine.h"
#include "common/fairdeck/fair_check.h"

#include "dealer_test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace dealer_test {
namespace {

using namespace std::chrono_literals;
using dealercore::DealerEngine;
using dealercore::DealerOptions;

const QByteArray kKimSeed = QByteArray(16, char(0x4b));
const QByteArray kLeeSeed = QByteArray(16, char(0x4c));

class FairDeckGame : public ::testing::Test {
public:
    void Open(bool swap = false, std::uint64_t seed = 7) {
        DealerOptions o;
        o.registrationTime = 30s;
        o.fairDeck = true;
        o.swapAfterCommitment = swap;
        engine_ = std::make_unique<DealerEngine>(o, dealercore::SeededRandomSource(seed));
        at_ = Millis{0};
    }
    std::vector<ChatAction> Esp(const QString& from, const QString& text, Millis at) {
        at_ = std::max(at_, at);
        engine_->OnEsp(from, text, at);
        return Take();
    }
    void Start(Millis at) {
        at_ = std::max(at_, at);
        engine_->Start(at);
        Take();
    }
    void Tick(Millis at) {
        at_ = std::max(at_, at);
        engine_->Tick(at);
        Take();
    }
    // The lines queued so far, said at once.
    std::vector<ChatAction> Take() {
        auto a = TakeSent(*engine_, at_);
        log_.insert(log_.end(), a.begin(), a.end());
        return a;
    }
    QStringList Said() const {
        QStringList out;
        for (const auto& a : log_) {
            if (a.kind == ChatAction::Kind::kSay) {
                out << a.text;
            }
        }
        return out;
    }
    // The latest ESP to `nick` that starts with `prefix`.
    QString EspTo(const QString& nick, const char* prefix) const {
        for (auto a = log_.rbegin(); a != log_.rend(); ++a) {
            if (a->kind == ChatAction::Kind::kEsp && a->target == nick &&
                a->text.startsWith(QLatin1String(prefix))) {
                return a->text;
            }
        }
        return {};
    }
    Hand HandOf(const QString& nick, const char* prefix) const {
        const QString t = EspTo(nick, prefix);
        return *dealercore::ParseCardCodes(t.right(10));
    }

    // A whole game of Kim (seat 1), Lee (seat 2) and Ann (seat 3, no seed): Lee's discard
    // arrives before Kim's, Ann stands pat.
    void PlayOneGame(Millis t0 = 0s, const QByteArray& leeSeed = kLeeSeed) {
        Start(t0);
        for (const char* n : {"Kim", "Lee", "Ann"}) {
            Esp(n, "I'm in", t0 + 1s);
        }
        Esp("Kim", fairdeck::SeedLine(kKimSeed), t0 + 2s);
        Esp("Lee", fairdeck::SeedLine(leeSeed), t0 + 2s);
        Tick(t0 + 30s);
        const Hand lee = HandOf("Lee", "DEAL");
        const Hand kim = HandOf("Kim", "DEAL");
        Esp("Lee", "DISCARD" + dealercore::CardCodes(Hand{lee[0], lee[1], lee[2], 0, 0}), t0 + 31s);
        Esp("Kim", "DISCARD" + dealercore::CardCodes(Hand{0, kim[1], 0, kim[3], 0}), t0 + 32s);
        Esp("Ann", "DISCARD0000000000", t0 + 33s);
    }

    // What Kim's program sees of the game, from the dealer's lines.
    fairdeck::Sighting KimsView() const {
        fairdeck::Sighting s;
        for (const QString& line : Said()) {
            if (auto c = fairdeck::ReadCommitment(line)) {
                s.commitment = *c;
            }
            s.revealSeen = s.revealSeen || line.startsWith(QStringLiteral("Fair deck s")) ||
                           line.startsWith(QStringLiteral("Fair deck order"));
            if (auto v = fairdeck::ReadSecret(line))
                s.secret = v;
            if (auto v = fairdeck::ReadOrder(line))
                s.order = v;
            if (auto v = fairdeck::ReadSeeds(line))
                s.seeds = v;
            if (line.startsWith(QStringLiteral("Player ")))
                ++s.seats;
            if (line.startsWith(QStringLiteral("HANDS "))) {
                for (int i = 0; i < 30; ++i) {
                    s.finals[static_cast<size_t>(i)] = line.mid(6 + 2 * i, 2).toInt();
                }
            }
        }
        s.dealt = HandOf("Kim", "DEAL");
        s.redealt = HandOf("Kim", "REDEAL");
        s.mySeed = kKimSeed;
        return s;
    }

    std::unique_ptr<DealerEngine> engine_;
    std::vector<ChatAction> log_;
    Millis at_{0};
};

TEST_F(FairDeckGame, CommitsSeedsAndRevealsSoThatThePlayersCanVerify) {
    Open();
    PlayOneGame();
    const QStringList said = Said();
    ASSERT_GE(said.size(), 3);
    // The commitment comes before the registration line: no seat, and no seed, before it.
    EXPECT_TRUE(fairdeck::ReadCommitment(said[1])) << said[1].toStdString();
    EXPECT_TRUE(said[2].startsWith(QStringLiteral("Registration is open")));
    EXPECT_EQ(said.filter(QStringLiteral("Fair deck commitment")).size(), 1);
    // The reveal follows the winner line.
    qsizetype winner = -1;
    for (qsizetype i = 0; i < said.size() && winner < 0; ++i) {
        winner = said[i].contains(QRegularExpression(QStringLiteral(" wins | split "))) ? i : -1;
    }
    ASSERT_GT(winner, 0);
    EXPECT_TRUE(said[winner - 1].startsWith(QStringLiteral("HANDS ")));
    EXPECT_TRUE(said.value(winner + 1).startsWith(QStringLiteral("Fair deck secret: ")));
    EXPECT_TRUE(said.value(winner + 2).startsWith(QStringLiteral("Fair deck order: ")));
    EXPECT_EQ(said.value(winner + 3), fairdeck::SeedsLine({kKimSeed, kLeeSeed}));
    EXPECT_EQ(EspTo("Kim", "Your seed"), QStringLiteral("Your seed is in."));

    EXPECT_EQ(fairdeck::CheckFairDeck(KimsView()).Summary().toStdString(), "Fair deck: verified");
}

TEST_F(FairDeckGame, ASwapAfterTheCommitmentIsCaught) {
    Open(true);
    PlayOneGame();
    EXPECT_EQ(fairdeck::CheckFairDeck(KimsView()).Summary().toStdString(),
              "Fair deck: failed: the revealed deck is not the one the dealer committed to");
}

TEST_F(FairDeckGame, EveryGameHasAFreshSecret) {
    Open();
    PlayOneGame(0s);
    PlayOneGame(200s);
    QStringList secrets = Said().filter(QStringLiteral("Fair deck secret: "));
    ASSERT_EQ(secrets.size(), 2);
    EXPECT_NE(secrets[0], secrets[1]);
}

TEST_F(FairDeckGame, TakesOneSeedFromEachSeatedPlayerWhileRegistrationIsOpen) {
    const struct {
        const char* what;
        std::function<void(FairDeckGame&)> before;  // run after the banner
        const char* from;
        QString text;
        const char* reply;  // "" for none
    } cases[] = {
        {"seated", [](FairDeckGame& g) { g.Esp("Kim", "I'm in", 1s); }, "Kim",
         fairdeck::SeedLine(kKimSeed), "Your seed is in."},
        {"not seated", [](FairDeckGame&) {}, "Kim", fairdeck::SeedLine(kKimSeed),
         "ESP me \"I'm in\" first, then your fair deck seed."},
        {"the same seed again",
         [](FairDeckGame& g) {
             g.Esp("Kim", "I'm in", 1s);
             g.Esp("Kim", fairdeck::SeedLine(kKimSeed), 1s);
         },
         "Kim", fairdeck::SeedLine(kKimSeed), ""},
        {"another seed",
         [](FairDeckGame& g) {
             g.Esp("Kim", "I'm in", 1s);
             g.Esp("Kim", fairdeck::SeedLine(kKimSeed), 1s);
         },
         "Kim", fairdeck::SeedLine(kLeeSeed), "Your seed is already in."},
        {"after registration closed",
         [](FairDeckGame& g) {
             g.Esp("Kim", "I'm in", 1s);
             g.Esp("Lee", "I'm in", 1s);
             g.Tick(30s);
         },
         "Kim", fairdeck::SeedLine(kKimSeed),
         "Your fair deck seed came too late: send it while registration is open."},
        {"not a seed", [](FairDeckGame& g) { g.Esp("Kim", "I'm in", 1s); }, "Kim",
         QStringLiteral("Fair deck seed: 1234"), "I deal five-card draw."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        Start(0s);
        c.before(*this);
        const auto reply = Esp(QString::fromLatin1(c.from), c.text, 2s);
        if (*c.reply == '\0') {
            EXPECT_TRUE(reply.empty());
        } else {
            ASSERT_EQ(reply.size(), 1u);
            EXPECT_TRUE(reply[0].text.startsWith(QString::fromLatin1(c.reply)))
                << reply[0].text.toStdString();
        }
    }
}

// A seed that finds registration closed is answered as too late for the game it came in, before
// the next banner, even when the next game is due by the time it is handled (the timer not yet
// fired) or the dealer waits idle; it starts no game and is never in the next game's mix.
TEST_F(FairDeckGame, ALateSeedIsAnsweredInItsOwnGameBeforeTheNextBanner) {
    const QString late = QStringLiteral("Your fair deck seed came too late");
    const struct {
        const char* what;
        std::function<void(FairDeckGame&)> game;  // game 1, up to the seed
        Millis seedAt;
        bool nextBannerFollows;  // the seed's answer is followed at once by game 2's banner
    } cases[] = {
        {"while drawing",
         [](FairDeckGame& g) {
             g.Start(0s);
             g.Esp("Kim", "I'm in", 1s);
             g.Esp("Lee", "I'm in", 1s);
             g.Tick(30s);
         },
         31s, false},
        {"in the pause", [](FairDeckGame& g) { g.PlayOneGame(); }, 40s, false},
        // The pause of 30 s ran from 33 s: game 2 is due, its banner not said.
        {"the pause over", [](FairDeckGame& g) { g.PlayOneGame(); }, 64s, true},
        {"idle after nobody registered",
         [](FairDeckGame& g) {
             g.Start(0s);
             g.Tick(30s);
         },
         31s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        log_.clear();
        c.game(*this);
        ASSERT_EQ(engine_->GameNumber(), 1);
        const std::vector<ChatAction> after = Esp("Kim", fairdeck::SeedLine(kKimSeed), c.seedAt);
        ASSERT_FALSE(after.empty());
        EXPECT_TRUE(after[0].text.startsWith(late)) << after[0].text.toStdString();
        EXPECT_EQ(after[0].game, 1);
        if (c.nextBannerFollows) {
            ASSERT_EQ(after.size(), 4u);
            EXPECT_EQ(after[1].text, dealercore::BannerText());
            for (size_t i = 1; i < after.size(); ++i) {
                EXPECT_EQ(after[i].game, 2);
            }
            // Kim registers in game 2 and sends no seed: game 2 mixes in none.
            Esp("Kim", "I'm in", c.seedAt + 1s);
            Esp("Lee", "I'm in", c.seedAt + 1s);
            Tick(c.seedAt + 31s);
            ASSERT_EQ(engine_->Phase(), dealercore::DealerPhase::kDrawing);
            for (const dealercore::Seat& seat : engine_->Seats()) {
                EXPECT_TRUE(seat.seed.isEmpty()) << seat.name.toStdString();
            }
        } else {
            EXPECT_EQ(after.size(), 1u);
            EXPECT_EQ(engine_->GameNumber(), 1);
        }
    }
}

// A seed is taken only once the commitment has left: until then the dealer could still choose
// its deck knowing the seed. The commitment is said before the registration line.
TEST_F(FairDeckGame, ASeedBeforeTheCommitmentIsOutIsRefused) {
    Open();
    engine_->Start(0s);
    const std::vector<ChatAction> opening = engine_->TakeActions();
    ASSERT_EQ(opening.size(), 3u);
    EXPECT_EQ(opening[0].text, dealercore::BannerText());
    EXPECT_TRUE(fairdeck::ReadCommitment(opening[1].text));
    EXPECT_TRUE(opening[2].text.startsWith(QStringLiteral("Registration is open")));

    // Lines reported as a paced dealer sends them: nothing queued after the commitment leaves
    // before it.
    engine_->OnLineSent(opening[0].serial, 100ms);  // the banner is out, the commitment not
    engine_->OnEsp("Kim", "I'm in", 200ms);
    engine_->OnEsp("Kim", fairdeck::SeedLine(kKimSeed), 300ms);
    std::vector<ChatAction> reply = engine_->TakeActions();
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(reply[0].text, QStringLiteral("You have seat 1."));
    reply.erase(reply.begin());
    EXPECT_EQ(reply[0].text.toStdString(),
              "Your fair deck seed came before my commitment: send it once you have seen my "
              "\"Fair deck commitment:\" line.");
    EXPECT_TRUE(engine_->Seats()[0].seed.isEmpty());

    engine_->OnLineSent(opening[1].serial, 500ms);
    engine_->OnEsp("Kim", fairdeck::SeedLine(kKimSeed), 600ms);
    reply = engine_->TakeActions();
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].text, QStringLiteral("Your seed is in."));
}

// Two players who send the same seed put one seed into the mix: the reveal lists it once, and
// both are told it is in and see it there.
TEST_F(FairDeckGame, ASeedTwoPlayersSentCountsOnce) {
    Open();
    PlayOneGame(0s, kKimSeed);
    EXPECT_EQ(EspTo("Lee", "Your seed"), QStringLiteral("Your seed is in."));
    EXPECT_EQ(Said().filter(QStringLiteral("Fair deck seeds: ")),
              QStringList{fairdeck::SeedsLine({kKimSeed})});
    EXPECT_EQ(fairdeck::CheckFairDeck(KimsView()).Summary().toStdString(), "Fair deck: verified");
}

// A program sends its seed right after "I'm in"; registration closing at that very seat (six
// seats, or the last moment of the registration time) must not turn the seed away.
TEST_F(FairDeckGame, ASeedRightAfterTheLastSeatStillCounts) {
    const struct {
        const char* what;
        int players;
        Millis seatedAt;  // all seats taken at this time
        Millis seedAt;    // the last seated player's seed
        bool seedCounts;
    } cases[] = {
        {"six seats, seed 0.3 s later", 6, 1s, 1300ms, true},
        {"last moment of registration, seed 0.5 s later", 2, 29900ms, 30400ms, true},
        {"six seats, seed after the grace", 6, 1s, 3100ms, false},
        {"registration time over, seed after the grace", 2, 10s, 32s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        log_.clear();
        Start(0s);
        const QStringList names = {"Kim", "Lee", "Ann", "Bob", "Eve", "Max"};
        for (int i = 0; i < c.players; ++i) {
            Esp(names[i], "I'm in", c.seatedAt);
        }
        const QString last = names[c.players - 1];
        Tick(c.seedAt);
        const auto reply = Esp(last, fairdeck::SeedLine(kKimSeed), c.seedAt);
        ASSERT_EQ(reply.size(), 1u);
        EXPECT_EQ(reply[0].text.startsWith(QStringLiteral("Your seed is in.")), c.seedCounts)
            << reply[0].text.toStdString();
        // Registration closes once the grace is over, whatever else happens.
        Tick(std::max(c.seatedAt, Millis{30s}) + 2s);
        EXPECT_EQ(Said().filter(QStringLiteral("Player 1 - Kim")).size(), 1);
    }
}

}  // namespace
}  // namespace dealer_test

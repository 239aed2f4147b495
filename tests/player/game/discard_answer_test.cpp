// The dealer's answer to a discard: a refusal that asks for the discard again puts the hand,
// its marks, the boxes and the buttons back as they were before Discard; a redeal is taken as
// before. Also the recognisers of a refusal and of the dealer's own discard limit.
#include "player/game/discard_answer.h"
#include "common/dealercore/dealer_texts.h"
#include "game_script.h"

#include <gtest/gtest.h>

namespace {

using game_script::Banner;
using game_script::Deal;
using game_script::GameTable;
using game_script::Redeal;
using game_script::Roster;

const QString kHost = QStringLiteral("Kim");
const QString kRefusal = QStringLiteral(
    "ESP from Kim: You may discard at most 3 cards in this game. Please send your discard again.");

void DealTo(GameTable& t, int players) {
    t.Say(Banner(kHost));
    t.game.Play(game::Move::Register);
    for (int n = 1; n <= players; ++n) {
        t.Say(Roster(kHost, n, QStringLiteral("P%1").arg(n)));
    }
    t.game.Play(game::Move::GetPlayers);
    t.Say(
        QStringLiteral("Kim: The cards are out. ESP me your discard within 60 seconds (at most 3 "
                       "cards), or \"I Fold!\" to fold."));
    t.Say(Deal(kHost, {12, 5, 33, 40, 7}));
    t.game.Play(game::Move::GetCards);
    t.link.TakeSent();
    t.cards.Take();
}

TEST(DiscardAnswer, Recognisers) {
    struct Case {
        const char* line;
        bool refusal;
    };
    const Case cases[] = {
        {"ESP from Kim: You may discard at most 3 cards in this game. Please send your discard "
         "again.",
         true},
        {"ESP from Kim: The code 12 appears twice. Please send your discard again.", true},
        {"ESP from Kim: I could not read that discard. Send DISCARD followed by ten digits.", true},
        {"ESP from kim: please SEND your DISCARD again", true},
        {"ESP from Kim: Your discard is already in.", false},
        {"ESP from Kim: Time is up: you keep your cards.", false},
        {"ESP from Kim: REDEAL1205334007", false},
        {"ESP from Bob: You may discard at most 3 cards. Please send your discard again.", false},
        {"Kim: Please send your discard again.", false},  // said aloud: not to this user
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game::IsDiscardRefusal(QString::fromUtf8(c.line), kHost), c.refusal) << c.line;
    }
    EXPECT_EQ(game::DiscardLimitIn(u"ESP me your discard within 8 seconds (at most 3 cards)"), 3);
    EXPECT_EQ(game::DiscardLimitIn(u"You may discard at most 1 card in this game."), 1);
    EXPECT_EQ(game::DiscardLimitIn(u"ESP me your discard within 8 seconds"), std::nullopt);
}

// The dealer's own answers, in its own words: each refusal that asks for the discard again is
// one, no other ESP of the dealer is, and the limit it names is read.
TEST(DiscardAnswer, TheDealersOwnAnswersAreReadAsItMeansThem) {
    using namespace dealercore;
    const auto text = [](const char* t) { return QString(QLatin1String(t)); };
    const struct {
        QString answer;
        bool refusal;
    } cases[] = {
        {text(kDiscardUnreadable), true},
        {text(kCodeTwice).arg(QStringLiteral("07")), true},
        {text(kCodeNotInHand).arg(QStringLiteral("51")), true},
        {text(kTooManyCards).arg(QStringLiteral("1 card")), true},
        {text(kTooManyCards).arg(QStringLiteral("3 cards")), true},
        {text(kNothingToDiscard), false},
        {text(kNotPlaying), false},
        {text(kOutOfGame), false},
        {text(kDiscardAlreadyIn), false},
        {text(kTimeUp), false},
        {text(kSeated).arg(2), false},
        {text(kAlreadySeated).arg(2), false},
        {text(kBetweenGames).arg(QStringLiteral("30 seconds")), false},
        {text(kTableFull), false},
        {text(kRegistrationClosed), false},
        {text(kNameUnfit), false},
        {text(kGaveUpSeat), false},
        {text(kSeedIn), false},
        {text(kSeedAlreadyIn), false},
        {text(kSeedLate), false},
        {text(kSeedUnseated), false},
        {text(kSeedEarly), false},
        {text(kHelp), false},
        {text(kEnoughMessages), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(game::IsDiscardRefusal(QStringLiteral("ESP from Kim: ") + c.answer, kHost),
                  c.refusal)
            << c.answer.toStdString();
    }
    EXPECT_EQ(game::DiscardLimitIn(text(kTooManyCards).arg(QStringLiteral("1 card"))), 1);
    EXPECT_EQ(game::DiscardLimitIn(
                  text(kCardsOut).arg(QStringLiteral("60 seconds"), QStringLiteral("3 cards"))),
              3);
}

// The dealer allows three; the user marked four in a four-player game (the program's own rule
// allows it), discarded, and the dealer refused.
TEST(DiscardAnswer, ARefusedDiscardComesBackAndCanBeSentAgain) {
    GameTable t;
    DealTo(t, 4);
    EXPECT_EQ(t.game.DealerDiscardLimit(), 3);
    for (int box : {0, 1, 2, 3}) {
        t.game.SetDiscardBox(box, true);
    }
    const QString before = t.Enabled();
    t.game.Play(game::Move::Discard);
    ASSERT_EQ(t.link.TakeSent().size(), 2u);
    EXPECT_FALSE(t.game.controls().DiscardThisCard[0].visible);

    // Before the answer New Cards finds nothing, as before, and Discard sends the same again.
    t.game.Play(game::Move::NewCards);
    EXPECT_FALSE(t.game.controls().DiscardThisCard[0].visible);
    t.game.Play(game::Move::Discard);
    ASSERT_EQ(t.link.TakeSent().size(), 2u);

    t.Say(kRefusal);
    t.cards.Take();
    t.game.Play(game::Move::NewCards);
    EXPECT_EQ(t.Hand(), (std::vector<int>{12, 5, 33, 40, 7}));
    EXPECT_EQ(t.Marks(), (std::vector<bool>{true, true, true, true, false}));
    for (const game::CheckBox& box : t.game.controls().DiscardThisCard) {
        EXPECT_TRUE(box.visible);
    }
    EXPECT_EQ(t.Enabled(), before);
    EXPECT_EQ(t.game.state().GamePhase, "Deal");
    EXPECT_EQ(t.game.RefusedDiscard(),
              "You may discard at most 3 cards in this game. Please send your discard again.");
    // The hand row is drawn again with the marked cards face down.
    const auto drawn = t.cards.Take();
    using testing_support::Back;
    ASSERT_GE(drawn.size(), 5u);
    EXPECT_EQ(std::vector(drawn.end() - 5, drawn.end()),
              (std::vector{Back(4, 1, 221), Back(4, 17, 221), Back(4, 33, 221), Back(4, 49, 221),
                           testing_support::Card(7, 65, 221)}));

    // The user unmarks one and discards again: the refusal already answered is not taken for
    // the answer to this one.
    t.game.SetDiscardBox(3, false);
    t.game.Play(game::Move::Discard);
    EXPECT_EQ(t.link.TakeSent().front().text, "DISCARD1205330000");
    EXPECT_TRUE(t.game.RefusedDiscard().isEmpty());
    EXPECT_EQ(t.game.TakeBackRefusedDiscard(), std::nullopt);
    EXPECT_FALSE(t.game.controls().DiscardThisCard[0].visible);

    t.Say(Redeal(kHost, {1, 2, 3, 40, 7}));
    t.game.Play(game::Move::NewCards);
    EXPECT_EQ(t.Hand(), (std::vector<int>{1, 2, 3, 40, 7}));
    EXPECT_FALSE(t.game.controls().Enabled(game::Move::Discard));
}

// The answer may be read between clicks (the turn alert's reading) rather than by New Cards.
TEST(DiscardAnswer, ARefusalReadBetweenClicksComesBackAtOnce) {
    GameTable t;
    DealTo(t, 2);
    t.game.SetDiscardBox(4, true);
    t.game.Play(game::Move::Discard);
    EXPECT_EQ(t.game.TakeBackRefusedDiscard(), std::nullopt);
    t.Say(
        QStringLiteral("ESP from Kim: The code 07 appears twice. Please send your discard again."));
    ASSERT_TRUE(t.game.FollowChat());
    EXPECT_EQ(t.game.TakeBackRefusedDiscard(),
              QStringLiteral("The code 07 appears twice. Please send your discard again."));
    EXPECT_TRUE(t.game.controls().DiscardThisCard[4].checked);
    EXPECT_TRUE(t.game.controls().Enabled(game::Move::Discard));
    EXPECT_FALSE(t.game.controls().Enabled(game::Move::NewCards));
    // Taken back once only.
    EXPECT_EQ(t.game.TakeBackRefusedDiscard(), std::nullopt);
}

}  // namespace

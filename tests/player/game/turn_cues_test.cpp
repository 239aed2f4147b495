// The turn alert's reading of new chat lines: which button each dealer line calls for, judged
// with the handlers' sender checks; and the board of due buttons and the time limit. The watch
// that hands over the new lines is tested with the follower it reads through (follow_test).
#include "player/game/turn_cues.h"
#include "common/dealercore/dealer_texts.h"
#include "player/game/dealer_messages.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using game::Move;
using game::RecogniseTurns;
using game::TurnCue;

const QString kMarker = game::BuildDealerMarker();

TurnCue Button(Move turn, const QString& dealer = {}) {
    TurnCue c;
    c.turn = turn;
    c.dealer = dealer;
    return c;
}
TurnCue Limit(int seconds) {
    TurnCue c;
    c.kind = TurnCue::Kind::TimeLimit;
    c.seconds = seconds;
    return c;
}

TurnCue Refused() {
    TurnCue c;
    c.kind = TurnCue::Kind::DiscardRefused;
    return c;
}

std::string Show(const std::vector<TurnCue>& cues) {
    std::string out;
    for (const TurnCue& c : cues) {
        out += c.kind == TurnCue::Kind::DealerLeft       ? std::string("dealer left")
               : c.kind == TurnCue::Kind::DiscardRefused ? std::string("discard refused")
               : c.kind == TurnCue::Kind::TimeLimit      ? "limit " + std::to_string(c.seconds)
                                                         : "button " + std::to_string(int(c.turn));
        out += c.dealer.isEmpty() ? "; " : " by " + c.dealer.toStdString() + "; ";
    }
    return out;
}

TEST(RecogniseTurns, EachDealerLineCallsForItsButtonAndOthersRaiseNothing) {
    struct Case {
        const char* what;
        QString line;
        std::vector<TurnCue> cues;
    };
    const Case cases[] = {
        {"banner", "Dealer: " + kMarker, {Button(Move::Register, "Dealer")}},
        {"another avatar's banner calls for nothing once the dealer is known",
         "Ann: " + kMarker,
         {}},
        {"the dealer's banner in other letter case",
         "DEALER: " + kMarker,
         {Button(Move::Register, "DEALER")}},
        {"roster", "Dealer: Player 1 - Kim", {Button(Move::GetPlayers)}},
        {"roster said by another avatar", "Mallory: Player 1 - Kim", {}},
        {"deal", "ESP from Dealer: DEAL1205334007", {Button(Move::GetCards)}},
        {"the dealer refuses the discard",
         "ESP from Dealer: You may discard at most 3 cards in this game. Please send your "
         "discard again.",
         {Refused()}},
        {"another avatar refuses it",
         "ESP from Mallory: The code 07 is not a card in your hand. Please send your discard "
         "again.",
         {}},
        {"deal from the dealer's name in other letter case",
         "ESP from DEALER: DEAL1205334007",
         {Button(Move::GetCards)}},
        {"spoofed deal from another avatar", "ESP from Mallory: DEAL5152500102", {}},
        {"a deal quoted aloud", "Mallory: ESP from Dealer: DEAL5152500102", {}},
        {"the user's own ESP to the dealer", "ESP to Dealer: DEAL5152500102", {}},
        {"deal in lower case", "ESP from Dealer: deal1205334007", {}},
        {"redeal", "ESP from Dealer: REDEAL1218334020", {Button(Move::NewCards)}},
        {"spoofed redeal", "ESP from Mallory: REDEAL1218334020", {}},
        {"final hands", "Dealer: HANDS 1205334007", {Button(Move::ShowAll)}},
        {"final hands said by another avatar", "Mallory: HANDS 1205334007", {}},
        {"discard limit",
         "Dealer: The cards are out. ESP me your discard within 120 seconds (at most 3 cards)",
         {Limit(120)}},
        {"one second", "Dealer: Be quick: within 1 second.", {Limit(1)}},
        {"a limit said by another avatar", "Mallory: discard within 2 seconds", {}},
        {"no number", "Dealer: within seconds", {}},
        {"chat", "Kim: hello all", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Show(RecogniseTurns({c.line}, u"Dealer", kMarker)), Show(c.cues)) << c.what;
    }
}

// The dealer's own lines that announce a time, in its own words: the registration and the
// discard times are limits for the user, the pause between games is not.
TEST(RecogniseTurns, TheDealersOwnTimesAreLimits) {
    using namespace dealercore;
    const auto said = [](const char* text) { return "Dealer: " + QString(QLatin1String(text)); };
    EXPECT_EQ(Show(RecogniseTurns({said(kRegistrationOpen).arg(QStringLiteral("30 seconds"))},
                                  u"Dealer", kMarker)),
              Show({Limit(30)}));
    EXPECT_EQ(Show(RecogniseTurns(
                  {said(kCardsOut).arg(QStringLiteral("1 second"), QStringLiteral("3 cards"))},
                  u"Dealer", kMarker)),
              Show({Limit(1)}));
    EXPECT_EQ(Show(RecogniseTurns(
                  {said(kNextGame).arg(QStringLiteral("30 seconds")),
                   "ESP from Dealer: " +
                       QString(QLatin1String(kBetweenGames)).arg(QStringLiteral("12 seconds"))},
                  u"Dealer", kMarker)),
              "");
    EXPECT_EQ(Show(RecogniseTurns({"ESP from Dealer: " +
                                   QString(QLatin1String(kCodeTwice)).arg(QStringLiteral("07"))},
                                  u"Dealer", kMarker)),
              Show({Refused()}));
}

TEST(RecogniseTurns, ABannerNamesTheDealerForTheLinesAfterItAndARosterIsOneCue) {
    const QStringList lines = {
        "ESP from Lee: DEAL0102030405",  // Lee is not yet the dealer
        "Lee: " + kMarker,
        "Lee: Player 1 - Kim",
        "Lee: Player 2 - Max",
        "ESP from Dealer: DEAL0102030405",  // not from the dealer the banner named
        "ESP from Lee: DEAL0102030405",
    };
    EXPECT_EQ(
        Show(RecogniseTurns(lines, u"", kMarker)),
        Show({Button(Move::Register, "Lee"), Button(Move::GetPlayers), Button(Move::GetCards)}));
    // Once the dealer is known, another avatar's banner names nobody: the dealer's lines after
    // it still count, the other's do not.
    const QStringList spoofed = {
        "Dealer: " + kMarker,
        "Mallory: " + kMarker,
        "ESP from Mallory: DEAL0102030405",
        "ESP from Dealer: DEAL0102030405",
    };
    EXPECT_EQ(Show(RecogniseTurns(spoofed, u"Dealer", kMarker)),
              Show({Button(Move::Register, "Dealer"), Button(Move::GetCards)}));
    // Without a host (an onlooker who never registered), only the banner counts.
    EXPECT_EQ(Show(RecogniseTurns({"ESP from Dealer: DEAL0102030405"}, u"", kMarker)), "");
}

TEST(TurnBoard, DueButtonsAndTheTimeLimitsFollowTheGame) {
    game::TurnBoard board;
    EXPECT_EQ(board.Take({Button(Move::Register, "Dealer"), Limit(30)}, 100.0),
              std::vector<Move>{Move::Register});
    EXPECT_TRUE(board.Due(Move::Register));
    EXPECT_EQ(board.dealer(), "Dealer");
    EXPECT_EQ(board.SecondsLeft(100.0), 30);
    EXPECT_EQ(board.LimitFor(), "to register");
    board.Clicked(Move::Register);
    EXPECT_FALSE(board.Due(Move::Register));
    EXPECT_EQ(board.SecondsLeft(101.0), std::nullopt);

    EXPECT_EQ(board.Take({Button(Move::GetPlayers), Button(Move::GetCards), Limit(60)}, 200.0),
              (std::vector<Move>{Move::GetPlayers, Move::GetCards}));
    EXPECT_EQ(board.LimitFor(), "to discard");
    EXPECT_EQ(board.SecondsLeft(200.2), 60);  // whole seconds, rounded up
    EXPECT_EQ(board.SecondsLeft(259.5), 1);
    EXPECT_EQ(board.SecondsLeft(260.0), std::nullopt);  // run out
    // The same message read again raises nothing new.
    EXPECT_TRUE(board.Take({Button(Move::GetCards)}, 201.0).empty());
    board.Clicked(Move::GetCards);
    EXPECT_EQ(board.SecondsLeft(210.0), 50);  // taking the cards is not the discard
    board.DiscardDone();
    EXPECT_EQ(board.SecondsLeft(210.0), std::nullopt);
    // The dealer refuses the discard and asks for it again: its time runs on, not anew.
    board.Take({Refused()}, 215.0);
    EXPECT_EQ(board.SecondsLeft(215.0), 45);
    EXPECT_EQ(board.LimitFor(), "to discard");
    board.DiscardDone();
    EXPECT_EQ(board.SecondsLeft(220.0), std::nullopt);

    // A redeal ends a limit still running; a new banner clears what the last game asked for.
    board.Take({Button(Move::GetCards), Limit(60)}, 300.0);
    board.Take({Button(Move::NewCards)}, 310.0);
    EXPECT_EQ(board.SecondsLeft(311.0), std::nullopt);
    board.Take({Refused()}, 312.0);  // after the redeal, a refusal brings back no limit
    EXPECT_EQ(board.SecondsLeft(312.0), std::nullopt);
    EXPECT_TRUE(board.Due(Move::NewCards));
    board.Take({Button(Move::Register, "Lee")}, 400.0);
    EXPECT_FALSE(board.Due(Move::NewCards));
    EXPECT_FALSE(board.Due(Move::GetPlayers));
    EXPECT_EQ(board.dealer(), "Lee");
}

// A mark leaves a button once its moment has passed: Register when the roster closes the
// registration, Get Players when the cards went to others (a limit after the roster and no deal
// for this user), Register, Get Players and Get Cards with the final hands.
TEST(TurnBoard, AMarkLeavesOnceItsMomentHasPassed) {
    game::TurnBoard board;
    board.Take({Button(Move::Register, "Dealer"), Limit(30)}, 100.0);
    board.Take({Button(Move::GetPlayers)}, 131.0);
    EXPECT_FALSE(board.Due(Move::Register));
    EXPECT_TRUE(board.Due(Move::GetPlayers));
    board.Take({Limit(60)}, 132.0);  // "The cards are out", and no deal came for this user
    EXPECT_FALSE(board.Due(Move::GetPlayers));
    EXPECT_EQ(board.SecondsLeft(133.0), std::nullopt);  // not this user's discard
    board.Take({Button(Move::ShowAll)}, 200.0);
    EXPECT_TRUE(board.Due(Move::ShowAll));

    // A player: the deal comes between the roster and the limit, and Get Players stays due.
    game::TurnBoard player;
    player.Take({Button(Move::Register, "Dealer"), Button(Move::GetPlayers), Button(Move::GetCards),
                 Limit(60)},
                100.0);
    EXPECT_TRUE(player.Due(Move::GetPlayers));
    EXPECT_TRUE(player.Due(Move::GetCards));
    player.Take({Button(Move::ShowAll)}, 200.0);
    EXPECT_FALSE(player.Due(Move::GetPlayers));
    EXPECT_FALSE(player.Due(Move::GetCards));
}

TEST(TurnBoard, TheDealerLeavingStopsTheLimitAndSaysSo) {
    EXPECT_EQ(Show(RecogniseTurns({"Dealer has left.", "dealer has left.", "Kim has left.",
                                   "Dealer: Dealer has left."},
                                  u"Dealer", kMarker)),
              "dealer left; dealer left; ");
    game::TurnBoard board;
    board.Take({Button(Move::Register, "Dealer"), Limit(30)}, 100.0);
    TurnCue left;
    left.kind = TurnCue::Kind::DealerLeft;
    board.Take({left}, 105.0);
    EXPECT_EQ(board.SecondsLeft(106.0), std::nullopt);
    EXPECT_EQ(board.StoppedWhy(), "dealer left");
    EXPECT_FALSE(board.Due(Move::Register));
    board.Take({Button(Move::Register, "Dealer")}, 200.0);
    EXPECT_TRUE(board.StoppedWhy().isEmpty());
}

}  // namespace

// The dealer's lines as the game fills them in: card codes, the roster, deal, redeal and final
// hands lines, a time or a number of cards in words, the winner line; and which names can sit
// at the table. The fixed texts themselves are in dealer_texts.h.
#pragma once

#include "common/dealercore/dealer_texts.h"
#include "common/poker/hand_eval.h"

#include <QString>
#include <QStringView>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace dealercore {

using namespace poker;  // the dealer's cards and hands are the shared evaluator's

// Two digits per card, zero-padded: {12, 5, 0} gives "120500".
QString CardCodes(const int* cards, int count);
inline QString CardCodes(const Hand& hand) {
    return CardCodes(hand.data(), kHandSize);
}

// Exactly ten ASCII digits read as five two-digit codes; anything else gives nothing.
std::optional<Hand> ParseCardCodes(QStringView digits);

// "Player 3 - Kim".
QString RosterLine(int number, const QString& name);
// "DEAL" / "REDEAL" + ten digits.
QString DealText(const Hand& hand);
QString RedealText(const Hand& hand);
// "HANDS " + sixty digits: players 1..6, five codes each, 00 for folded and empty seats.
QString HandsLine(const std::array<Hand, kMaxSeats>& hands);
// The player's spoken announcement: "I discard 2 cards" (also for one card).
QString DiscardAnnouncement(int count);

// A time as the dealer announces it: whole seconds, rounded up; "1 second", "30 seconds".
int WholeSeconds(std::chrono::milliseconds time);
QString SecondsText(std::chrono::milliseconds time);
// "1 card", "3 cards".
QString CardsText(int cards);

// False for a name that would make the player program misread the dealer's lines: empty, or
// holding "DEAL", "HANDS", " - " or the banner text.
bool NameFitsTable(QStringView name);

// One player who reached the showdown.
struct ShowdownHand {
    QString name;
    Hand cards{};
};

// The winner line for the players still in at the showdown: "Kim wins with a full house,
// kings over sevens", "Kim and Lee split the pot with a flush, king high", "Kim, Lee and Sam
// split the pot with ...", or, when nobody is left, that everyone folded.
QString WinnerLine(const std::vector<ShowdownHand>& players);

}  // namespace dealercore

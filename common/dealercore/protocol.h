// The texts of the table: the dealer's banner, card codes, the lines the dealer says and the
// messages the players send.
//
// The player program reads the transcript after the dealer's last banner with plain
// case-sensitive substring tests: a line with "Player" and " - " is a roster entry, an ESP line
// with "DEAL" is a deal (with "REDEAL" a redeal), a line with "HANDS" is the final hands. So no
// other text of the dealer may contain "DEAL" or "HANDS", or "Player" together with " - ".
#pragma once

#include "common/poker/hand_eval.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

namespace dealercore {

using namespace poker;  // the dealer's cards and hands are the shared evaluator's

inline constexpr int kMaxSeats = 6;

// The banner: "***", the no-break space U+00A0, "Tollivane Poker Dealer ***" (30 characters).
QString BannerText();

// What the players send.
inline constexpr char kRegisterText[] = "I'm in";
inline constexpr char kFoldText[] = "I Fold!";
inline constexpr char kDiscardPrefix[] = "DISCARD";
inline constexpr char kDealPrefix[] = "DEAL";
inline constexpr char kRedealPrefix[] = "REDEAL";
inline constexpr char kHandsPrefix[] = "HANDS";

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

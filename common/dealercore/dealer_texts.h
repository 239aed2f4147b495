// The dealer's fixed texts: its banner, the words of the players' messages and the card lines,
// and every sentence it says or sends, with %1, %2 ... where the game fills in a value. The
// engine says exactly these; the programs that read the dealer's lines recognise them from
// here, so a change of wording reaches both. docs/dealer-protocol.md tells when each is said.
//
// The player program finds a roster line by "Player" with " - ", a deal by "DEAL", a redeal by
// "REDEAL" and the final hands by "HANDS": no other text here may hold "DEAL" or "HANDS", or
// "Player" together with " - ".
#pragma once

#include <QString>

namespace dealercore {

// "***", the no-break space U+00A0, "Tollivane Poker Dealer ***".
inline constexpr char16_t kBanner[] = u"***\u00A0Tollivane Poker Dealer ***";
// The banner's words: a nick that holds them would read as a banner.
inline constexpr char kBannerName[] = "Tollivane Poker Dealer";

inline QString BannerText() {
    return QString::fromUtf16(kBanner);
}

// --- What the players send -------------------------------------------------------------------

inline constexpr char kRegisterText[] = "I'm in";  // letter case free, ' or U+2019
inline constexpr char kFoldText[] = "I Fold!";     // letter case free
inline constexpr char kFoldShortText[] = "I Fold";
inline constexpr char kDiscardPrefix[] = "DISCARD";  // + ten digits
// Said to the room with a discard; %1 the number of cards, "cards" also for one.
inline constexpr char kDiscardAnnouncement[] = "I discard %1 cards";

// --- The card lines ------------------------------------------------------------------------------

// Seats at the table: the final hands line holds this many hands, 00s for an empty seat.
inline constexpr int kMaxSeats = 6;

inline constexpr char kDealPrefix[] = "DEAL";      // + ten digits
inline constexpr char kRedealPrefix[] = "REDEAL";  // + ten digits
inline constexpr char kHandsPrefix[] = "HANDS";    // + a blank and sixty digits
inline constexpr char kRosterLine[] = "Player %1 - %2";

// --- Said to the room ----------------------------------------------------------------------------

// A time and a number of cards in the sentences below: "1 second", "30 seconds", "1 card".
inline constexpr char kOneSecondText[] = "1 second";
inline constexpr char kSecondsText[] = "%1 seconds";
inline constexpr char kOneCardText[] = "1 card";
inline constexpr char kCardsText[] = "%1 cards";

inline constexpr char kRegistrationOpen[] =
    "Registration is open: ESP me \"I'm in\" within %1 to take one of six seats.";
inline constexpr char kNobodyRegisteredIdle[] =
    "Nobody registered. ESP me \"I'm in\" to start the next game.";
inline constexpr char kNobodyRegistered[] = "Nobody registered.";
inline constexpr char kNotEnoughPlayers[] = "Not enough players this time.";
inline constexpr char kCardsOut[] =
    "The cards are out. ESP me your discard within %1 (at most %2), or \"I Fold!\" to fold.";
inline constexpr char kNextGame[] = "Next game in %1.";

// The winner line: one winner and the hand as poker::DescribeHand names it, or the winners but
// the last (", " apart), the last, and the hand.
inline constexpr char kWinner[] = "%1 wins with %2";
inline constexpr char kSplitPot[] = "%1 and %2 split the pot with %3";
inline constexpr char kEveryoneFolded[] = "Everyone folded, so nobody wins this hand.";

// --- Sent to one player --------------------------------------------------------------------------

// After the draw, to a player who sent no discard in time (its REDEAL follows).
inline constexpr char kTimeUp[] = "Time is up: you keep your cards.";

// Answers to "I'm in" (%1 a seat number, or a time) and to a fold.
inline constexpr char kSeated[] = "You have seat %1.";
inline constexpr char kAlreadySeated[] = "You already have seat %1.";
inline constexpr char kBetweenGames[] = "The next game starts in %1; register after my banner.";
inline constexpr char kTableFull[] = "Sorry, the table is full. Please wait for the next game.";
inline constexpr char kRegistrationClosed[] =
    "Registration is closed. Please wait for the next game.";
inline constexpr char kNameUnfit[] =
    "Sorry, your name can't be used at this table: the players' card programs would misread "
    "it. Please change your nick and register again.";
inline constexpr char kGaveUpSeat[] = "You gave up your seat.";

// Answers to a discard. The refusals that ask for it again end in "Please send your discard
// again." (%1 a card's two digits, or a number of cards).
inline constexpr char kNothingToDiscard[] = "There is nothing to discard now.";
inline constexpr char kNotPlaying[] = "You are not playing in this game.";
inline constexpr char kOutOfGame[] = "You are out of this game.";
inline constexpr char kDiscardUnreadable[] =
    "I could not read that discard. Send DISCARD followed by ten digits: the code of each card "
    "you throw away, 00 for each card you keep.";
inline constexpr char kCodeTwice[] = "The code %1 appears twice. Please send your discard again.";
inline constexpr char kCodeNotInHand[] =
    "The code %1 is not a card in your hand. Please send your discard again.";
inline constexpr char kTooManyCards[] =
    "You may discard at most %1 in this game. Please send your discard again.";
inline constexpr char kDiscardAlreadyIn[] = "Your discard is already in.";

// Answers to a fair-deck seed.
inline constexpr char kSeedIn[] = "Your seed is in.";
inline constexpr char kSeedAlreadyIn[] = "Your seed is already in.";
inline constexpr char kSeedLate[] =
    "Your fair deck seed came too late: send it while registration is open.";
inline constexpr char kSeedUnseated[] = "ESP me \"I'm in\" first, then your fair deck seed.";
inline constexpr char kSeedEarly[] =
    "Your fair deck seed came before my commitment: send it once you have seen my \"Fair deck "
    "commitment:\" line.";

// To anything else the dealer cannot read, and after a player's last answer of a game.
inline constexpr char kHelp[] =
    "I deal five-card draw. ESP me \"I'm in\" after my banner to play; after the deal ESP me "
    "DISCARD with ten digits (the code of each card you throw away, 00 for each card you "
    "keep), or \"I Fold!\".";
inline constexpr char kEnoughMessages[] =
    "That is enough messages from you for this game: I will not answer you again until the "
    "next one. A good discard or \"I Fold!\" still counts.";

}  // namespace dealercore

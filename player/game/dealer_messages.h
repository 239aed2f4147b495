// The dealer's lines as they appear in the chat transcript, and the player's replies.
//
// Incoming: the dealer's banner, the roster lines, the deal, the redeal and the final hands.
// The deal, redeal, roster and final hands are lines the transcript's reader
// (linkproto::ReadTranscriptLine) finds to come from the dealer (see FromDealerEsp and
// FromDealer) whose text holds their words, by plain, case-sensitive substring tests. The banner
// is found wherever it stands, by the same tests. Outgoing: "I'm in", the coded discard, its
// announcement and "I Fold!".
//
// Character positions in the comments count from 1; a cut beyond the end of a text yields what
// exists, possibly nothing, and never fails.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <vector>

namespace game {

// The dealer program's banner: "***", a no-break space (U+00A0), "Tollivane Poker Dealer ***".
QString BuildDealerMarker();

// Removes blanks (character 32 only) at both ends.
QStringView TrimBlanks(QStringView text);
// Characters `from` (1-based) on, at most `count` of them (count < 0: to the end).
QStringView MidText(QStringView text, qsizetype from, qsizetype count = -1);

// What follows the first ":" of a line, trimmed; the whole line trimmed when it has no ":".
QStringView Payload(QStringView line);

// --- Who said it -------------------------------------------------------------------------------

// Whether two chat names are one avatar's: equal once blanks at both ends are removed and ASCII
// letters are folded. A name the user typed into the dealer box ("dealer ", "DEALER") thus names
// the dealer. []\~ and {}|^ stay apart: a server that announces CASEMAPPING=ascii tells them
// apart, and the program cannot know which mapping the chat's server uses.
bool SameChatName(QStringView a, QStringView b);

// A private message from the dealer: an ESP to the user whose sender is the host (SameChatName).
bool FromDealerEsp(QStringView line, QStringView host);
// Said aloud by the dealer (a spoken line of the host's) or sent privately by the dealer.
bool FromDealer(QStringView line, QStringView host);

// --- Incoming lines ----------------------------------------------------------------------------

// Any line that holds the marker anywhere is a banner line, whoever said it.
bool IsBannerLine(QStringView line, QStringView marker);
// The speaker's name in a banner line: the characters before the marker less the last two (a
// colon and a blank), trimmed. Empty when fewer than two characters precede the marker, or
// when the line holds no marker.
QString BannerSpeaker(QStringView line, QStringView marker);

// A roster line from the dealer, aloud or by ESP, blanks at the line's ends aside: its text holds
// "Player" and " - ".
bool IsRosterLine(QStringView line, QStringView host);
// The roster entry of a roster line: the payload from its 7th character on, trimmed ("2 - Kim").
QString RosterEntry(QStringView line);
// The player's display name in a roster entry: from its 4th character on, trimmed ("Kim").
QString RosterName(QStringView entry);

// A deal from the dealer: a private message from the host whose text holds "DEAL". A redeal
// passes this test too.
bool IsDealLine(QStringView line, QStringView host);
// A redeal from the dealer: a private message from the host whose text holds "REDEAL".
bool IsRedealLine(QStringView line, QStringView host);
// The final hands from the dealer, aloud or by ESP: its text holds "HANDS".
bool IsFinalHandsLine(QStringView line, QStringView host);

// The card strings: the deal's payload characters 5-18, the redeal's 7-22, the final hands'
// payload from its 6th character on, trimmed.
QString DealCardString(QStringView line);
QString RedealCardString(QStringView line);
QString FinalHandsCardString(QStringView line);

// Field i (1-based) of a card string, characters 2i-1 and 2i, read leniently: 0 when missing.
std::int16_t CardField(QStringView cardString, int field);
// Fields 1 to `count`.
std::vector<std::int16_t> ReadCards(QStringView cardString, int count);

// --- Outgoing lines ----------------------------------------------------------------------------

inline const QString kRegistrationText = QStringLiteral("I'm in");
inline const QString kFoldText = QStringLiteral("I Fold!");

// A card number in decimal without blanks, with one leading "0" below 10 (7 gives "07").
QString CardCode(int card);
// "DISCARD" + for hand positions 1-5 the card code of each marked card, "00" for a kept one.
// `hand` is indexed 1-5 (index 0 unused), `marked` 0-4.
QString DiscardText(const std::array<std::int16_t, 6>& hand, const std::array<bool, 5>& marked);
// "I discard" + the count with one blank before it + " cards": "I discard 2 cards".
QString DiscardAnnouncement(int count);

}  // namespace game

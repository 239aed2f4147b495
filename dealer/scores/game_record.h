// A finished game as the score store keeps it: who sat where, what each seat was dealt and held
// at the end, and how each seat placed. The engine's game becomes one of these once its winner
// line is out; the store never sees the engine itself.
//
// Placement and points (PlaceSeats): the seats that reached the showdown are placed by their
// final hands, the best first, with equal hands sharing a place (1, 1, 3, ...); seats that folded
// or left share the place after them. With n seats, a seat at the showdown in place p gets
//
//     points = round(10 × (n − p) / (n − 1))        and a folded seat gets 0:
//
//     seats  place 1  2  3  4  5  6
//       2          10  0
//       3          10  5  0
//       4          10  7  3  0
//       5          10  8  5  3  0
//       6          10  8  6  4  2  0
//
// so a win is worth the same at any table, and beating a player who folded counts. A split pot
// is a shared first place: a win for each of its winners.
#pragma once

#include "common/poker/hand_eval.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace scores {

struct SeatRecord {
    // Who played the seat (Identity): the services account when known, else the nick.
    QString identity;
    QString name;  // the nick the seat registered under, as said in the roster
    poker::Hand dealt{};
    poker::Hand final{};  // after the draw; a folded seat's cards when it folded
    int discards = 0;
    bool folded = false;  // folded, or left the locale
    int placement = 0;    // set by PlaceSeats
    int points = 0;       // set by PlaceSeats
};

struct GameRecord {
    // The fair deck's commitment (64 hex digits), or RandomGameId() for a deck without one.
    // Whoever writes the same game again writes the same id, and the game counts once.
    QString gameId;
    QDateTime finishedAt;  // UTC
    QString channel;
    std::vector<SeatRecord> seats;  // in seat order

    // Whether the game ranks anybody: two or more seats.
    bool Counts() const { return seats.size() >= 2; }
};

// The identity of a player: "a:" and the account when the services told it, else "n:" and the
// nick, in the letter case IRC compares names in, so that a nick and an account of one spelling
// are never one player. Accounts are not known yet: callers pass an empty account.
QString Identity(const QString& account, const QString& nick);

// A nick as names are looked up: in the letter case IRC compares them in.
QString NameKey(const QString& nick);

// 32 hex digits from the system's random source: an id no other dealer will draw.
QString RandomGameId();

// Fills in each seat's placement and points from its final cards and whether it folded.
void PlaceSeats(std::vector<SeatRecord>& seats);

// Points for place `place` (1 = best) of `seats` seats at the showdown; 0 for a folded seat.
int PointsFor(int place, int seats, bool folded);

// The strength of the seat's final hand; kNoHand for a folded seat.
poker::HandValue FinalValue(const SeatRecord& seat);

}  // namespace scores

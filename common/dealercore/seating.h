// The seats of one game: who took them, in order, under which name and current nick, and how
// far each player is in the game. Nicks compare as IRC compares them (ASCII letters without
// case) unless the table compares them exactly.
#pragma once

#include "common/dealercore/protocol.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

namespace dealercore {

enum class SeatState {
    kRegistered,  // registration still open
    kDrawing,     // dealt, discard not yet in
    kDrawn,       // discard in (or stood pat), redealt
    kFolded,
    kLeft,  // left the locale: folded
};

struct Seat {
    QString name;  // as registered: roster and winner line
    QString nick;  // current nick: where ESPs go
    QString key;   // nick as compared
    Hand hand{};
    SeatState state = SeatState::kRegistered;
    Hand discarded{};  // the accepted discard's codes, sorted
    QByteArray seed;   // the player's fair-deck seed, 16 bytes; empty: none
    int drawn = 0;     // replacements dealt from the seat's block (fair deck)
};

class Seating {
public:
    explicit Seating(bool caseSensitiveNames = false) : caseSensitive_(caseSensitiveNames) {}

    // The nick as compared.
    QString Key(const QString& nick) const;
    // The index of the seat held by this nick; -1 for none and for an empty nick.
    int Find(const QString& nick) const;

    // A new last seat for `nick`, registered under that name.
    void Add(const QString& nick);
    void Remove(int index);
    // The seat held by `oldNick`, if any, follows the avatar to `newNick` (not an empty one).
    void Rename(const QString& oldNick, const QString& newNick);
    void Clear() { seats_.clear(); }

    int Size() const { return static_cast<int>(seats_.size()); }
    bool IsEmpty() const { return seats_.empty(); }
    bool IsFull() const { return Size() >= kMaxSeats; }
    Seat& operator[](int index) { return seats_[static_cast<size_t>(index)]; }
    const Seat& operator[](int index) const { return seats_[static_cast<size_t>(index)]; }
    std::vector<Seat>& All() { return seats_; }
    const std::vector<Seat>& All() const { return seats_; }

    // A player still to discard.
    bool AnyDrawing() const;
    // The showdown: each seat's final hand, zeros for a seat that is out or empty, and the
    // players who drew, with their hands.
    std::array<Hand, kMaxSeats> FinalHands() const;
    std::vector<ShowdownHand> StillIn() const;

private:
    bool caseSensitive_;
    std::vector<Seat> seats_;
};

}  // namespace dealercore

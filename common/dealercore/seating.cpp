/*
 * Holds the seats in registration order. Lookups compare the key stored for each seat, which is
 * Key's lowercased nick unless names are case-sensitive. The showdown helpers read only seats in
 * the drawn state.
 */
#include "common/dealercore/seating.h"

namespace dealercore {

QString Seating::Key(const QString& nick) const {
    if (caseSensitive_) {
        return nick;
    }
    QString k = nick;
    for (QChar& c : k) {
        // Only A to Z are folded, so "Kim" and "KIM" find the same seat, while letters outside
        // ASCII keep their case.
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return k;
}

int Seating::Find(const QString& nick) const {
    if (nick.isEmpty()) {
        return -1;
    }
    const QString k = Key(nick);
    for (int i = 0; i < Size(); ++i) {
        if (seats_[static_cast<size_t>(i)].key == k) {
            return i;
        }
    }
    return -1;
}

void Seating::Add(const QString& nick) {
    Seat s;
    s.name = nick;
    s.nick = nick;
    s.key = Key(nick);
    seats_.push_back(std::move(s));
}

void Seating::Remove(int index) {
    seats_.erase(seats_.begin() + index);
}

void Seating::Rename(const QString& oldNick, const QString& newNick) {
    const int i = Find(oldNick);
    // The registered name is left unchanged, so the roster and the winner line keep the old name
    // while ESPs follow the new nick.
    if (i >= 0 && !newNick.isEmpty()) {
        (*this)[i].nick = newNick;
        (*this)[i].key = Key(newNick);
    }
}

bool Seating::AnyDrawing() const {
    for (const Seat& s : seats_) {
        if (s.state == SeatState::kDrawing) {
            return true;
        }
    }
    return false;
}

std::array<Hand, kMaxSeats> Seating::FinalHands() const {
    std::array<Hand, kMaxSeats> hands{};
    // Seats beyond kMaxSeats are left out, and seats that folded, left or are still drawing stay
    // all zeros.
    for (int i = 0; i < Size() && i < kMaxSeats; ++i) {
        if ((*this)[i].state == SeatState::kDrawn) {
            hands[static_cast<size_t>(i)] = (*this)[i].hand;
        }
    }
    return hands;
}

std::vector<ShowdownHand> Seating::StillIn() const {
    std::vector<ShowdownHand> in;
    for (const Seat& s : seats_) {
        if (s.state == SeatState::kDrawn) {
            in.push_back({s.name, s.hand});
        }
    }
    return in;
}

}  // namespace dealercore

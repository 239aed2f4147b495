/*
 * Derives what the score store keys and ranks a game by: player identities, random game ids, hand
 * strengths, placements and points. PlaceSeats counts the seats left at the showdown. It places
 * each of them by how many final hands beat it, so equal hands share a place, and puts every
 * folded seat just after them. PointsFor then scores each place against the total number of seats.
 */
#include "dealer/scores/game_record.h"

#include "common/names/case_fold.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace scores {

// The "a:" and "n:" prefixes keep accounts and nicks apart even when they fold to the same key.
QString Identity(const QString& account, const QString& nick) {
    if (!account.isEmpty()) {
        return QStringLiteral("a:") + NameKey(account);
    }
    return QStringLiteral("n:") + NameKey(nick);
}

QString NameKey(const QString& nick) {
    return names::Folded(nick, names::CaseMapping::Ascii);
}

QString RandomGameId() {
    QByteArray bytes(16, Qt::Uninitialized);
    // Four 32-bit words fill the 16 bytes, which become 32 hex digits.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

poker::HandValue FinalValue(const SeatRecord& seat) {
    return seat.folded ? poker::kNoHand : poker::EvaluateHand(seat.final);
}

int PointsFor(int place, int seats, bool folded) {
    if (folded || seats < 2 || place < 1 || place > seats) {
        return 0;
    }
    // With 4 seats, place 2 gives 10 × 2 / 3 ≈ 6.67, rounded to 7. The last place always gets 0.
    return static_cast<int>(std::lround(10.0 * (seats - place) / (seats - 1)));
}

void PlaceSeats(std::vector<SeatRecord>& seats) {
    const int n = static_cast<int>(seats.size());
    int atShowdown = 0;
    for (const SeatRecord& s : seats) {
        atShowdown += s.folded ? 0 : 1;
    }
    for (SeatRecord& s : seats) {
        if (s.folded) {
            // With 3 seats at the showdown, every folded seat gets place 4, and PointsFor gives it
            // 0.
            s.placement = atShowdown + 1;
        } else {
            const poker::HandValue mine = FinalValue(s);
            // The place is 1 plus the number of seats with a strictly better hand, so ties share a
            // place. With A best and B equal to C, A gets 1, B and C get 2, and a fourth hand gets
            // 4.
            s.placement = 1 + static_cast<int>(std::count_if(
                                  seats.begin(), seats.end(),
                                  [&](const SeatRecord& o) { return FinalValue(o) > mine; }));
        }
        s.points = PointsFor(s.placement, n, s.folded);
    }
}

}  // namespace scores

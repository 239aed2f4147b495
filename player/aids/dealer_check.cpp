#include "player/aids/dealer_check.h"

#include <QStringList>

#include <algorithm>
#include <map>

namespace aids {

namespace {

QString Cards(const poker::Hand& h) {
    QStringList names;
    for (int c : h) {
        names << poker::CardShort(c);
    }
    return names.join(QLatin1Char(' '));
}

QString Card(int c) {
    return poker::IsCard(c) ? poker::CardShort(c) : QStringLiteral("the number %1").arg(c);
}

bool Contains(const poker::Hand& h, int card) {
    return std::find(h.begin(), h.end(), card) != h.end();
}

poker::Hand Row(const FinalHands& hands, int seat) {
    poker::Hand h{};
    for (int k = 0; k < poker::kHandSize; ++k) {
        h[static_cast<size_t>(k)] = hands[static_cast<size_t>((seat - 1) * 5 + k)];
    }
    return h;
}

bool Empty(const poker::Hand& h) {
    return std::all_of(h.begin(), h.end(), [](int c) { return c == 0; });
}

}  // namespace

QString CheckVerdict::Summary() const {
    return ok() ? QStringLiteral("checked")
                : QStringLiteral("failed: ") + problems.join(QStringLiteral("; "));
}

QString CheckVerdict::Message() const {
    return ok() ? QString()
                : QStringLiteral("The dealer's final hands do not match what you were dealt: ") +
                      problems.join(QStringLiteral("; ")) + QLatin1Char('.');
}

CheckVerdict CheckDealer(const UserCards& user, const FinalHands& hands) {
    CheckVerdict v;
    // Every card one of the 52; a hand either whole or all empty (folded or no player).
    for (int seat = 1; seat <= 6; ++seat) {
        const poker::Hand row = Row(hands, seat);
        if (Empty(row)) {
            continue;
        }
        for (int c : row) {
            if (c == 0) {
                v.problems << QStringLiteral("player %1's hand lacks a card").arg(seat);
                break;
            }
            if (!poker::IsCard(c)) {
                v.problems << QStringLiteral("player %1's hand holds %2, which is no card")
                                  .arg(seat)
                                  .arg(c);
            }
        }
    }
    // No card twice, and no discarded card back in play.
    std::map<int, int> seen;  // card -> seat
    for (int seat = 1; seat <= 6; ++seat) {
        for (int c : Row(hands, seat)) {
            if (!poker::IsCard(c)) {
                continue;
            }
            const auto [at, fresh] = seen.emplace(c, seat);
            if (!fresh) {
                v.problems << (at->second == seat
                                   ? QStringLiteral("%1 appears twice in player %2's hand")
                                         .arg(Card(c))
                                         .arg(seat)
                                   : QStringLiteral("%1 appears in the hands of players %2 and %3")
                                         .arg(Card(c))
                                         .arg(at->second)
                                         .arg(seat));
            }
        }
    }
    for (int c : user.discarded) {
        if (const auto at = seen.find(c); at != seen.end()) {
            v.problems << QStringLiteral("your discarded %1 is in player %2's hand")
                              .arg(Card(c))
                              .arg(at->second);
        }
    }
    if (!user.dealt) {
        return v;  // an onlooker: nothing of the user's to compare
    }
    const poker::Hand& dealt = *user.dealt;
    // The redeal: kept cards where they were, a new card for each discarded one.
    std::optional<poker::Hand> expected = user.redealt;
    if (user.redealt) {
        const poker::Hand& re = *user.redealt;
        for (int p = 0; p < poker::kHandSize; ++p) {
            const int was = dealt[static_cast<size_t>(p)];
            const int now = re[static_cast<size_t>(p)];
            const bool thrown = std::find(user.discarded.begin(), user.discarded.end(), was) !=
                                user.discarded.end();
            if (!thrown && now != was) {
                v.problems << QStringLiteral("the redeal changed your kept %1 into %2")
                                  .arg(Card(was), Card(now));
            } else if (thrown && Contains(dealt, now)) {
                v.problems << QStringLiteral(
                                  "the redeal replaced your %1 with %2, a card you "
                                  "were already dealt")
                                  .arg(Card(was), Card(now));
            }
        }
    } else if (user.discarded.empty()) {
        expected = dealt;  // stood pat and never took the redeal
    }
    if (user.folded || !expected) {
        return v;
    }
    // The user's final hand: the row that equals it, or failing that the closest one.
    int closest = 0, closestSame = 0;
    for (int seat = 1; seat <= 6; ++seat) {
        const poker::Hand row = Row(hands, seat);
        int same = 0;
        for (int p = 0; p < poker::kHandSize; ++p) {
            same += row[static_cast<size_t>(p)] == (*expected)[static_cast<size_t>(p)] ? 1 : 0;
        }
        if (same > closestSame) {
            closest = seat;
            closestSame = same;
        }
    }
    if (closestSame == poker::kHandSize) {
        v.userSeat = closest;
    } else if (closestSame >= 3) {
        v.problems << QStringLiteral("player %1's final hand is %2, but your cards are %3")
                          .arg(closest)
                          .arg(Cards(Row(hands, closest)), Cards(*expected));
    } else {
        v.problems
            << QStringLiteral("your cards %1 are not among the final hands").arg(Cards(*expected));
    }
    return v;
}

}  // namespace aids

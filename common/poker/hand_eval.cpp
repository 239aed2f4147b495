/*
 * Scores five cards as one packed HandValue and turns values and cards into English. EvaluateHand
 * maps cards to poker rank and suit through compile-time tables. It then sorts the ranks into
 * bitmasks by how often they occur, picks the category and packs the tie-breaking ranks as nibbles
 * beneath it. CategoryOf and RanksOf unpack that layout for the naming functions.
 */
#include "common/poker/hand_eval.h"

#include <bit>
#include <iterator>

namespace poker {

namespace {

constexpr std::array<std::uint8_t, kDeckSize + 1> MakeRankTable() {
    std::array<std::uint8_t, kDeckSize + 1> t{};
    // Slot 0 stays zero so the table is indexed by card number directly; EvaluateHand rejects 0
    // first.
    for (int c = 1; c <= kDeckSize; ++c) {
        t[c] = static_cast<std::uint8_t>(PokerRank(c));
    }
    return t;
}

constexpr std::array<std::uint8_t, kDeckSize + 1> MakeSuitTable() {
    std::array<std::uint8_t, kDeckSize + 1> t{};
    for (int c = 1; c <= kDeckSize; ++c) {
        t[c] = static_cast<std::uint8_t>(CardSuit(c));
    }
    return t;
}

constexpr auto kRank = MakeRankTable();
constexpr auto kSuit = MakeSuitTable();

// The ranks of the ace-low straight, the ace being rank 14.
constexpr unsigned kWheelMask = (1u << 14) | (1u << 5) | (1u << 4) | (1u << 3) | (1u << 2);

inline int TopRank(unsigned mask) {
    // The mask must be nonzero: countl_zero(0) is 32, which would give -1.
    return 31 - std::countl_zero(mask);
}

// Appends the ranks of a mask, highest first, to the value at the given nibble position.
inline void PutRanks(HandValue* v, int* shift, unsigned mask) {
    // Each rank fills the nibble at shift, which then drops by 4. From shift 16, a mask of kings
    // and sevens puts 13 in bits 16-19 and 7 in bits 12-15.
    while (mask != 0) {
        const int r = TopRank(mask);
        mask &= ~(1u << r);
        *v |= static_cast<HandValue>(r) << *shift;
        *shift -= 4;
    }
}

inline HandValue Start(HandCategory c) {
    return static_cast<HandValue>(c) << 20;
}

}  // namespace

HandValue EvaluateHand(const Hand& cards) noexcept {
    for (int c : cards) {
        if (!IsCard(c)) {
            return kNoHand;
        }
    }
    // m1..m4: the ranks held at least once, twice, three times, four times.
    unsigned m1 = 0, m2 = 0, m3 = 0, m4 = 0;
    for (int c : cards) {
        // A rank bit climbs one level per earlier card of that rank: the third nine reaches m3
        // because m2 already holds it.
        const unsigned b = 1u << kRank[c];
        m4 |= m3 & b;
        m3 |= m2 & b;
        m2 |= m1 & b;
        m1 |= b;
    }
    int shift = 16;
    if (m2 == 0) {  // five different ranks
        const unsigned s = kSuit[cards[0]];
        const bool flush = kSuit[cards[1]] == s && kSuit[cards[2]] == s && kSuit[cards[3]] == s &&
                           kSuit[cards[4]] == s;
        int top = TopRank(m1);
        // Five distinct ranks are a straight only as five adjacent bits ending at the top one; for
        // example, top 9 needs bits 5-9. Top is at least 6 here, so the shift is never negative.
        bool straight = m1 == (0x1Fu << (top - 4));
        // The wheel fails the test above because its top bit is the ace; it is scored with top 5
        // so it loses to every other straight.
        if (m1 == kWheelMask) {
            straight = true;
            top = 5;
        }
        if (straight) {
            return Start(flush ? HandCategory::kStraightFlush : HandCategory::kStraight) |
                   (static_cast<HandValue>(top) << 16);
        }
        HandValue v = Start(flush ? HandCategory::kFlush : HandCategory::kHighCard);
        PutRanks(&v, &shift, m1);
        return v;
    }
    // The ranks held exactly four, three, two and one times.
    const unsigned e4 = m4, e3 = m3 & ~m4, e2 = m2 & ~m3, e1 = m1 & ~m2;
    HandValue v;
    if (e4 != 0) {
        v = Start(HandCategory::kFourOfAKind);
    } else if (e3 != 0) {
        v = Start(e2 != 0 ? HandCategory::kFullHouse : HandCategory::kThreeOfAKind);
    } else if ((e2 & (e2 - 1)) != 0) {  // two pair ranks
        v = Start(HandCategory::kTwoPair);
    } else {
        v = Start(HandCategory::kOnePair);
    }
    // Groups go in from largest down, each taking the next nibbles: kings full of sevens gives 13
    // in bits 16-19 and 7 in bits 12-15.
    PutRanks(&v, &shift, e4);
    PutRanks(&v, &shift, e3);
    PutRanks(&v, &shift, e2);
    PutRanks(&v, &shift, e1);
    return v;
}

HandCategory CategoryOf(HandValue value) {
    return static_cast<HandCategory>((value >> 20) & 0xF);
}

std::array<int, 5> RanksOf(HandValue value) {
    std::array<int, 5> r{};
    for (int i = 0; i < 5; ++i) {
        r[i] = static_cast<int>((value >> (16 - 4 * i)) & 0xF);
    }
    return r;
}

namespace {

const char* RankName(int r) {
    static const char* const kNames[] = {"",     "",     "two",   "three", "four",
                                         "five", "six",  "seven", "eight", "nine",
                                         "ten",  "jack", "queen", "king",  "ace"};
    // Indexed by poker rank, with the ace at 14; anything outside 2..14 gives an empty word.
    return r >= 2 && r <= 14 ? kNames[r] : "";
}

const char* RankPlural(int r) {
    static const char* const kNames[] = {"",      "",      "twos",   "threes", "fours",
                                         "fives", "sixes", "sevens", "eights", "nines",
                                         "tens",  "jacks", "queens", "kings",  "aces"};
    return r >= 2 && r <= 14 ? kNames[r] : "";
}

}  // namespace

QString DescribeHand(HandValue value) {
    if (value == kNoHand) {
        return {};
    }
    const auto r = RanksOf(value);
    const auto s = [](const char* text) { return QString::fromLatin1(text); };
    switch (CategoryOf(value)) {
        case HandCategory::kStraightFlush:
            // Only an ace-high straight flush is royal; the wheel's top is stored as 5.
            if (r[0] == 14) {
                return s("a royal flush");
            }
            return s("a straight flush, %1 high").arg(s(RankName(r[0])));
        case HandCategory::kFourOfAKind:
            return s("four of a kind, %1").arg(s(RankPlural(r[0])));
        case HandCategory::kFullHouse:
            return s("a full house, %1 over %2").arg(s(RankPlural(r[0])), s(RankPlural(r[1])));
        case HandCategory::kFlush:
            return s("a flush, %1 high").arg(s(RankName(r[0])));
        case HandCategory::kStraight:
            return s("a straight, %1 high").arg(s(RankName(r[0])));
        case HandCategory::kThreeOfAKind:
            return s("three of a kind, %1").arg(s(RankPlural(r[0])));
        case HandCategory::kTwoPair:
            return s("two pair, %1 and %2").arg(s(RankPlural(r[0])), s(RankPlural(r[1])));
        case HandCategory::kOnePair:
            return s("a pair of %1").arg(s(RankPlural(r[0])));
        case HandCategory::kHighCard:
            return s("%1 high").arg(s(RankName(r[0])));
    }
    // Reached only when bits 20-23 hold 9 or above.
    return {};
}

QString HandName(HandValue value) {
    QString text = DescribeHand(value);
    // The article is dropped before capitalising: "a royal flush" becomes "Royal flush", and "ace
    // high" becomes "Ace high".
    if (text.startsWith(QLatin1String("a "))) {
        text.remove(0, 2);
    }
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

QString CategoryName(HandCategory category) {
    static const char* const kNames[] = {"High card",       "Pair",           "Two pair",
                                         "Three of a kind", "Straight",       "Flush",
                                         "Full house",      "Four of a kind", "Straight flush"};
    const auto i = static_cast<std::size_t>(category);
    return i < std::size(kNames) ? QString::fromLatin1(kNames[i]) : QString();
}

namespace {

// Indexed by CardRank minus one, ace first, unlike RankName's poker ranks.
const char* const kRankWords[] = {"Ace", "2", "3",  "4",    "5",     "6",   "7",
                                  "8",   "9", "10", "Jack", "Queen", "King"};
const char* const kSuitWords[] = {"clubs", "diamonds", "hearts", "spades"};
const char16_t kSuitSymbols[] = {u'\u2663', u'\u2666', u'\u2665', u'\u2660'};

}  // namespace

QString CardName(int card) {
    if (!IsCard(card)) {
        return QStringLiteral("no card");
    }
    return QStringLiteral("%1 of %2")
        .arg(QLatin1String(kRankWords[CardRank(card) - 1]),
             QLatin1String(kSuitWords[CardSuit(card)]));
}

QString CardShort(int card) {
    if (!IsCard(card)) {
        return QStringLiteral("?");
    }
    const char* rank = kRankWords[CardRank(card) - 1];
    // Ace and face cards show their first letter; the others show the full number, so 10 keeps
    // both digits.
    QString text = CardRank(card) >= 11 || CardRank(card) == 1 ? QString(QLatin1Char(rank[0]))
                                                               : QString::fromLatin1(rank);
    text += QChar(kSuitSymbols[CardSuit(card)]);
    return text;
}

}  // namespace poker

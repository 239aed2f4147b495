/*
 * Computes each step of the fair deck from raw bytes: the SHA-256 commitment, the HMAC mix key,
 * the generator's words and the mixed deck. It also gives deck positions for the deal and the
 * replacements, and writes and reads the dealer's and player's tagged hex lines. MixKey and
 * SeedsLine both sort the seeds first, so a reveal lists them in the order the key was made from.
 */
#include "common/fairdeck/fair_deck.h"

#include "common/fairdeck/uniform_draw.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>

namespace fairdeck {

namespace {

QList<QByteArray> Sorted(QList<QByteArray> seeds) {
    // Ascending as unsigned bytes (QByteArray compares its bytes as unsigned).
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

// Reads exactly `bytes` bytes as 2 * bytes hex digits after the first copy of `tag`; the digits
// must end the line or be followed by a blank. For example, a 16-byte seed with a 33rd hex digit
// after it is refused rather than cut short.
std::optional<QByteArray> HexAfter(QStringView line, const char* tag, int bytes) {
    const qsizetype at = line.indexOf(QLatin1String(tag));
    if (at < 0) {
        return std::nullopt;
    }
    const QStringView rest = line.mid(at + qsizetype(qstrlen(tag)));
    const qsizetype digits = 2 * bytes;
    if (rest.size() < digits || (rest.size() > digits && rest[digits] != u' ')) {
        return std::nullopt;
    }
    QByteArray hex;
    for (QChar c : rest.first(digits)) {
        if (!c.isDigit() && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F')) {
            return std::nullopt;
        }
        hex += static_cast<char>(c.unicode());
    }
    return QByteArray::fromHex(hex);
}

}  // namespace

bool IsFullDeck(const Deck& order) {
    std::array<bool, kCards + 1> seen{};
    for (int c : order) {
        // Card 0, any card above 52 and any repeat fail, so a deck that is too short in kind can't
        // pass by having 52 entries.
        if (c < 1 || c > kCards || seen[static_cast<size_t>(c)]) {
            return false;
        }
        seen[static_cast<size_t>(c)] = true;
    }
    return true;
}

QByteArray Commitment(const QByteArray& secret, const Deck& order) {
    QByteArray input = secret;
    // Each card number 1-52 fits in one byte, so the hashed input is always 32 + 52 bytes for a
    // well-formed secret.
    for (int c : order) {
        input += static_cast<char>(c);
    }
    return QCryptographicHash::hash(input, QCryptographicHash::Sha256);
}

QByteArray MixKey(const QByteArray& secret, QList<QByteArray> seeds) {
    QByteArray message;
    // Sorting makes the key the same whatever order the seeds arrived in; with no seeds the HMAC
    // is taken over an empty message.
    for (const QByteArray& s : Sorted(std::move(seeds))) {
        message += s;
    }
    return QMessageAuthenticationCode::hash(message, secret, QCryptographicHash::Sha256);
}

std::uint32_t DeckGenerator::Next() {
    // pos_ starts at 8, so the first call builds block 0. Each block gives eight words before the
    // next is hashed, e.g. the ninth call hashes key followed by 00 00 00 01.
    if (pos_ == 8) {
        QByteArray input = key_;
        for (int shift = 24; shift >= 0; shift -= 8) {
            input += static_cast<char>((counter_ >> shift) & 0xff);
        }
        ++counter_;
        block_ = QCryptographicHash::hash(input, QCryptographicHash::Sha256);
        pos_ = 0;
    }
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
        w = (w << 8) | static_cast<unsigned char>(block_[4 * pos_ + i]);
    }
    ++pos_;
    return w;
}

Deck MixedDeck(const Deck& order, const QByteArray& secret, const QList<QByteArray>& seeds) {
    DeckGenerator gen(MixKey(secret, seeds));
    Deck deck = order;
    Shuffle(deck, [&gen] { return gen.Next(); });
    return deck;
}

int DealPosition(int seat, int place, int seats) {
    // Round the table: with 4 seats, seat 1's third card (place 2) is entry 2 * 4 + 1 = 9.
    return place * seats + seat;
}

int ReplacementBlock(int seats) {
    // Zero seats gives 0 rather than dividing by zero; 6 seats gives (52 - 30) / 6 = 3.
    return seats >= 1 ? (kCards - 5 * seats) / seats : 0;
}

int ReplacementPosition(int seat, int index, int seats) {
    // With 6 seats, seat 2's second replacement is 30 + 2 * 3 + 1 = entry 37.
    return 5 * seats + seat * ReplacementBlock(seats) + index;
}

QString CommitmentLine(const QByteArray& commitment) {
    return QLatin1String(kCommitmentTag) + QString::fromLatin1(commitment.toHex());
}

QString SeedLine(const QByteArray& seed) {
    return QLatin1String(kSeedTag) + QString::fromLatin1(seed.toHex());
}

QString SecretLine(const QByteArray& secret) {
    return QLatin1String(kSecretTag) + QString::fromLatin1(secret.toHex());
}

QString OrderLine(const Deck& order) {
    QString line = QLatin1String(kOrderTag);
    for (int c : order) {
        // Two zero-padded digits per card, e.g. card 7 as "07", so 52 cards always make 104
        // digits.
        line += QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'));
    }
    return line;
}

QString SeedsLine(QList<QByteArray> seeds) {
    QStringList hex;
    for (const QByteArray& s : Sorted(std::move(seeds))) {
        hex << QString::fromLatin1(s.toHex());
    }
    return QLatin1String(kSeedsTag) + (hex.isEmpty() ? QStringLiteral("none") : hex.join(u' '));
}

std::optional<QByteArray> ReadCommitment(QStringView line) {
    return HexAfter(line, kCommitmentTag, kHashBytes);
}

std::optional<QByteArray> ReadSeed(QStringView line) {
    return HexAfter(line, kSeedTag, kSeedBytes);
}

std::optional<QByteArray> ReadSecret(QStringView line) {
    return HexAfter(line, kSecretTag, kSecretBytes);
}

std::optional<Deck> ReadOrder(QStringView line) {
    const qsizetype at = line.indexOf(QLatin1String(kOrderTag));
    if (at < 0) {
        return std::nullopt;
    }
    // sizeof counts the tag's terminating NUL, hence the - 1. Digits are read but not
    // range-checked here: "00" or "99" yield 0 or 99.
    const QStringView digits = line.mid(at + qsizetype(sizeof(kOrderTag)) - 1).trimmed();
    if (digits.size() != 2 * kCards) {
        return std::nullopt;
    }
    Deck order{};
    for (int i = 0; i < kCards; ++i) {
        const QChar a = digits[2 * i], b = digits[2 * i + 1];
        if (!a.isDigit() || !b.isDigit() || a.unicode() > u'9' || b.unicode() > u'9') {
            return std::nullopt;
        }
        order[static_cast<size_t>(i)] = (a.unicode() - u'0') * 10 + (b.unicode() - u'0');
    }
    return order;
}

std::optional<QList<QByteArray>> ReadSeeds(QStringView line) {
    const qsizetype at = line.indexOf(QLatin1String(kSeedsTag));
    if (at < 0) {
        return std::nullopt;
    }
    const QString rest = line.mid(at + qsizetype(sizeof(kSeedsTag)) - 1).trimmed().toString();
    QList<QByteArray> seeds;
    if (rest == QLatin1String("none")) {
        return seeds;
    }
    for (const QString& word : rest.split(u' ', Qt::SkipEmptyParts)) {
        // The tag is put back before each word so HexAfter can read it. A line with nothing after
        // the tag but blanks yields no seeds and is refused below, unlike "none".
        const auto seed = HexAfter(QString(QLatin1String(kSeedTag) + word), kSeedTag, kSeedBytes);
        if (!seed || word.size() != 2 * kSeedBytes) {
            return std::nullopt;
        }
        seeds << *seed;
    }
    if (seeds.isEmpty()) {
        return std::nullopt;
    }
    return seeds;
}

QByteArray SystemRandomBytes(int count) {
    QByteArray out(count, '\0');
    for (char& c : out) {
        // Only the low byte of each system word is kept, one word per byte.
        c = static_cast<char>(QRandomGenerator::system()->generate() & 0xff);
    }
    return out;
}

}  // namespace fairdeck

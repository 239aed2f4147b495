/*
 * Builds the dealer's one-line answers to score questions from what the store read. Each public
 * function first turns a failed read into the "cannot be read" line and, for a single player, a
 * missing standing into NoGames. Otherwise it formats the line and passes it through Said. Said
 * adds the note about scores not being kept, swaps the line for a fallback that names nobody when
 * NameFitsTable rejects it, and trims it to kMaxLineBytes of UTF-8.
 */
#include "dealer/scores/answers.h"

#include "common/dealercore/protocol.h"

namespace scores {

namespace {

// Only 1 takes the singular: "1 win", "0 wins", "12 games".
QString Count(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// " in 2025 Q3", or nothing for all time.
QString InPeriod(const AnswerContext& c) {
    // All time adds nothing, so "Top" stays "Top" and "rank 2" stays "rank 2".
    return c.season == Season::kNone ? QString()
                                     : QStringLiteral(" in ") + PeriodLabel(c.season, c.now);
}

QString Rating1(double rating) {
    return QString::number(rating, 'f', 1);
}

// Rank 0 means the store did not rank the player, so the line gives the staleness rule instead of
// a rank.
QString RankWords(const Standing& s, const AnswerContext& c) {
    if (s.rank == 0) {
        return QStringLiteral("not ranked (not seen for %1 days)").arg(kStaleAfterDays);
    }
    return QStringLiteral("rank %1%2 (rating %3)").arg(s.rank).arg(InPeriod(c), Rating1(s.rating));
}

QString Unreadable() {
    return QStringLiteral("Scores cannot be read right now; please ask again later.");
}

// The line as said: within the length a server passes on, and with nothing the players'
// programs would misread; otherwise `plain`, which names nobody.
QString Said(QString line, const AnswerContext& c, const QString& plain) {
    // The note is added before the checks, so it counts toward the byte limit and can itself be
    // cut short.
    if (!c.keeping) {
        line += QStringLiteral(" (Scores are not being kept right now; the latest games wait.)");
    }
    if (!dealercore::NameFitsTable(line)) {
        return plain;
    }
    // A long line is trimmed to kMaxLineBytes minus 3 bytes, the UTF-8 size of the ellipsis. A
    // 420-byte ASCII line is chopped to 397 bytes, then gets the ellipsis, for 400 in all.
    if (line.toUtf8().size() > kMaxLineBytes) {
        while (line.toUtf8().size() > kMaxLineBytes - 3) {
            line.chop(1);
        }
        // A chop can leave the first half of a surrogate pair at the end; it is dropped so no half
        // character goes out.
        if (!line.isEmpty() && line.back().isHighSurrogate()) {
            line.chop(1);
        }
        line += QChar(0x2026);
    }
    return line;
}

// For all time the line ends "yet", as in "No games for Lee yet."; for a period it names the
// period. The fallback names nobody, since the asked name may be what failed the check.
QString NoGames(const QString& asked, const AnswerContext& c) {
    return Said(QStringLiteral("No games for %1%2.")
                    .arg(asked, c.season == Season::kNone ? QStringLiteral(" yet") : InPeriod(c)),
                c, QStringLiteral("No games for that name."));
}

}  // namespace

QString StatsLine(const QString& asked, const Read<std::optional<Standing>>& found,
                  const AnswerContext& c) {
    if (!found.ok) {
        return Unreadable();
    }
    if (!found.value) {
        return NoGames(asked, c);
    }
    const Standing& s = *found.value;
    QString line = QStringLiteral("%1: %2, %3, %4, %5")
                       .arg(s.name, Count(s.games, "game", "games"), Count(s.wins, "win", "wins"),
                            Count(s.points, "point", "points"), RankWords(s, c));
    if (s.bestHand != poker::kNoHand) {
        line += QStringLiteral("; best hand: ") + poker::HandName(s.bestHand);
    }
    // A stats line has no name-free form, so a line that fails the check becomes the unreadable
    // answer.
    return Said(line, c, Unreadable());
}

QString RankLine(const QString& asked, const Read<std::optional<Standing>>& found,
                 const AnswerContext& c) {
    if (!found.ok) {
        return Unreadable();
    }
    if (!found.value) {
        return NoGames(asked, c);
    }
    return Said(QStringLiteral("%1: %2").arg(found.value->name, RankWords(*found.value, c)), c,
                Unreadable());
}

QString TopLine(const Read<std::vector<Standing>>& top, const AnswerContext& c) {
    if (!top.ok) {
        return Unreadable();
    }
    const QString head = QStringLiteral("Top") + InPeriod(c);
    if (top.value.empty()) {
        return Said(head + QStringLiteral(": nobody has played yet."), c, Unreadable());
    }
    QStringList entries;
    for (const Standing& s : top.value) {
        // Each entry is the rank, the name and the rating to one decimal, as in "2. Lee 5.2".
        entries << QStringLiteral("%1. %2 %3").arg(s.rank).arg(s.name, Rating1(s.rating));
    }
    return Said(head + QStringLiteral(": ") + entries.join(QStringLiteral(", ")), c,
                QStringLiteral("The top players cannot be named right now."));
}

QString NoScoresLine() {
    return QStringLiteral("This dealer keeps no scores.");
}

}  // namespace scores

/*
 * Parses one chat line into a score command, or into nothing when it is not one.
 */
#include "dealer/scores/score_command.h"

#include <QStringList>

namespace scores {

// Splits on spaces, skipping runs of them, and matches only the first word; any other word, or an
// empty line, gives no command.
std::optional<ScoreCommand> ParseScoreCommand(QStringView text) {
    const QList<QStringView> words = text.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return std::nullopt;
    }
    ScoreCommand c;
    const QStringView verb = words.front();
    if (verb.compare(QLatin1String("!stats"), Qt::CaseInsensitive) == 0) {
        c.kind = ScoreCommand::Kind::kStats;
    } else if (verb.compare(QLatin1String("!rank"), Qt::CaseInsensitive) == 0) {
        c.kind = ScoreCommand::Kind::kRank;
    } else if (verb.compare(QLatin1String("!top"), Qt::CaseInsensitive) == 0) {
        c.kind = ScoreCommand::Kind::kTop;
        // Returns before the second word is read, so "!top NICK" still has an empty nick.
        return c;
    } else {
        return std::nullopt;
    }
    if (words.size() > 1) {
        c.nick = words[1].toString();
    }
    return c;
}

}  // namespace scores

// The score commands players send, in the channel or by ESP: "!stats [NICK]", "!rank [NICK]"
// and "!top" (the command in any letter case; words after NICK are ignored).
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace scores {

struct ScoreCommand {
    enum class Kind { kStats, kRank, kTop };
    Kind kind = Kind::kStats;
    QString nick;  // the player asked about; empty: the one who asked (never for kTop)
};

std::optional<ScoreCommand> ParseScoreCommand(QStringView text);

}  // namespace scores

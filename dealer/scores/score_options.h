// How the dealer keeps its scores, from its command line:
//   --no-scores                    keep nothing
//   --database URL                 where (database_url.h); the SQLite file in the data folder
//                                  without it
//   --database-password-file FILE  the PostgreSQL password, from the file's first line
//   --season quarter|month|none    the stretch of time the ranking covers (ranking.h)
#pragma once

#include "dealer/scores/database_url.h"
#include "dealer/scores/ranking.h"
#include "dealer/scores/score_store.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace scores {

struct ScoreSettings {
    bool keep = true;
    DatabaseTarget target;
    Season season = Season::kQuarter;
};

struct ScoreArguments {
    bool noScores = false;
    QString database;                    // empty: the default file
    std::optional<QByteArray> password;  // read from --database-password-file, when given
    QString season = QStringLiteral("quarter");
};

// The settings the arguments ask for; nothing, with *error set, for arguments that cannot go
// together or a value that cannot be taken.
std::optional<ScoreSettings> ScoreSettingsFrom(const ScoreArguments& arguments, QString* error);

// A store for the settings (none when nothing is kept). Call it on the thread the store will
// be used on.
std::unique_ptr<ScoreStore> MakeScoreStore(const ScoreSettings& settings);

}  // namespace scores

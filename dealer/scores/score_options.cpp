/*
 * Turns the parsed command-line arguments into score settings, refusing combinations that
 * contradict each other, and builds the store those settings ask for.
 */
#include "dealer/scores/score_options.h"

#include "dealer/scores/sql_score_store.h"

namespace scores {

std::optional<ScoreSettings> ScoreSettingsFrom(const ScoreArguments& a, QString* error) {
    ScoreSettings s;
    // The season is checked first, so a bad --season is refused even together with --no-scores.
    const std::optional<Season> season = SeasonNamed(a.season);
    if (!season) {
        *error = QStringLiteral("--season takes quarter, month or none");
        return std::nullopt;
    }
    s.season = *season;
    if (a.noScores) {
        // A password counts as given once read, even an empty one.
        if (!a.database.isEmpty() || a.password) {
            *error = QStringLiteral(
                "--no-scores keeps nothing: it takes no --database nor a "
                "password for one");
            return std::nullopt;
        }
        s.keep = false;
        return s;
    }
    if (a.database.isEmpty()) {
        s.target.path = DefaultScoresPath();
    } else {
        std::optional<DatabaseTarget> t = ParseDatabaseUrl(a.database, error);
        if (!t) {
            return std::nullopt;
        }
        s.target = *t;
    }
    if (a.password) {
        // Checked after the target is settled, since only the parsed URL or the default file says
        // which engine is meant.
        if (s.target.kind != DatabaseTarget::Kind::kPostgres) {
            *error = QStringLiteral("--database-password-file is for a PostgreSQL database");
            return std::nullopt;
        }
        s.target.password = *a.password;
    }
    return s;
}

std::unique_ptr<ScoreStore> MakeScoreStore(const ScoreSettings& settings) {
    if (!settings.keep) {
        return nullptr;
    }
    return std::make_unique<SqlScoreStore>(settings.target, settings.season);
}

}  // namespace scores

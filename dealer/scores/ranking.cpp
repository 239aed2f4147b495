/*
 * Computes player ratings and the seasons scores are kept by. Rating is the average points per
 * game times g³/(g³+kDamping), so a few games weigh less than many. A Season names a calendar
 * period of the UTC date, with a machine key from PeriodKey and a readable label from PeriodLabel.
 * RankedSince gives the cutoff for ranking by last play.
 */
#include "dealer/scores/ranking.h"

#include <QLocale>

namespace scores {

double Rating(int games, int points) {
    if (games <= 0) {
        return 0.0;
    }
    const double g = games;
    const double cube = g * g * g;
    // The factor approaches 1 as games grow, so the rating approaches the average points per game.
    return points / g * cube / (cube + kDamping);
}

std::optional<Season> SeasonNamed(const QString& word) {
    if (word == QLatin1String("quarter")) {
        return Season::kQuarter;
    }
    if (word == QLatin1String("month")) {
        return Season::kMonth;
    }
    if (word == QLatin1String("none")) {
        return Season::kNone;
    }
    return std::nullopt;
}

QString PeriodKey(Season season, const QDateTime& time) {
    const QDate d = time.toUTC().date();
    switch (season) {
        case Season::kQuarter:
            // Months 1 to 3 give Q1 and month 8 gives Q3, since (8 − 1) / 3 + 1 = 3.
            return QStringLiteral("%1-Q%2").arg(d.year()).arg((d.month() - 1) / 3 + 1);
        case Season::kMonth:
            // The month is padded to two digits, as in "-03", so every month key has the same
            // length.
            return QStringLiteral("%1-%2").arg(d.year()).arg(d.month(), 2, 10, QLatin1Char('0'));
        case Season::kNone:
            break;
    }
    return QStringLiteral("all");
}

// Gives the all-time, quarter and month keys of one moment, in that order.
QStringList PeriodKeys(const QDateTime& time) {
    return {PeriodKey(Season::kNone, time), PeriodKey(Season::kQuarter, time),
            PeriodKey(Season::kMonth, time)};
}

QString PeriodLabel(Season season, const QDateTime& time) {
    const QDate d = time.toUTC().date();
    switch (season) {
        case Season::kQuarter:
            return QStringLiteral("%1 Q%2").arg(d.year()).arg((d.month() - 1) / 3 + 1);
        case Season::kMonth:
            // The C locale gives English month names whatever the system's locale.
            return QLocale::c().toString(d, QStringLiteral("MMMM yyyy"));
        case Season::kNone:
            break;
    }
    return QStringLiteral("all time");
}

// A quarter or month returns 0, meaning no cutoff. All time returns now minus kStaleAfterDays in
// milliseconds since the epoch.
qint64 RankedSince(Season season, const QDateTime& now) {
    if (season != Season::kNone) {
        return 0;  // the period itself holds only players seen in it
    }
    return now.toUTC().addDays(-kStaleAfterDays).toMSecsSinceEpoch();
}

}  // namespace scores

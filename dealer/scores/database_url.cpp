/*
 * Turns a --database value into a DatabaseTarget, and a target into text for the log. A value
 * starting with "sqlite:" takes the rest as the file's path. Any other value must match the
 * PostgreSQL pattern, with user, host and database percent-decoded and the port kept at its
 * default of 5432 unless given. Each refusal sets *error and returns nothing.
 */
#include "dealer/scores/database_url.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace scores {

QString DatabaseTarget::Describe() const {
    if (kind == Kind::kSqlite) {
        return QDir::toNativeSeparators(path);
    }
    // Shows the user, host, port and database, as in "u@h:5432/scores"; the password field is left
    // out.
    return QStringLiteral("%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

QString DefaultScoresPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velmora-dealer/scores.sqlite");
}

std::optional<DatabaseTarget> ParseDatabaseUrl(const QString& url, QString* error) {
    DatabaseTarget t;
    if (url.startsWith(QLatin1String("sqlite:"))) {
        t.kind = DatabaseTarget::Kind::kSqlite;
        // 7 is the length of "sqlite:", so "sqlite:/srv/s.sqlite" gives "/srv/s.sqlite".
        t.path = url.mid(7);
        if (t.path.isEmpty()) {
            *error = QStringLiteral(
                "sqlite: needs the path of the file, e.g. sqlite:/srv/scores.sqlite");
            return std::nullopt;
        }
        return t;
    }
    static const QRegularExpression postgres(
        QStringLiteral("^postgres(?:ql)?://([^@/]+)@([^/:]+)(?::([0-9]+))?/([^/?#]+)$"));
    const QRegularExpressionMatch m = postgres.match(url);
    if (!m.hasMatch()) {
        *error = QStringLiteral("--database takes sqlite:PATH or postgresql://USER@HOST[:PORT]/DB");
        return std::nullopt;
    }
    // A colon in the part before "@" means "user:password", which is refused.
    if (m.captured(1).contains(QLatin1Char(':'))) {
        *error = QStringLiteral(
            "a password in --database would show in the list of processes; put it in a file "
            "for --database-password-file");
        return std::nullopt;
    }
    t.kind = DatabaseTarget::Kind::kPostgres;
    // Decoding comes after matching, so the pattern sees no slash in the host, while
    // "%2Fvar%2Frun" still decodes to "/var/run".
    t.user = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
    t.host = QUrl::fromPercentEncoding(m.captured(2).toUtf8());
    t.database = QUrl::fromPercentEncoding(m.captured(4).toUtf8());
    if (m.hasCaptured(3)) {
        bool good = false;
        // The pattern allows only digits, but any count of them, so the range test catches values
        // such as 0 or 70000.
        t.port = m.captured(3).toInt(&good);
        if (!good || t.port < 1 || t.port > 65535) {
            *error = QStringLiteral("the port in --database must be from 1 to 65535");
            return std::nullopt;
        }
    }
    return t;
}

}  // namespace scores

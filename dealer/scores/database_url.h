// Which database keeps the scores, from --database:
//   sqlite:PATH                          a SQLite file (made with its folder on first use)
//   postgresql://USER@HOST[:PORT]/DB     a PostgreSQL server (port 5432 unless given); a HOST
//                                        starting with "/" (written %2F...) is the folder of
//                                        the server's unix socket
// Without it, the SQLite file scores.sqlite in the dealer's data folder. A password never comes
// from the command line: it is read from a file (--database-password-file).
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace scores {

struct DatabaseTarget {
    enum class Kind { kSqlite, kPostgres };
    Kind kind = Kind::kSqlite;
    QString path;  // SQLite
    QString host;  // PostgreSQL
    int port = 5432;
    QString user;
    QString database;
    QByteArray password;

    // For the log: the file, or user@host:port/database (never the password).
    QString Describe() const;
};

// $XDG_DATA_HOME/velmora-dealer/scores.sqlite (~/.local/share/... without it).
QString DefaultScoresPath();

// The target a --database value names; nothing, with *error set, for a value it cannot take.
std::optional<DatabaseTarget> ParseDatabaseUrl(const QString& url, QString* error);

}  // namespace scores

// velmora-client's command line, and the server password file.
#pragma once

#include "client/irc_text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

struct ClientOptions {
    ServerAddress server{QStringLiteral("127.0.0.1"), 6667};
    QString nick;  // as wanted; made valid before use
    QString channel = QStringLiteral("#velmora");
    QString passwordFile;
    QString linkSocket;  // empty: the default place
    bool local = false;
};

// Parses the arguments (without the program name). On an error, --help or --version, `message`
// holds what to print and the result is empty; `isHelp` tells an answer (to stdout, success)
// from an error. --version names QCoreApplication::applicationVersion().
std::optional<ClientOptions> ParseClientOptions(const QStringList& arguments, QString* message,
                                                bool* isHelp);

// The first line of `path` without its line end. Empty, with `error` set, when the file
// cannot be read or holds no password. The password itself is never put into `error`.
QByteArray ReadPasswordFile(const QString& path, QString* error);

// The user's login name as a nick, or "Player".
QString DefaultNick();

}  // namespace velmora

// velmora-client's command line, and the server password file.
#pragma once

#include "irc/irc_text.h"
#include "irc/server_password.h"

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

// The user's login name as a nick, or "Player".
QString DefaultNick();

}  // namespace velmora

// velmora-client's command line over the saved profile.
#pragma once

#include "chat/irc/connection_profile.h"
#include "chat/irc/irc_text.h"
#include "chat/irc/server_password.h"
#include "chat/irc/server_url.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace client {

struct ClientOptions {
    // The connection as the profile and the command line give it (the command line wins);
    // `server` is its server, read.
    irc::ConnectionProfile connection;
    irc::ServerEndpoint server{QStringLiteral("127.0.0.1"), irc::kPlainIrcPort, false};
    bool serverGiven = false;  // by the profile or the command line
    QString nick;              // as wanted; made valid before use
    QString channel = QStringLiteral("#velmora");
    QString linkSocket;  // empty: the default place
    bool local = false;
    bool saveProfile = false;     // write `connection` as the profile and end
    std::optional<bool> keepLog;  // --log, --no-log: over the setting for this run
};

// Parses the arguments (without the program name) over `profile` (none: nullptr). On an error,
// --help or --version, `message` holds what to print and the result is empty; `isHelp` tells
// an answer (to stdout, success) from an error. --version names
// QCoreApplication::applicationVersion().
std::optional<ClientOptions> ParseClientOptions(const QStringList& arguments, QString* message,
                                                bool* isHelp,
                                                const irc::ConnectionProfile* profile = nullptr);

// True for a channel name the client takes: "#name" without blanks or commas.
bool IsClientChannel(const QString& channel);

// The user's login name as a nick, or "Player".
QString DefaultNick();

}  // namespace client

// A saved connection profile: the server, nick, channel, password file, account and accepted
// certificates of a program, in an INI file under the user's configuration folder
// ($XDG_CONFIG_HOME/velmora/NAME, ~/.config/velmora/NAME when that is not set). It holds the
// password file's path, never the password.
#pragma once

#include "chat/irc/irc_connection.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace irc {

struct ConnectionProfile {
    QString server;  // as typed: "ircs://host:6697", "irc://host", "host:port"
    QString nick;
    QString channel;
    QString passwordFile;
    QString account;
    QStringList acceptedCertificates;  // SHA-256 fingerprints, as typed

    bool IsEmpty() const { return *this == ConnectionProfile{}; }
    friend bool operator==(const ConnectionProfile&, const ConnectionProfile&) = default;
};

// Where the profile called `fileName` ("client.conf", "dealer.conf") lives.
QString ProfilePath(const QString& fileName);
// nullopt when the file does not exist.
std::optional<ConnectionProfile> LoadProfile(const QString& path);
// Writes the profile (the folder is made when missing). False with `error` when it cannot.
bool SaveProfile(const QString& path, const ConnectionProfile& profile, QString* error);
// `base` with every value that `over` sets put in its place.
ConnectionProfile Overlay(ConnectionProfile base, const ConnectionProfile& over);

// Fills the connection's server, TLS, channel, password, account and accepted certificates
// from `profile` (the nick is the caller's). The password file is read here. False, with a line
// for the user in `error`, when a value cannot be used; the password never shows in it.
bool ApplyProfile(const ConnectionProfile& profile, IrcConnection::Settings* settings,
                  QString* error);

}  // namespace irc

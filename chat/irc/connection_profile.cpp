/*
 * Reads, writes and merges connection profiles kept as INI files, and turns one into connection
 * settings. LoadProfile trims every value but the password-file path, and SaveProfile drops the
 * key of any empty value, so an empty field reads back empty. Overlay lets the non-empty fields of
 * a second profile win over the first. ApplyProfile then checks the server, the fingerprints, TLS
 * and the password file in that order, and stops at the first one that fails with a line in
 * `error`.
 */
#include "chat/irc/connection_profile.h"

#include "chat/irc/server_password.h"
#include "chat/irc/server_url.h"
#include "chat/irc/tls_trust.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace irc {

namespace {

const QString kServer = QStringLiteral("server");
const QString kNick = QStringLiteral("nick");
const QString kChannel = QStringLiteral("channel");
const QString kPasswordFile = QStringLiteral("password-file");
const QString kAccount = QStringLiteral("account");
const QString kCertificates = QStringLiteral("accept-certificate");

// An empty value removes the key rather than storing an empty string, so the file holds only what
// is set.
void Put(QSettings& ini, const QString& key, const QString& value) {
    if (value.isEmpty()) {
        ini.remove(key);
    } else {
        ini.setValue(key, value);
    }
}

}  // namespace

QString ProfilePath(const QString& fileName) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/velmora/") + fileName;
}

std::optional<ConnectionProfile> LoadProfile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    QSettings ini(path, QSettings::IniFormat);
    ConnectionProfile p;
    p.server = ini.value(kServer).toString().trimmed();
    p.nick = ini.value(kNick).toString().trimmed();
    p.channel = ini.value(kChannel).toString().trimmed();
    // Kept as written: unlike the other values it is not trimmed, so spaces at its ends stay part
    // of the path.
    p.passwordFile = ini.value(kPasswordFile).toString();
    p.account = ini.value(kAccount).toString().trimmed();
    p.acceptedCertificates = ini.value(kCertificates).toStringList();
    return p;
}

bool SaveProfile(const QString& path, const ConnectionProfile& profile, QString* error) {
    // mkpath is also true when the folder already exists, so only a folder that cannot be made
    // stops the save.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot make the folder of %1").arg(path);
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    Put(ini, kServer, profile.server);
    Put(ini, kNick, profile.nick);
    Put(ini, kChannel, profile.channel);
    Put(ini, kPasswordFile, profile.passwordFile);
    Put(ini, kAccount, profile.account);
    if (profile.acceptedCertificates.isEmpty()) {
        ini.remove(kCertificates);
    } else {
        ini.setValue(kCertificates, profile.acceptedCertificates);
    }
    // Writing now lets status() report a failed write here, while `error` can still carry it back.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

ConnectionProfile Overlay(ConnectionProfile base, const ConnectionProfile& over) {
    const auto take = [](QString* to, const QString& from) {
        if (!from.isEmpty()) {
            *to = from;
        }
    };
    take(&base.server, over.server);
    take(&base.nick, over.nick);
    take(&base.channel, over.channel);
    take(&base.passwordFile, over.passwordFile);
    take(&base.account, over.account);
    if (!over.acceptedCertificates.isEmpty()) {
        base.acceptedCertificates = over.acceptedCertificates;
    }
    return base;
}

bool ApplyProfile(const ConnectionProfile& profile, IrcConnection::Settings* settings,
                  QString* error) {
    if (!profile.server.isEmpty()) {
        const std::optional<ServerEndpoint> server = ParseServerUrl(profile.server);
        if (!server) {
            *error = QStringLiteral(
                         "the server \"%1\" is not ircs://HOST[:PORT], irc://HOST[:PORT] or "
                         "HOST[:PORT]")
                         .arg(profile.server);
            return false;
        }
        settings->host = server->host;
        settings->port = server->port;
        settings->tls = server->tls;
    }
    if (!profile.channel.isEmpty()) {
        settings->channel = profile.channel;
    }
    // Cleared first, so a profile without fingerprints accepts none left from earlier settings; a
    // bad one returns with the server already applied.
    settings->acceptedCertificates.clear();
    for (const QString& text : profile.acceptedCertificates) {
        const std::optional<QByteArray> digest = ParseFingerprint(text);
        if (!digest) {
            *error = QStringLiteral(
                         "the certificate fingerprint \"%1\" is not a SHA-256 fingerprint (64 "
                         "hex digits, pairs separated by ':' or not)")
                         .arg(text);
            return false;
        }
        settings->acceptedCertificates.append(*digest);
    }
    // The profile's TLS when it names a server, otherwise the TLS that `settings` already had.
    if (!profile.acceptedCertificates.isEmpty() && !settings->tls) {
        *error = QStringLiteral("a certificate to accept needs a TLS server (ircs://HOST)");
        return false;
    }
    settings->account = profile.account;
    // Cleared first so no earlier password outlives a profile without a file; an empty read counts
    // as failure, with whatever `error` the reader left.
    settings->password.clear();
    if (!profile.passwordFile.isEmpty()) {
        settings->password = ReadPasswordFile(profile.passwordFile, error);
        if (settings->password.isEmpty()) {
            return false;
        }
    } else if (!profile.account.isEmpty()) {
        *error = QStringLiteral(
            "logging in to an account needs its password in a file "
            "(--password-file)");
        return false;
    }
    return true;
}

}  // namespace irc

/*
 * Turns the client's command-line arguments into ClientOptions, laid over an optional saved
 * connection profile. ParseClientOptions handles parse errors, help and version first, then
 * overlays the given connection fields on the profile. It then reads the server URL, picks the
 * nick and channel, and checks a copy of the connection with the IRC profile rules before it reads
 * the log and mode switches. Every failure fills `message` and returns an empty result for the
 * caller to print, and IsClientChannel and DefaultNick supply the channel rule and the fallback
 * nick.
 */
#include "chat/client/client_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace client {

// "#" alone fails the size check, and "#a b" and "#a,b" fail on the blank and the comma; no other
// character is refused.
bool IsClientChannel(const QString& channel) {
    return channel.startsWith(QLatin1Char('#')) && channel.size() >= 2 &&
           !channel.contains(QLatin1Char(' ')) && !channel.contains(QLatin1Char(','));
}

std::optional<ClientOptions> ParseClientOptions(const QStringList& arguments, QString* message,
                                                bool* isHelp,
                                                const irc::ConnectionProfile* profile) {
    *isHelp = false;
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("A small chat client for the Velmora world on IRC. It keeps the "
                       "transcript of the locale and serves it to side programs such as "
                       "Rodir Edozaz through a local link."));
    const QCommandLineOption help({"h", "help"}, QStringLiteral("Show this help."));
    const QCommandLineOption version({"v", "version"}, QStringLiteral("Show the version."));
    const QCommandLineOption server(
        "server",
        QStringLiteral("The IRC server: ircs://host[:port] for TLS (port 6697 unless given), "
                       "irc://host[:port] or host[:port] for plain text (6667)."),
        QStringLiteral("url"));
    const QCommandLineOption nick("nick", QStringLiteral("Your avatar's name."),
                                  QStringLiteral("name"));
    const QCommandLineOption channel("channel",
                                     QStringLiteral("The locale's channel (default #velmora)."),
                                     QStringLiteral("#channel"));
    const QCommandLineOption password(
        "password-file",
        QStringLiteral("Read the password from this file's first line: the server password, or "
                       "the account's with --account."),
        QStringLiteral("file"));
    const QCommandLineOption account(
        "account", QStringLiteral("Log in to this account (SASL PLAIN) while connecting."),
        QStringLiteral("name"));
    const QCommandLineOption certificate(
        "accept-certificate",
        QStringLiteral("Trust the TLS server whose certificate has this SHA-256 fingerprint, "
                       "even when no authority vouches for it."),
        QStringLiteral("fingerprint"));
    const QCommandLineOption save(
        "save-profile",
        QStringLiteral("Save the server, nick, channel, password file, account and certificates "
                       "as given (over the saved ones) as your profile, and end."));
    const QCommandLineOption local(
        "local", QStringLiteral("Play in a built-in locale with a dealer and robot players, "
                                "without a server."));
    const QCommandLineOption socket(
        "link-socket", QStringLiteral("Serve the link on this socket instead of the usual one."),
        QStringLiteral("path"));
    const QCommandLineOption log(
        "log", QStringLiteral("Keep a log of the chat this time, in a file a day under "
                              "$XDG_DATA_HOME/velmora/logs (the View menu's setting otherwise)."));
    const QCommandLineOption noLog("no-log", QStringLiteral("Keep no log this time."));
    p.addOptions({help, version, server, nick, channel, password, account, certificate, save, local,
                  socket, log, noLog});

    // QCommandLineParser takes the first element as the program name, and callers pass the
    // arguments without it, so one is put in front; without it the first real option would be
    // skipped.
    QStringList args = arguments;
    args.prepend(QStringLiteral("velmora-client"));
    if (!p.parse(args)) {
        *message = p.errorText();
        return std::nullopt;
    }
    if (p.isSet(help)) {
        *isHelp = true;
        QString text = p.helpText();
        // Everything before the first newline of the generated help, which is its usage line, is
        // swapped for a fixed one.
        text.replace(0, text.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: velmora-client [options]"));
        *message = text;
        return std::nullopt;
    }
    // --version also sets isHelp, so the caller prints it as a successful answer rather than an
    // error.
    if (p.isSet(version)) {
        *isHelp = true;
        *message = QStringLiteral("velmora-client %1").arg(QCoreApplication::applicationVersion());
        return std::nullopt;
    }
    // Only the first stray argument is named, even when there are several.
    if (!p.positionalArguments().isEmpty()) {
        *message = QStringLiteral("Unexpected argument: %1").arg(p.positionalArguments().first());
        return std::nullopt;
    }
    ClientOptions o;
    irc::ConnectionProfile given;
    // Text fields are trimmed, but the password file path and the certificate fingerprints are
    // taken as given.
    given.server = p.value(server).trimmed();
    given.nick = p.value(nick).trimmed();
    given.channel = p.value(channel).trimmed();
    given.passwordFile = p.value(password);
    given.account = p.value(account).trimmed();
    given.acceptedCertificates = p.values(certificate);
    // With no profile an empty one is overlaid, so only the command line counts.
    o.connection = irc::Overlay(profile ? *profile : irc::ConnectionProfile{}, given);
    // True when either the profile or the command line names a server; otherwise `server` keeps
    // its plain-text loopback default.
    o.serverGiven = !o.connection.server.isEmpty();
    if (o.serverGiven) {
        const auto endpoint = irc::ParseServerUrl(o.connection.server);
        if (!endpoint) {
            *message = QStringLiteral(
                           "--server wants ircs://HOST[:PORT], irc://HOST[:PORT] or "
                           "HOST[:PORT], not \"%1\"")
                           .arg(o.connection.server);
            return std::nullopt;
        }
        o.server = *endpoint;
    }
    // A nick from the profile or command line is kept as typed; only the fallback is passed
    // through MakeValidNick.
    o.nick = o.connection.nick.isEmpty() ? DefaultNick() : o.connection.nick;
    // An empty channel keeps the "#velmora" default, which is still checked below like any other.
    if (!o.connection.channel.isEmpty()) {
        o.channel = o.connection.channel;
    }
    if (!IsClientChannel(o.channel)) {
        *message = QStringLiteral("--channel wants a channel name such as #velmora");
        return std::nullopt;
    }
    // The connection is checked on a throwaway Settings. The copy drops the password file, and
    // also drops the account when a password file is set, since that account's password would come
    // from the file that is not read here. o.connection keeps both.
    irc::IrcConnection::Settings probe;
    irc::ConnectionProfile checked = o.connection;
    checked.passwordFile.clear();  // read when connecting, not to check the options
    if (!checked.account.isEmpty() && !o.connection.passwordFile.isEmpty()) {
        checked.account.clear();
    }
    QString error;
    if (!irc::ApplyProfile(checked, &probe, &error)) {
        *message = error;
        return std::nullopt;
    }
    // This conflict is checked last, so a bad server or channel is reported first.
    if (p.isSet(log) && p.isSet(noLog)) {
        *message = QStringLiteral("--log and --no-log cannot both be given");
        return std::nullopt;
    }
    // With neither switch, keepLog stays empty and the saved setting decides.
    if (p.isSet(log) || p.isSet(noLog)) {
        o.keepLog = p.isSet(log);
    }
    o.saveProfile = p.isSet(save);
    o.linkSocket = p.value(socket);
    o.local = p.isSet(local);
    return o;
}

// USER "root" or an unset or blank USER gives "Player"; any other login name is made into a valid
// nick.
QString DefaultNick() {
    const QString user = qEnvironmentVariable("USER").trimmed();
    if (user.isEmpty() || user == QLatin1String("root")) {
        return QStringLiteral("Player");
    }
    return irc::MakeValidNick(user);
}

}  // namespace client

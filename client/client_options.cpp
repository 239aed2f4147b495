#include "client/client_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace velmora {

std::optional<ClientOptions> ParseClientOptions(const QStringList& arguments, QString* message,
                                                bool* isHelp) {
    *isHelp = false;
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("A small chat client for the Velmora world on IRC. It keeps the "
                       "transcript of the locale and serves it to side programs such as "
                       "Rodir Edozaz through a local link."));
    const QCommandLineOption help({"h", "help"}, QStringLiteral("Show this help."));
    const QCommandLineOption version({"v", "version"}, QStringLiteral("Show the version."));
    const QCommandLineOption server(
        "server", QStringLiteral("The IRC server (default 127.0.0.1:6667)."),
        QStringLiteral("host[:port]"), QStringLiteral("127.0.0.1:6667"));
    const QCommandLineOption nick("nick", QStringLiteral("Your avatar's name."),
                                  QStringLiteral("name"));
    const QCommandLineOption channel("channel",
                                     QStringLiteral("The locale's channel (default #velmora)."),
                                     QStringLiteral("#channel"), QStringLiteral("#velmora"));
    const QCommandLineOption password(
        "password-file", QStringLiteral("Read the server password from this file's first line."),
        QStringLiteral("file"));
    const QCommandLineOption local(
        "local", QStringLiteral("Play in a built-in locale with a dealer and robot players, "
                                "without a server."));
    const QCommandLineOption socket(
        "link-socket", QStringLiteral("Serve the link on this socket instead of the usual one."),
        QStringLiteral("path"));
    p.addOptions({help, version, server, nick, channel, password, local, socket});

    QStringList args = arguments;
    args.prepend(QStringLiteral("velmora-client"));
    if (!p.parse(args)) {
        *message = p.errorText();
        return std::nullopt;
    }
    if (p.isSet(help)) {
        *isHelp = true;
        QString text = p.helpText();
        text.replace(0, text.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: velmora-client [options]"));
        *message = text;
        return std::nullopt;
    }
    if (p.isSet(version)) {
        *isHelp = true;
        *message = QStringLiteral("velmora-client %1").arg(QCoreApplication::applicationVersion());
        return std::nullopt;
    }
    if (!p.positionalArguments().isEmpty()) {
        *message = QStringLiteral("Unexpected argument: %1").arg(p.positionalArguments().first());
        return std::nullopt;
    }
    ClientOptions o;
    const auto address = ParseServerAddress(p.value(server));
    if (!address) {
        *message =
            QStringLiteral("--server wants HOST or HOST:PORT, not \"%1\"").arg(p.value(server));
        return std::nullopt;
    }
    o.server = *address;
    o.nick = p.isSet(nick) ? p.value(nick) : DefaultNick();
    o.channel = p.value(channel).trimmed();
    if (!o.channel.startsWith(QLatin1Char('#')) || o.channel.size() < 2 ||
        o.channel.contains(QLatin1Char(' ')) || o.channel.contains(QLatin1Char(','))) {
        *message = QStringLiteral("--channel wants a channel name such as #velmora");
        return std::nullopt;
    }
    o.passwordFile = p.value(password);
    o.linkSocket = p.value(socket);
    o.local = p.isSet(local);
    return o;
}

QString DefaultNick() {
    const QString user = qEnvironmentVariable("USER").trimmed();
    if (user.isEmpty() || user == QLatin1String("root")) {
        return QStringLiteral("Player");
    }
    return MakeValidNick(user);
}

}  // namespace velmora

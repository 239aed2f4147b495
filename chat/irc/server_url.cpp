#include "chat/irc/server_url.h"

#include "chat/irc/irc_text.h"

namespace irc {

std::optional<ServerEndpoint> ParseServerUrl(const QString& text) {
    QString rest = text.trimmed();
    ServerEndpoint endpoint;
    bool scheme = false;
    // Schemes match regardless of case; ircs turns TLS on and starts from the TLS port.
    if (rest.startsWith(QLatin1String("ircs://"), Qt::CaseInsensitive)) {
        endpoint.tls = true;
        endpoint.port = kTlsIrcPort;
        rest.remove(0, 7);
        scheme = true;
    } else if (rest.startsWith(QLatin1String("irc://"), Qt::CaseInsensitive)) {
        rest.remove(0, 6);
        scheme = true;
    } else if (rest.contains(QLatin1String("://"))) {
        return std::nullopt;  // another scheme
    }
    if (scheme && rest.endsWith(u'/')) {
        rest.chop(1);
    }
    // Paths, user info, queries and fragments are refused rather than ignored.
    if (rest.contains(u'/') || rest.contains(u'@') || rest.contains(u'?') || rest.contains(u'#')) {
        return std::nullopt;
    }
    const std::optional<ServerAddress> address = ParseServerAddress(rest);
    if (!address) {
        return std::nullopt;
    }
    endpoint.host = address->host;
    // ParseServerAddress fills in 6667 when no port is given; an ircs URL without one means 6697.
    const bool portGiven =
        rest.startsWith(u'[') ? rest.contains(QLatin1String("]:")) : rest.count(u':') == 1;
    if (portGiven) {
        endpoint.port = address->port;
    }
    return endpoint;
}

QString ServerUrlText(const ServerEndpoint& endpoint) {
    // IPv6 hosts go in brackets so that their colons are not read as the port separator.
    const QString host =
        endpoint.host.contains(u':') ? QStringLiteral("[%1]").arg(endpoint.host) : endpoint.host;
    return QStringLiteral("%1://%2:%3")
        .arg(endpoint.tls ? QStringLiteral("ircs") : QStringLiteral("irc"), host)
        .arg(endpoint.port);
}

}  // namespace irc

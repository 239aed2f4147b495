// Where to connect: "ircs://host[:port]" (TLS, port 6697 unless given), "irc://host[:port]"
// (plain text, 6667) or a bare "host[:port]" (plain text, as before URLs were taken).
#pragma once

#include <QString>

#include <optional>

namespace irc {

struct ServerEndpoint {
    QString host;
    quint16 port = 6667;
    bool tls = false;

    friend bool operator==(const ServerEndpoint&, const ServerEndpoint&) = default;
};

inline constexpr quint16 kPlainIrcPort = 6667;
inline constexpr quint16 kTlsIrcPort = 6697;

// nullopt for anything else: another scheme, a path, a user part, a bad host or port.
std::optional<ServerEndpoint> ParseServerUrl(const QString& text);
// The URL that ParseServerUrl reads back as `endpoint`: "ircs://host:port" or "irc://host:port".
QString ServerUrlText(const ServerEndpoint& endpoint);

}  // namespace irc

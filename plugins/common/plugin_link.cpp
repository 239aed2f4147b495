/*
 * Reports the link to the user: Listen tries the default socket path and says where it serves or
 * warns why not, and Status sums up the serving state, the channel and the registered programs in
 * one line.
 */
#include "plugins/common/plugin_link.h"

#include "common/linkproto/socket_path.h"

namespace plugins {

void PluginLink::Listen() {
    QString error;
    const QString path = linkproto::DefaultLinkSocketPath(&error);
    // An empty path means no default could be found, with the reason already in error.
    if (path.isEmpty() || !server_.Listen(path, &error)) {
        Warn(QStringLiteral("the link is not served: %1 (type /velmora listen to try again)")
                 .arg(error));
        return;
    }
    QString said = QStringLiteral("serving the link at %1").arg(path);
    // Without a channel the feed records nothing, so the user is told how to pick one.
    if (feed_.channel().isEmpty()) {
        said += QStringLiteral("; choose the channel with /velmora channel #name");
    }
    Print(said);
}

QString PluginLink::Status() const {
    const QStringList titles = server_.registeredTitles();
    return QStringLiteral("%1; channel %2; programs: %3")
        .arg(server_.listening() ? QStringLiteral("serving the link at ") + server_.path()
                                 : QStringLiteral("the link is not served (/velmora listen)"),
             feed_.channel().isEmpty() ? QStringLiteral("none (/velmora channel #name)")
                                       : feed_.channel(),
             titles.isEmpty() ? QStringLiteral("none") : titles.join(QStringLiteral(", ")));
}

}  // namespace plugins

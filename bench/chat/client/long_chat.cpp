// A chat client's end of the link holding a long transcript, for watching the player program
// beside it (its idle CPU with the turn alert on, say): the client's real TranscriptStore,
// filled with chatter and the dealer's banner, served by its LinkServer on the link socket the
// player program uses ($VELMORA_LINK_SOCKET, else $XDG_RUNTIME_DIR/velmora-link). With a
// period, a line of chatter is added every period, as in a live locale.
//
//   long_chat [lines [period-ms]]      (1000000 lines, no new lines unless told)
#include "chat/client/link_server.h"
#include "chat/client/transcript_store.h"
#include "common/linkproto/socket_path.h"
#include "player/game/dealer_messages.h"
#include "store_host.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

QString Chatter(int i) {
    return QStringLiteral("line %1 of chatter in the locale, nothing to see")
        .arg(i, 7, 10, QLatin1Char('0'));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int period = argc > 2 ? std::atoi(argv[2]) : 0;
    client::TranscriptStore store;
    for (int i = 0; i < lines - 1; ++i) {
        store.Add({linkproto::TranscriptKind::Speech, false, QStringLiteral("Bob"), Chatter(i)});
    }
    store.Add({linkproto::TranscriptKind::Speech, false, QStringLiteral("Kim"),
               game::BuildDealerMarker()});
    StoreHost host(store);
    client::LinkServer server(host);
    QString error;
    const QString path = linkproto::DefaultLinkSocketPath();
    if (!server.Listen(path, &error)) {
        std::fprintf(stderr, "cannot listen on %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    QTimer grow;
    int next = lines;
    QObject::connect(&grow, &QTimer::timeout, [&] {
        store.Add(
            {linkproto::TranscriptKind::Speech, false, QStringLiteral("Bob"), Chatter(next++)});
    });
    if (period > 0) {
        grow.start(period);
    }
    std::fprintf(stderr, "serving %lld bytes, %lld lines on %s\n",
                 static_cast<long long>(store.Text().size()),
                 static_cast<long long>(store.LineCount()), qPrintable(path));
    return app.exec();
}

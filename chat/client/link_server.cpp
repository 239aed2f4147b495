/*
 * Runs the shared linkserver::Server on the Qt event loop: the server calls Watch and Unwatch for
 * its descriptors, and each descriptor gets at most one reading and one writing QSocketNotifier
 * whose activation is fed back to server_.OnReady. Transcript and send requests pass straight
 * through to the LinkHost.
 */
#include "chat/client/link_server.h"

#include <QSocketNotifier>

namespace client {

LinkServer::LinkServer(LinkHost& host, QObject* parent) : QObject(parent), host_(host) {}

LinkServer::~LinkServer() {
    // The server is closed first, while the notifiers for its descriptors still exist.
    server_.Close();
}

linkserver::SendOutcome LinkServer::Send(int mode, const QString& target, const QString& text) {
    const SendResult result = host_.Send(mode, target, text);
    // The host's integer status is cast to linkproto::Status without a range check.
    return {linkproto::Status(result.status), result.detail};
}

QSocketNotifier* LinkServer::MakeNotifier(int fd, bool write) {
    auto* notifier = new QSocketNotifier(
        qintptr(fd), write ? QSocketNotifier::Write : QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this,
            [this, fd, write] { server_.OnReady(fd, !write, write); });
    return notifier;
}

void LinkServer::Watch(int fd, bool read, bool write) {
    // Notifiers are made on first need and then kept; later calls only toggle them, e.g. Watch(fd,
    // true, false) after Watch(fd, true, true) disables the writer without deleting it.
    Notifiers& n = notifiers_[fd];
    if (read && !n.reader) {
        n.reader = MakeNotifier(fd, false);
    }
    if (write && !n.writer) {
        n.writer = MakeNotifier(fd, true);
    }
    if (n.reader) {
        n.reader->setEnabled(read);
    }
    if (n.writer) {
        n.writer->setEnabled(write);
    }
}

void LinkServer::Unwatch(int fd) {
    const auto it = notifiers_.find(fd);
    if (it == notifiers_.end()) {
        return;
    }
    // Off before the descriptor closes; deleted once back in the event loop, since this may run
    // inside their own signal.
    for (QSocketNotifier* notifier : {it->second.reader, it->second.writer}) {
        if (notifier) {
            notifier->setEnabled(false);
            // Disconnecting stops an activation already pending from calling OnReady for a
            // descriptor the server has let go.
            notifier->disconnect(this);
            notifier->deleteLater();
        }
    }
    notifiers_.erase(it);
}

void LinkServer::Tell(linkserver::Notice notice, const QString& message) {
    // Every notice is logged; only refusals also become a signal.
    qWarning("chat link: %s", qPrintable(message));
    if (notice == linkserver::Notice::Refused) {
        emit refused(message);
    }
}

}  // namespace client

#include "moc_link_server.cpp"

// The chat client's end of the chat link: the link's shared server (common/linkserver) on the
// client's Qt event loop, each socket watched with QSocketNotifiers. It hands programs the
// transcript and sends their text through the LinkHost, and reports programs as signals. The
// wire format and the rules are in docs/link-protocol.md.
//
// Runs on the thread that owns it; the host is called on that thread only.
#pragma once

#include "chat/client/link_host.h"
#include "common/linkserver/server.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <unordered_map>

class QSocketNotifier;

namespace client {

class LinkServer : public QObject, private linkserver::Host {
    Q_OBJECT

public:
    static constexpr int kMaxConnections = linkserver::kMaxConnections;
    static constexpr int kMaxTitlesPerConnection = linkserver::kMaxTitlesPerConnection;
    static constexpr int kMaxTitleChars = linkserver::kMaxTitleChars;

    explicit LinkServer(LinkHost& host, QObject* parent = nullptr);
    ~LinkServer() override;

    // Listens at `path`. A socket file left by a client that is gone is replaced; a path where a
    // live client listens, or a file that is not a socket, is refused with *error set.
    bool Listen(const QString& path, QString* error) { return server_.Listen(path, error); }
    // Stops listening, removes the socket file and closes every program's connection.
    void Close() { server_.Close(); }
    // The path listened at; empty when not listening.
    QString path() const { return server_.path(); }

    // Connections of other users are refused. The allowed user is ours unless set otherwise.
    void SetAllowedUid(uid_t uid) { server_.SetAllowedUid(uid); }
    uid_t allowedUid() const { return server_.allowedUid(); }

    // The programs connected now, and the titles they registered (a title once per program).
    int connectionCount() const { return server_.connectionCount(); }
    QStringList registeredTitles() const { return server_.registeredTitles(); }

signals:
    void programRegistered(const QString& title);
    // Also for the titles of a program whose connection closed.
    void programUnregistered(const QString& title);
    void refused(const QString& why);

private:
    // linkserver::Host
    QList<QByteArray> TranscriptPieces() override { return host_.TranscriptPieces(); }
    QByteArray TranscriptSession() override { return host_.TranscriptSession(); }
    linkserver::SendOutcome Send(int mode, const QString& target, const QString& text) override;
    void Watch(int fd, bool read, bool write) override;
    void Unwatch(int fd) override;
    void Tell(linkserver::Notice notice, const QString& message) override;
    void Registered(const QString& title) override { emit programRegistered(title); }
    void Unregistered(const QString& title) override { emit programUnregistered(title); }

    struct Notifiers {
        // Children of this server: made on first need, deleted once back in the event loop.
        QSocketNotifier* reader = nullptr;
        QSocketNotifier* writer = nullptr;
    };
    QSocketNotifier* MakeNotifier(int fd, bool write);

    LinkHost& host_;
    std::unordered_map<int, Notifiers> notifiers_;
    linkserver::Server server_{*this};  // last: closed before the notifiers go
};

}  // namespace client

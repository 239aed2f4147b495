// The chat client's end of the chat link: a local socket that side programs of the same user
// connect to. It registers programs, hands them the transcript and sends their text through the
// LinkHost. The wire format is in linkproto/link_wire.h and docs/link-protocol.md.
//
// Runs on the thread that owns it; the host is called on that thread only.
#pragma once

#include "chat/client/link_host.h"
#include "common/linkproto/link_wire.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <memory>
#include <unordered_map>

class QLocalServer;

namespace client {

class LinkServer : public QObject {
    Q_OBJECT

public:
    // Bounds, so that a buggy side program cannot exhaust the user's memory: programs connected
    // at once (the next is answered "6 busy: ..." and closed), titles one connection may
    // register, and the length of a title. Requests are bounded by the frame limit.
    static constexpr int kMaxConnections = 64;
    static constexpr int kMaxTitlesPerConnection = 16;
    static constexpr int kMaxTitleChars = 256;

    explicit LinkServer(LinkHost& host, QObject* parent = nullptr);
    ~LinkServer() override;

    // Listens at `path`. A socket file left by a client that is gone is replaced; a path where a
    // live client listens, or a file that is not a socket, is refused with *error set.
    bool Listen(const QString& path, QString* error);
    // Stops listening, removes the socket file and closes every program's connection.
    void Close();
    // The path listened at; empty when not listening.
    QString path() const;

    // Connections of other users are refused. The allowed user is ours unless set otherwise.
    void SetAllowedUid(uid_t uid) { allowedUid_ = uid; }
    uid_t allowedUid() const { return allowedUid_; }

    // The programs connected now, and the titles they registered (a title once per program).
    int connectionCount() const { return int(connections_.size()); }
    QStringList registeredTitles() const;

signals:
    void programRegistered(const QString& title);
    // Also for the titles of a program whose connection closed.
    void programUnregistered(const QString& title);
    void refused(const QString& why);

private:
    struct Connection;

    void OnNewConnection(int fd);
    bool PeerAllowed(int fd);
    // Reads and answers requests while nothing is waiting to be written.
    void Serve(quint64 id);
    // Hands queued answer bytes to the socket as it drains.
    void Feed(Connection& connection);
    void Answer(Connection& connection, const QByteArray& frame);
    void AnswerIfOpen(quint64 id, const QByteArray& frame);
    void Handle(Connection& connection, const QByteArray& body);
    // GetNewText: what followed the program's text, or the whole text when it cannot be told.
    void AnswerNewText(Connection& connection, const linkproto::LinkRequest& request);
    void Drop(quint64 id, const QString& why);
    // Answers a connection over the limit with a status and closes it.
    void TurnAway(int fd);

    LinkHost& host_;
    uid_t allowedUid_;
    QLocalServer* server_ = nullptr;
    QString path_;
    std::unordered_map<quint64, std::unique_ptr<Connection>> connections_;
    quint64 nextId_ = 1;
    bool toldFull_ = false;  // the limit of connections was reported since the last drop below
};

}  // namespace client

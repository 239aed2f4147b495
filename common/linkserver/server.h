// The chat link's server side, for every program that serves the link: velmora-client and the
// WeeChat and HexChat plugins. It listens at the socket's path, checks each program's user, reads
// its requests, answers them in order and applies the limits of docs/link-protocol.md (programs
// at once, titles a program, a title's length, a request's size). The wire format is
// linkproto's.
//
// It has no event loop of its own: it tells its host which descriptors to watch and for what
// (Host::Watch), and the host calls OnReady when one is ready. Answers go out as the socket
// drains, straight from the transcript's pieces; while an answer is still going out nothing
// more is read from that program, so a slow reader holds up nobody but itself and the server
// holds at most one answer per program. Everything happens on the thread that drives it.
#pragma once

#include "common/linkproto/link_wire.h"
#include "common/linkserver/host.h"
#include "common/linkserver/listen_socket.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <unordered_map>

#include <sys/types.h>

namespace linkserver {

// Bounds, so that a buggy program cannot exhaust the user's memory: programs connected at once
// (the next is answered "6 busy: ..." and closed), titles one connection may register, and the
// length of a title. Requests are bounded by linkproto::kLinkMaxRequestBytes.
inline constexpr int kMaxConnections = 64;
inline constexpr int kMaxTitlesPerConnection = 16;
inline constexpr int kMaxTitleChars = 256;

class Server {
public:
    explicit Server(Host& host);
    // Closes what is still open; a host that is destroyed first calls Close() before.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens at `path` (see ListenSocket). False with *error set when refused.
    bool Listen(const QString& path, QString* error);
    // Closes every program's connection (their titles unregistered) and the listening socket,
    // and removes the socket file.
    void Close();
    bool listening() const { return listener_.isOpen(); }
    // The path listened at; empty when not listening.
    const QString& path() const { return listener_.path(); }

    // A watched descriptor is ready. `readable` also for a hang-up or an error.
    void OnReady(int fd, bool readable, bool writable);

    // Programs of this user are served, others closed at once. Ours unless set otherwise.
    void SetAllowedUid(uid_t uid) { allowedUid_ = uid; }
    uid_t allowedUid() const { return allowedUid_; }

    // The programs connected now, and the titles they registered (a title once per program).
    int connectionCount() const { return int(connections_.size()); }
    QStringList registeredTitles() const;

private:
    struct Connection;

    void Accept();
    bool PeerAllowed(int fd);
    // Answers a connection over the limit with a status and closes it.
    void TurnAway(int fd);
    // The connection of `fd` when it is still the one numbered `id`: the host, called while a
    // request is answered, may have closed it meanwhile.
    Connection* Find(int fd, quint64 id);
    // Reads and answers requests while nothing is waiting to be written.
    void Serve(int fd, quint64 id);
    void Handle(Connection& c, const QByteArray& body);
    void Register(Connection& c, const QString& title);
    void Communicate(Connection& c, const linkproto::LinkRequest& request);
    // GetAllText, and GetNewText: what followed the program's text, or the whole text when it
    // cannot be told.
    void AnswerText(Connection& c, const linkproto::LinkRequest& request, bool newText);
    void Answer(Connection& c, QByteArray frame);
    // Hands queued answer bytes to the socket as it drains; false when that closed it.
    bool Feed(Connection& c);
    void SetWatch(Connection& c, bool read, bool write);
    void Drop(int fd, const QString& why);

    Host& host_;
    uid_t allowedUid_;
    ListenSocket listener_;
    std::unordered_map<int, std::unique_ptr<Connection>> connections_;
    quint64 nextId_ = 1;
    bool toldFull_ = false;  // the limit of connections was told since the last close below it
};

}  // namespace linkserver

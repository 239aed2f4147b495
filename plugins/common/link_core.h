// The chat link served from inside another program's event loop (a chat client's plugin): the
// listening socket and the programs' connections on plain POSIX sockets, never blocking.
//
// The core owns no loop. It tells its host which descriptors to watch and for what (Watch,
// Unwatch); the host calls OnReady when one is ready. Answers go out as the socket drains, and
// a connection whose answer is still going out is not read, so a slow program holds up nothing
// but itself. Path rules, the peer check, framing, statuses and limits are those of
// docs/link-protocol.md, from linkproto/.
#pragma once

#include "common/linkproto/frame_decoder.h"
#include "common/linkproto/link_status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>

#include <sys/types.h>

namespace plugins {

struct SendOutcome {
    linkproto::Status status = linkproto::Status::Sent;
    QString detail;  // e.g. "busy: still connecting to the server"
};

class LinkCoreHost {
public:
    virtual ~LinkCoreHost() = default;

    // The whole transcript: UTF-8 lines joined with CR LF, none after the last.
    virtual QByteArray TranscriptText() = 0;
    // The name of the transcript TranscriptText gives, which only ever grows at its end while
    // the name stays; a host that clears or replaces it names the new one anew. Empty: the host
    // cannot name it, and every read of new text gives the whole text.
    virtual QByteArray TranscriptSession() { return {}; }
    // Sends `text` for the program: mode 0 to the channel, mode 2 privately to `target`. Mode,
    // line breaks and the target's shape are checked before.
    virtual SendOutcome Send(int mode, const QString& target, const QString& text) = 0;
    // Watch `fd` for reading and/or writing from now on (replacing what was watched), or stop.
    virtual void Watch(int fd, bool read, bool write) = 0;
    virtual void Unwatch(int fd) = 0;
    // Something the user should read in the client.
    virtual void Tell(const QString& message) = 0;
};

class LinkCore {
public:
    explicit LinkCore(LinkCoreHost& host);
    ~LinkCore();
    LinkCore(const LinkCore&) = delete;
    LinkCore& operator=(const LinkCore&) = delete;

    // Listens at `path`: a stale socket there is removed, a live one or a file that is not a
    // socket is left alone and refused with *error.
    bool Listen(const QString& path, QString* error);
    // Closes every connection and the listening socket, and removes the socket file.
    void Close();
    bool listening() const { return listenFd_ >= 0; }
    const QString& path() const { return path_; }
    QStringList RegisteredTitles() const;

    // A watched descriptor is ready.
    void OnReady(int fd, bool readable, bool writable);

    // Programs of this uid are served; others are closed at once.
    void SetAllowedUid(uid_t uid) { allowedUid_ = uid; }

private:
    struct Connection;

    void Accept();
    void Serve(Connection& c);
    void Handle(Connection& c, const QByteArray& body);
    void AnswerText(Connection& c, const QByteArray& session, qint64 held, bool newText);
    void Answer(Connection& c, QByteArray frame);
    bool Flush(Connection& c);
    void Rewatch(const Connection& c);
    void Drop(int fd, const QString& why);

    LinkCoreHost& host_;
    uid_t allowedUid_;
    int listenFd_ = -1;
    QString path_;
    ino_t socketInode_ = 0;  // the file we made, so we never remove another's
    std::map<int, std::unique_ptr<Connection>> connections_;
};

}  // namespace plugins

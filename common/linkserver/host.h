// What the chat link's server asks of the program it runs in (velmora-client, a WeeChat or
// HexChat plugin): the transcript, a way to send, and a way to watch sockets on that program's
// own event loop. The server calls the host on the thread that drives it, and only from inside
// its own calls (Listen, Close, OnReady).
#pragma once

#include "common/linkproto/link_status.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace linkserver {

// The outcome of a send, as the program gets it.
struct SendOutcome {
    linkproto::Status status = linkproto::Status::Sent;
    // A short explanation for the user, e.g. "still connecting to the server"; it may begin
    // with the status's name ("busy: still connecting to the server").
    QString detail;
};

// What the server tells its host.
enum class Notice {
    Refused,  // a program was turned away: of another user, or one too many
    Closed,   // a program's connection was closed after a fault (a broken frame, a failed read)
};

class Host {
public:
    virtual ~Host() = default;

    // The whole transcript, as pieces to send one after the other: its lines as UTF-8 joined
    // with CR LF, no line break after the last. A host that keeps its transcript in shared,
    // unchanging pieces hands them out here, so that answers still being written share them
    // rather than each holding a copy; they may be views of the host's own memory, so the
    // server holds them no longer than the host lives.
    virtual QList<QByteArray> TranscriptPieces() = 0;
    // A name for this transcript that changes whenever it stops being the one before with lines
    // added (a new run, a cleared transcript). Empty: the host cannot tell, and every request
    // for new text is answered with the whole text.
    virtual QByteArray TranscriptSession() { return {}; }

    // Sends `text` for a program: mode 0 says it to the locale (the channel), mode 2 sends it
    // privately to `target`. The mode and line breaks are checked before.
    virtual SendOutcome Send(int mode, const QString& target, const QString& text) = 0;

    // Watch `fd` from now on for reading and/or writing (replacing what was watched), and call
    // Server::OnReady when it is ready; or stop watching it. The server asks again only when
    // what it wants changes, and unwatches a descriptor before it closes it.
    virtual void Watch(int fd, bool read, bool write) = 0;
    virtual void Unwatch(int fd) = 0;

    // Something the user may want to know.
    virtual void Tell(Notice notice, const QString& message) = 0;

    // A program registered a title, or unregistered it (also when its connection closed).
    virtual void Registered(const QString& /*title*/) {}
    virtual void Unregistered(const QString& /*title*/) {}
};

}  // namespace linkserver

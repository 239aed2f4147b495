// What the link server asks of the chat client it serves: the transcript and a way to send.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace client {

struct SendResult {
    int status = 0;  // a number of linkproto/link_status.h
    QString detail;  // a short explanation for the user, e.g. "still connecting to the server"
};

class LinkHost {
public:
    virtual ~LinkHost() = default;

    // The whole transcript: its lines as UTF-8 joined with CR LF, no line break after the last.
    virtual QByteArray TranscriptText() const = 0;
    // The same, as pieces to send one after the other. A host that keeps its transcript in
    // shared, unchanging pieces hands them out here, so that answers still being written share
    // them rather than each holding a copy. The pieces may be views of the host's own memory:
    // hold them no longer than the host.
    virtual QList<QByteArray> TranscriptPieces() const { return {TranscriptText()}; }

    // A name for this transcript that changes whenever it stops being the one before with lines
    // added (a new client run, a cleared transcript). Empty: the host cannot tell, and every
    // request for new text is answered with the whole text.
    virtual QByteArray TranscriptSession() const { return {}; }

    // Sends `text` for a side program: mode 0 says it to the locale, mode 2 sends it as an ESP
    // to `target`. The host records it in the transcript as its own line when it is sent.
    virtual SendResult Send(int mode, const QString& target, const QString& text) = 0;
};

}  // namespace client

// The program's side of the link to the user's chat client.
//
// Six operations and three callbacks. Every operation except KillLink names the program by its
// application title. The callbacks run on the caller's thread from inside an operation:
// OnAllText while LinkGetAllText runs, OnLinkStatus while LinkCommunicate runs, so both have
// run by the time the operation returns. Operations return a status number (linkproto/
// link_status.h).
#pragma once

#include "common/linkproto/link_status.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace chatlink {

struct LinkCallbacks {
    // A status text that begins with a number, e.g. "0 sent" or "6 busy: connecting".
    std::function<void(const QString& status)> onLinkStatus;
    // Reported by some clients; the program does not use it.
    std::function<void(const QString& text, int number, const QString& detail)> onLinkMessage;
    // The whole chat text: lines joined with CR LF, no line break after the last line.
    std::function<void(const QString& text)> onAllText;
};

// What a read of new text brought: the text after the bytes the program held, or the whole text.
struct NewText {
    QByteArray session;  // the transcript's session as the client names it; empty: none
    qint64 from = 0;     // the byte offset of `text` in the transcript: 0 for the whole text
    qint64 bytes = 0;    // how many bytes `text` came as
    // The text decoded by the transcript's rule, as valid UTF-8: the bytes as they came for lines
    // that were UTF-8, and the UTF-8 of lines read as Windows-1252.
    QByteArray text;
    // Whether the bytes end inside a UTF-8 sequence or in a CR (which may be half of a CR LF).
    bool cutShort = false;
};

class ChatLink {
public:
    virtual ~ChatLink() = default;

    virtual int InitLink(const QString& title, LinkCallbacks callbacks) = 0;
    virtual int LinkRegister(const QString& title) = 0;
    virtual int LinkGetAllText(const QString& title) = 0;
    virtual int LinkCommunicate(const QString& title, int mode, const QString& target,
                                const QString& text) = 0;
    virtual int LinkUnregister(const QString& title) = 0;
    virtual int KillLink() = 0;

    // The text after the first `held` bytes of the transcript `session`, or the whole text when
    // the client cannot give that (another session, a restart, a transcript that shrank). A link
    // or client without the operation answers 1 (bad request); the caller then reads the whole
    // text with LinkGetAllText.
    virtual int LinkGetNewText(const QString& title, const QByteArray& session, qint64 held,
                               NewText* out) {
        (void)title, (void)session, (void)held, (void)out;
        return linkproto::kLinkBadRequest;
    }
};

}  // namespace chatlink

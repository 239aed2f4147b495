// The program's side of the link to the user's chat client.
//
// Six operations and three callbacks. Every operation except KillLink names the program by its
// application title. The callbacks run on the caller's thread from inside an operation:
// OnAllText while LinkGetAllText runs, OnLinkStatus while LinkCommunicate runs, so both have
// run by the time the operation returns. Operations return a status number (linkproto/
// link_status.h).
#pragma once

#include "linkproto/link_status.h"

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
};

}  // namespace chatlink

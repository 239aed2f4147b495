// The program's side of the link to the user's chat client.
//
// Six operations and three callbacks. Every operation except KillLink names the program by its
// application title. The callbacks run on the caller's thread from inside an operation:
// OnAllText while LinkGetAllText runs, OnLinkStatus while LinkCommunicate runs, so both have
// run by the time the operation returns.
#pragma once

#include <QString>

#include <functional>

namespace chatlink {

// LinkCommunicate modes.
inline constexpr int kModeSpeak = 0;  // say the text to the whole locale
inline constexpr int kModeEsp = 2;    // send the text privately to the target avatar

// Status numbers, the number that a status text begins with.
inline constexpr int kStatusSent = 0;
inline constexpr int kStatusBusy = 6;  // the client cannot send yet: send again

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

// The numbers of the chat link, shared by the program's side and the chat client's side: the
// modes of a Communicate request and the statuses of the answers.
//
// A status reaches the program as text that begins with the number, then a short explanation,
// e.g. "0 sent" or "6 busy: still connecting to the server". The link's operations return the
// number as an int (any number a client sends is carried); `Status` names the ones this link
// knows, and an int converts to it unchanged.
#pragma once

#include <QString>

namespace linkproto {

// LinkCommunicate modes.
inline constexpr int kModeSpeak = 0;  // say the text to the whole locale
inline constexpr int kModeEsp = 2;    // send the text privately to the target avatar

enum class Status : int {
    Sent = 0,          // the text went out
    BadRequest = 1,    // a mode other than 0 or 2, or a malformed request
    NoSuchAvatar = 2,  // the ESP's target is not a valid avatar name
    TooLong = 3,       // the text is longer than the client sends
    Offline = 5,       // the client is not in the locale and not trying
    Busy = 6,          // the client cannot send yet: send again
    NotConnected = 7,  // no chat client is running, or it went away
    NoAnswer = 8,      // the client did not answer in time, or answered malformed
};

// The statuses as the numbers the operations return.
inline constexpr int kLinkSent = int(Status::Sent);
inline constexpr int kLinkBadRequest = int(Status::BadRequest);
inline constexpr int kLinkNoSuchAvatar = int(Status::NoSuchAvatar);
inline constexpr int kLinkTooLong = int(Status::TooLong);
inline constexpr int kLinkOffline = int(Status::Offline);
inline constexpr int kLinkBusy = int(Status::Busy);
inline constexpr int kLinkNotConnected = int(Status::NotConnected);
inline constexpr int kLinkNoAnswer = int(Status::NoAnswer);
inline constexpr int kStatusBusy = kLinkBusy;  // the same number under an older name

// The short name of a status: "sent", "bad request", "busy", ...; "failed" for a number this
// link does not know.
QString LinkStatusName(Status status);
// The explanation a status carries on the wire: the name, then the detail when there is one,
// e.g. "busy: still connecting to the server". A detail that already begins with the name is
// used as it is.
QString LinkStatusExplanation(Status status, const QString& detail);
// The status text the program sees: "6 busy: still connecting to the server".
QString FormatLinkStatus(Status status, const QString& explanation);

}  // namespace linkproto

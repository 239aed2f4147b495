// The status numbers of the chat link, shared by the program's side and the chat client's side.
// A status reaches the program as text that begins with the number, then a short explanation,
// e.g. "0 sent" or "6 busy: still connecting to the server".
#pragma once

namespace chatlink {

inline constexpr int kLinkSent = 0;          // the text went out
inline constexpr int kLinkBadRequest = 1;    // a mode other than 0 or 2, or a malformed request
inline constexpr int kLinkNoSuchAvatar = 2;  // the ESP's target is not a valid avatar name
inline constexpr int kLinkTooLong = 3;       // the text is longer than the client sends
inline constexpr int kLinkOffline = 5;       // the client is not in the locale and not trying
inline constexpr int kLinkBusy = 6;          // the client cannot send yet: send again
inline constexpr int kLinkNotConnected = 7;  // no chat client is running, or it went away
inline constexpr int kLinkNoAnswer = 8;      // the client did not answer in time

}  // namespace chatlink

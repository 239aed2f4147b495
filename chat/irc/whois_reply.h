// The server's answer to WHOIS, one reply at a time, as lines for the user.
#pragma once

#include "chat/irc/irc_message.h"
#include "chat/irc/irc_numerics.h"

#include <QString>
#include <QTimeZone>

#include <optional>

namespace irc {

// The line for the user for one reply of a WHOIS answer, in the shape IRC users know:
// "[Ann] (ann@host): Ann Smith", "[Ann] idle 00:05:03, signed on …", "[Ann] End of WHOIS".
// nullopt for a reply that is no part of such an answer. Text from the server is cleaned (no
// control characters, formatting removed); times are shown in `zone`.
std::optional<QString> WhoisReplyText(Reply reply, const IrcMessage& m,
                                      const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace irc

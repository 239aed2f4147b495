// What a plugin checks before it hands the program's text to its chat client, the same for
// every client: a channel is chosen, an ESP goes to a valid nick, the text is not empty and not
// longer than velmora-client sends.
#pragma once

#include "common/linkserver/host.h"

#include <QString>

#include <optional>

namespace plugins {

using linkserver::SendOutcome;

// The longest text sent for the program, in UTF-8 bytes (as velmora-client).
inline constexpr int kMaxTextBytes = 4000;

// The refusal, or nothing when the text may go.
std::optional<SendOutcome> RefuseSend(const QString& channel, int mode, const QString& target,
                                      const QString& text);

// The answer when the client is not in the channel, and what the user is told.
SendOutcome NotInChannel(const QString& channel);

}  // namespace plugins

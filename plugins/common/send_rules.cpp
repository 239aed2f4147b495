/*
 * Checks a send request in a fixed order, channel, ESP target, length and then emptiness, and
 * returns the first refusal that applies, or nothing when the text may go. NotInChannel builds the
 * separate refusal a plugin gives once it finds its client absent from the channel.
 */
#include "plugins/common/send_rules.h"

#include "chat/irc/irc_text.h"

namespace plugins {

using linkproto::Status;

std::optional<SendOutcome> RefuseSend(const QString& channel, int mode, const QString& target,
                                      const QString& text) {
    if (channel.isEmpty()) {
        return SendOutcome{Status::Offline,
                           QStringLiteral("offline: no channel is chosen: type /velmora channel "
                                          "#name in the chat client")};
    }
    // Only an ESP needs a target. It is trimmed before the nick check, as the plugins trim it
    // before sending, so stray spaces around a valid nick pass.
    if (mode == linkproto::kModeEsp && !irc::IsValidNick(target.trimmed())) {
        return SendOutcome{
            Status::NoSuchAvatar,
            QStringLiteral("no such avatar: \"%1\" is not an avatar's name").arg(target)};
    }
    // The limit counts UTF-8 bytes, not characters: 2500 two-byte characters are 5000 bytes and
    // are refused.
    if (text.toUtf8().size() > kMaxTextBytes) {
        return SendOutcome{Status::TooLong,
                           QStringLiteral("text too long: at most %1 bytes").arg(kMaxTextBytes)};
    }
    if (text.trimmed().isEmpty()) {
        return SendOutcome{Status::BadRequest, QStringLiteral("bad request: the text is empty")};
    }
    return std::nullopt;
}

SendOutcome NotInChannel(const QString& channel) {
    return {Status::Offline,
            QStringLiteral("offline: the chat client is not in %1: join it with /join %1")
                .arg(channel)};
}

}  // namespace plugins

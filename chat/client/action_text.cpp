/*
 * Builds the transcript's form of an action from the user's text.
 */
#include "chat/client/action_text.h"

#include "chat/irc/irc_text.h"

namespace client {

QString ActionRecord(const QString& text) {
    return QStringLiteral("*%1*").arg(irc::BlankControls(text).trimmed());
}

}  // namespace client

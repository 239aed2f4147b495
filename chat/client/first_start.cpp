/*
 * Fills in the server for a start that gave none, through a modal connect dialog. Its choice
 * overwrites the options and, when the user asks, the saved profile.
 */
#include "chat/client/first_start.h"

#include "chat/client/connect_dialog.h"

namespace client {

std::optional<ClientOptions> CompleteClientOptions(ClientOptions options,
                                                   const QString& profilePath, QString* warning,
                                                   QWidget* parent) {
    // A local run, or a server already given, never shows the dialog.
    if (options.local || options.serverGiven) {
        return options;
    }
    ConnectDialog dialog(options.nick, options.channel, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const ConnectDialog::Choice& choice = dialog.choice();
    options.server = choice.server;
    options.serverGiven = true;
    options.nick = choice.nick;
    options.channel = choice.channel;
    // The connection record keeps the server as URL text; it is what SaveProfile writes.
    options.connection.server = irc::ServerUrlText(choice.server);
    options.connection.nick = choice.nick;
    options.connection.channel = choice.channel;
    if (choice.remember) {
        irc::SaveProfile(profilePath, options.connection, warning);  // a failure only warns
    }
    return options;
}

}  // namespace client

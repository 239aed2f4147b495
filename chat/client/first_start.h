// A start without a server, neither on the command line nor in the profile: the connect dialog
// asks for one (and saves it as the profile when the user wants).
#pragma once

#include "chat/client/client_options.h"

#include <optional>

class QWidget;

namespace client {

// `options` unchanged when they name a server or ask for the local locale. Otherwise the
// dialog's choice over them, saved to `profilePath` when the user ticks "Remember"; nullopt when
// the user cancels. A profile that cannot be written is told in `warning`, and the start goes on.
std::optional<ClientOptions> CompleteClientOptions(ClientOptions options,
                                                   const QString& profilePath, QString* warning,
                                                   QWidget* parent = nullptr);

}  // namespace client

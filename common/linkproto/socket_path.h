// Where the chat client listens for the chat link and the program looks for it.
#pragma once

#include <QString>

#include <optional>

#include <sys/un.h>

namespace linkproto {

// $VELMORA_LINK_SOCKET if set, else $XDG_RUNTIME_DIR/velmora-link, else
// <temp>/velmora-<uid>/link in a folder of the user's own (created with mode 0700).
// Empty, with *error set, when that folder exists but belongs to someone else, is not a plain
// folder, or is open to others.
QString DefaultLinkSocketPath(QString* error);
QString DefaultLinkSocketPath();

// The Unix-domain address of the socket at `path`; nothing when the path is empty or too long
// for one.
std::optional<sockaddr_un> LinkSocketAddress(const QString& path);

}  // namespace linkproto

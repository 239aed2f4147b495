// Who is at the other end of a local socket: the system's word (SO_PEERCRED), never the peer's.
#pragma once

#include <QString>

#include <sys/types.h>

namespace linkserver {

// Whether the program connected on `fd` (a local stream socket) runs as the user `uid`. False
// when it runs as another user or its user cannot be told, with why in `why` (naming the other
// user and the program's process).
bool PeerIsUser(int fd, uid_t uid, QString* why = nullptr);

}  // namespace linkserver

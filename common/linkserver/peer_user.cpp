/*
 * Asks the system, through SO_PEERCRED, which user runs the program on a connected local socket,
 * and accepts it only when that user is `uid`.
 */
#include "common/linkserver/peer_user.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>

namespace linkserver {

bool PeerIsUser(int fd, uid_t uid, QString* why) {
    ucred peer{};
    socklen_t length = sizeof peer;
    // When the system cannot tell, the program is refused rather than let through.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        if (why) {
            *why = QStringLiteral("a program whose user cannot be told: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
        return false;
    }
    // Only the user id decides; the process id serves just the message.
    if (peer.uid == uid) {
        return true;
    }
    if (why) {
        *why = QStringLiteral("a program of another user (uid %1, pid %2)")
                   .arg(peer.uid)
                   .arg(peer.pid);
    }
    return false;
}

}  // namespace linkserver

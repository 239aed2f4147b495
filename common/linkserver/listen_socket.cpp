#include "common/linkserver/listen_socket.h"

#include "common/linkproto/socket_path.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace linkserver {

namespace {

// Connections the system holds for the server before it accepts them.
constexpr int kBacklog = 64;

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether a client accepts connections at `address` now.
bool SomeoneListens(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // EAGAIN: the listener's backlog is full, so it is alive.
    const bool alive = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return alive;
}

bool BindAt(int fd, const sockaddr_un& address) {
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Binds and listens at `native` so that nobody else can connect even for a moment: the socket is
// made in a folder of mode 0700 beside the path, set to mode 0700 itself, then linked into place
// (never over a file that appeared meanwhile). Where that folder's socket would not fit a socket
// address, it is made in place and its mode set right after. 0, or the errno of the failure;
// EEXIST when another took the path meanwhile.
int BindOwnerOnly(int fd, const QByteArray& native) {
    QByteArray folder = native + ".XXXXXX";
    if (size_t(folder.size()) + 2 >= sizeof(sockaddr_un::sun_path)) {
        const sockaddr_un address = linkproto::LinkSocketAddress(QFile::decodeName(native)).value();
        if (!BindAt(fd, address)) {
            return errno == EADDRINUSE ? EEXIST : errno;
        }
        if (::chmod(native.constData(), 0700) != 0 || ::listen(fd, kBacklog) != 0) {
            const int error = errno;
            ::unlink(native.constData());
            return error;
        }
        return 0;
    }
    if (!::mkdtemp(folder.data())) {
        return errno;
    }
    const QByteArray aside = folder + "/s";
    const sockaddr_un address = linkproto::LinkSocketAddress(QFile::decodeName(aside)).value();
    int error = 0;
    if (!BindAt(fd, address) || ::chmod(aside.constData(), 0700) != 0 ||
        ::listen(fd, kBacklog) != 0 || ::link(aside.constData(), native.constData()) != 0) {
        error = errno;
    }
    ::unlink(aside.constData());
    ::rmdir(folder.constData());
    return error;
}

}  // namespace

bool ListenSocket::Open(const QString& path, QString* error) {
    Close();
    auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    const std::optional<sockaddr_un> address = linkproto::LinkSocketAddress(path);
    if (!address) {
        return fail(path.isEmpty() ? QStringLiteral("no socket path for the chat link")
                                   : QStringLiteral("the socket path %1 is too long").arg(path));
    }
    const QString alreadyServed =
        QStringLiteral("another chat client is already serving the link at %1").arg(path);
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            return fail(QStringLiteral("%1 exists and is not a socket").arg(path));
        }
        if (SomeoneListens(*address)) {
            return fail(alreadyServed);
        }
        // Left behind by a client that is gone.
        if (::unlink(native.constData()) != 0 && errno != ENOENT) {
            return fail(QStringLiteral("cannot remove the old socket %1: %2")
                            .arg(path, SystemError(errno)));
        }
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return fail(QStringLiteral("cannot make a socket: %1").arg(SystemError(errno)));
    }
    const int bound = BindOwnerOnly(fd, native);
    if (bound != 0 || ::lstat(native.constData(), &info) != 0) {
        const int why = bound != 0 ? bound : errno;
        ::close(fd);
        return fail(why == EEXIST
                        ? alreadyServed
                        : QStringLiteral("cannot listen at %1: %2").arg(path, SystemError(why)));
    }
    fd_ = fd;
    path_ = path;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return true;
}

void ListenSocket::Close() {
    if (fd_ < 0) {
        return;
    }
    ::close(fd_);
    fd_ = -1;
    // Only the socket made here: another client may have taken the path since.
    const QByteArray native = QFile::encodeName(path_);
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
        info.st_dev == device_ && info.st_ino == inode_) {
        ::unlink(native.constData());
    }
    path_.clear();
}

}  // namespace linkserver

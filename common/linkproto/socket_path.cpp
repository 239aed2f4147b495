/*
 * Chooses the path of the link's Unix-domain socket and turns a path into a socket address. A path
 * from the environment is taken as it is. Otherwise a per-user folder under the temp directory is
 * created, and it is used only after it is checked to be a real folder that this uid owns and no
 * one else can open. On any failure the path is empty and the reason goes to *error when the
 * caller asked for it.
 */
#include "common/linkproto/socket_path.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linkproto {

QString DefaultLinkSocketPath(QString* error) {
    const QByteArray chosen = qgetenv("VELMORA_LINK_SOCKET");
    if (!chosen.isEmpty()) {
        return QFile::decodeName(chosen);
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        return QFile::decodeName(runtime) + QStringLiteral("/velmora-link");
    }
    const uid_t uid = getuid();
    const QString folder = QDir::tempPath() + QStringLiteral("/velmora-%1").arg(uid);
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is accepted because a folder left by an earlier run is reused; the checks that follow
    // then apply to it.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error) {
            *error = QStringLiteral("cannot make the folder %1: %2")
                         .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        }
        return QString();
    }
    // The folder may be older than this call: it must still be ours alone.
    struct stat info {};
    // lstat rather than stat, so that a symbolic link at the folder's place fails the folder test
    // instead of being followed.
    if (lstat(native.constData(), &info) != 0) {
        if (error) {
            *error = QStringLiteral("cannot examine the folder %1: %2")
                         .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        }
        return QString();
    }
    QString fault;
    if (!S_ISDIR(info.st_mode)) {
        fault = QStringLiteral("%1 is not a folder").arg(folder);
    } else if (info.st_uid != uid) {
        fault = QStringLiteral("the folder %1 belongs to uid %2").arg(folder).arg(info.st_uid);
    } else if ((info.st_mode & 077) != 0) {
        fault = QStringLiteral("the folder %1 is open to other users (mode %2)")
                    .arg(folder)
                    .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'));
    }
    if (!fault.isEmpty()) {
        if (error) {
            *error = fault;
        }
        return QString();
    }
    return folder + QStringLiteral("/link");
}

QString DefaultLinkSocketPath() {
    return DefaultLinkSocketPath(nullptr);
}

std::optional<sockaddr_un> LinkSocketAddress(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the path must be shorter than sun_path, so the byte after it stays
    // NUL as its terminator.
    if (native.isEmpty() || size_t(native.size()) >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return address;
}

}  // namespace linkproto

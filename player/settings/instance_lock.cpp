/*
 * Keeps an exclusive flock on a lock file for as long as the InstanceLock lives: the descriptor in
 * fd_ is the lock, and the destructor's close releases it. Take opens without following a link,
 * creating the file if needed.
 */
#include "player/settings/instance_lock.h"

#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace settings {

QString InstanceLockPath() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/rodir-edozaz.lock");
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        close(fd_);  // closing the descriptor frees the lock
    }
}

InstanceLock::Outcome InstanceLock::Take(const QString& path) {
    // A second Take on a held lock opens nothing.
    if (fd_ >= 0) {
        return Outcome::Held;
    }
    const QByteArray native = QFile::encodeName(path);
    const int fd = open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Outcome::Unusable;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return Outcome::HeldElsewhere;
    }
    fd_ = fd;
    return Outcome::Held;
}

}  // namespace settings

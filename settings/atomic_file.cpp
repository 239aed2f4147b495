/*
 * Replaces a file's contents by writing them to a hidden temporary file beside it and renaming
 * that over the target, so a reader sees either the old file or the new one, whole. Each failing
 * step removes the temporary file, keeps the errno of the call that failed and reports it through
 * Fail; the function returns false then, and true only after the rename.
 */
#include "settings/atomic_file.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace files {

namespace {

// Appends the text for the current errno to the message; with a null error pointer it only returns
// false.
bool Fail(QString* error, const QString& what) {
    if (error) {
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    return false;
}

}  // namespace

bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes, int mode, QString* error,
                           Durability durability) {
    const QFileInfo info(path);
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    // Example: /d/a.conf gives the template /d/.a.conf.XXXXXX; staying in the same directory keeps
    // the rename on one filesystem.
    QByteArray tmpl = dir + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
    // mkstemp creates the file with O_EXCL and mode 0600, so nothing else can slip in.
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        return Fail(error, QStringLiteral("cannot create a file in %1").arg(info.absolutePath()));
    }
    auto abandon = [&](const QString& what) {
        const int saved = errno;
        close(fd);
        unlink(tmpl.constData());
        // close and unlink may change errno, so it is saved and restored for Fail.
        errno = saved;
        return Fail(error, what);
    };
    if (fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        return abandon(QStringLiteral("cannot set the mode of %1").arg(path));
    }
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            // A write interrupted by a signal is retried; a short write advances p and loops for
            // the rest.
            if (errno == EINTR) {
                continue;
            }
            return abandon(QStringLiteral("cannot write %1").arg(path));
        }
        p += n;
        left -= n;
    }
    // Without FlushToDisk the data may still sit in the page cache when the rename makes it
    // visible.
    if (durability == Durability::FlushToDisk && fsync(fd) != 0) {
        return abandon(QStringLiteral("cannot flush %1").arg(path));
    }
    if (close(fd) != 0) {
        const int saved = errno;
        unlink(tmpl.constData());
        errno = saved;
        return Fail(error, QStringLiteral("cannot close %1").arg(path));
    }
    // rename() replaces a symbolic link at the target itself, never the file it points to.
    if (std::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) !=
        0) {
        const int saved = errno;
        unlink(tmpl.constData());
        errno = saved;
        return Fail(error, QStringLiteral("cannot replace %1").arg(path));
    }
    return true;
}

}  // namespace files

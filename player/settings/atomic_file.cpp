/*
 * Replaces a file by writing the new bytes to an exclusively created temporary in the same folder
 * and renaming it over the target, so readers see the old content or the new. Before each replace,
 * RemoveStaleTemporaries scans that folder for left-over temporaries of the same name and unlinks
 * the ones that are regular files of the effective user, last modified before the start time
 * captured when the library loaded. Each failure closes and unlinks the temporary, keeps errno so
 * Fail can turn it into the caller's message, and returns false.
 */
#include "player/settings/atomic_file.h"

#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace settings {

namespace {

// Appends strerror(errno) to the message, so errno must still hold the failing call's code; it
// returns false so failure paths can return its result directly.
bool Fail(QString* error, const QString& what) {
    if (error) {
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    return false;
}

// When this program started, as near as it can tell: taken as the library loads, before main.
const std::chrono::system_clock::time_point kProcessStart = std::chrono::system_clock::now();

// ".NAME." followed by the six letters and digits mkstemp puts for XXXXXX.
bool IsTemporaryOf(const char* entry, const QByteArray& name) {
    // For name "a.ini" the prefix is ".a.ini." (7 bytes), so a match must be exactly 13 bytes; the
    // length test guarantees the loop checks exactly six characters.
    const QByteArray prefix = "." + name + ".";
    const std::size_t length = std::strlen(entry);
    if (length != static_cast<std::size_t>(prefix.size()) + 6 ||
        std::strncmp(entry, prefix.constData(), prefix.size()) != 0) {
        return false;
    }
    for (const char* c = entry + prefix.size(); *c; ++c) {
        const bool alnum =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!alnum) {
            return false;
        }
    }
    return true;
}

}  // namespace

int RemoveStaleTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    // A missing or unreadable folder removes nothing and returns 0; the caller goes on with the
    // replace anyway.
    DIR* dir = opendir(QFile::encodeName(info.absolutePath()).constData());
    if (!dir) {
        return 0;
    }
    // st_mtime has whole seconds, so a temporary written in the same second the process started
    // counts as not older and is kept.
    const auto started = std::chrono::system_clock::to_time_t(kProcessStart);
    int removed = 0;
    while (const dirent* e = readdir(dir)) {
        if (!IsTemporaryOf(e->d_name, name)) {
            continue;
        }
        struct stat st {};
        // Stats relative to the open folder with AT_SYMLINK_NOFOLLOW, so a link is judged as
        // itself, not by the file it points to.
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || st.st_mtime >= started) {
            continue;
        }
        if (unlinkat(dirfd(dir), e->d_name, 0) == 0) {
            ++removed;
        }
    }
    closedir(dir);
    return removed;
}

bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes, int mode, QString* error,
                           Durability durability) {
    // The count is ignored: the cleanup never stops the replace.
    RemoveStaleTemporaries(path);
    const QFileInfo info(path);
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    // The temporary sits in the target's own folder so that rename stays within one file system,
    // and its name is the pattern IsTemporaryOf looks for.
    QByteArray tmpl = dir + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
    // mkstemp creates the file with O_EXCL and mode 0600, so nothing else can slip in.
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        return Fail(error, QStringLiteral("cannot create a file in %1").arg(info.absolutePath()));
    }
    // close and unlink may overwrite errno, so it is saved first and the message reports the
    // original failure.
    auto abandon = [&](const QString& what) {
        const int saved = errno;
        close(fd);
        unlink(tmpl.constData());
        errno = saved;
        return Fail(error, what);
    };
    // The mode is set on the descriptor because mkstemp made the file 0600; the target carries
    // this mode after the rename.
    if (fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        return abandon(QStringLiteral("cannot set the mode of %1").arg(path));
    }
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    // write may take fewer bytes than asked, so p and left move by n until nothing is left; EINTR
    // retries. Empty bytes give an empty file.
    while (left > 0) {
        const ssize_t n = write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return abandon(QStringLiteral("cannot write %1").arg(path));
        }
        p += n;
        left -= n;
    }
    if (durability == Durability::FlushToDisk && fsync(fd) != 0) {
        return abandon(QStringLiteral("cannot flush %1").arg(path));
    }
    // Not through abandon, which would close the descriptor a second time; a failed close can
    // report a delayed write error, so the new file is dropped.
    if (close(fd) != 0) {
        const int saved = errno;
        unlink(tmpl.constData());
        errno = saved;
        return Fail(error, QStringLiteral("cannot close %1").arg(path));
    }
    // rename() replaces a symbolic link at the target itself, never the file it points to.
    if (std::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) !=
        0) {
        // A failed rename leaves the target untouched; only the temporary is removed.
        const int saved = errno;
        unlink(tmpl.constData());
        errno = saved;
        return Fail(error, QStringLiteral("cannot replace %1").arg(path));
    }
    return true;
}

}  // namespace settings

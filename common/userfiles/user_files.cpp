#include "common/userfiles/user_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace userfiles {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

bool Fail(QString* error, const QString& what) {
    if (error) {
        *error = what;
    }
    return false;
}

QString SystemError(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

// Writes all of `bytes` to `fd`; false with errno set when a write fails.
bool WriteAll(int fd, const char* bytes, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += n;
        size -= n;
    }
    return true;
}

}  // namespace

bool MakeUserFolder(const QString& folder, QString* error) {
    // The folders to make, the innermost first.
    QStringList missing;
    for (QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()); !QFileInfo::exists(at);
         at = QFileInfo(at).path()) {
        missing << at;
        if (at == QLatin1String("/")) {
            break;
        }
    }
    for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
        const QByteArray native = QFile::encodeName(*it);
        if (::mkdir(native.constData(), kFolderMode) != 0) {
            if (errno == EEXIST) {
                continue;  // made by someone else meanwhile: theirs to keep as it is
            }
            return Fail(
                error,
                QStringLiteral("cannot make the folder %1: %2").arg(*it, SystemError(errno)));
        }
        // mkdir's mode passes through the umask, which may take more than the others' bits.
        ::chmod(native.constData(), kFolderMode);
    }
    if (!QFileInfo(folder).isDir()) {
        return Fail(error, QStringLiteral("%1 is not a folder").arg(folder));
    }
    return true;
}

bool WriteUserFile(const QString& path, const QByteArray& bytes, QString* error) {
    if (!MakeUserFolder(QFileInfo(path).absolutePath(), error)) {
        return false;
    }
    QSaveFile file(path);
    // Unbuffered, so that every write reaches the system at once and a failure is seen here,
    // never only when the file is committed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    auto abandon = [&](const QString& what) {
        file.cancelWriting();
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(path, what));
    };
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return abandon(file.errorString());
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        return abandon(file.errorString());
    }
    // The new content is on the disk before it takes the old one's place.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        return abandon(SystemError(errno));
    }
    if (!file.commit()) {
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    return true;
}

bool AppendUserLine(const QString& path, const QByteArray& line, QString* error) {
    const QFileInfo info(path);
    if (!MakeUserFolder(info.absolutePath(), error)) {
        return false;
    }
    if (info.exists() && !info.isFile()) {
        return Fail(error, QStringLiteral("%1 is not a file").arg(path));
    }
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return Fail(error, QStringLiteral("cannot open %1: %2").arg(path, SystemError(errno)));
    }
    auto fail = [&](const QString& what) {
        const int saved = errno;
        ::close(fd);
        return Fail(error,
                    QStringLiteral("cannot write %1: %2: %3").arg(path, what, SystemError(saved)));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(QStringLiteral("cannot tell its size"));
    }
    // A file made before, by hand or by an older program, is kept to the user as well.
    if ((st.st_mode & 0777) != kFileMode) {
        ::fchmod(fd, kFileMode);
    }
    QByteArray bytes;
    bytes.reserve(line.size() + 2);
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) {
        return fail(QStringLiteral("cannot read its end"));
    }
    if (last != '\n') {
        bytes += '\n';
    }
    bytes += line;
    bytes += '\n';
    if (!WriteAll(fd, bytes.constData(), bytes.size()) || ::fdatasync(fd) != 0) {
        // Whatever part of the line went in is taken out again: the file ends where it did.
        const int saved = errno;
        if (::ftruncate(fd, st.st_size) != 0) {
            errno = saved;
            return fail(QStringLiteral("a part of a line is left at its end"));
        }
        errno = saved;
        return fail(QStringLiteral("the line was not added"));
    }
    if (::close(fd) != 0) {
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(path, SystemError(errno)));
    }
    return true;
}

QByteArray IniText(const QList<std::pair<QString, bool>>& values) {
    // Groups in the order they first come, each with its keys in order.
    QList<std::pair<QString, QList<std::pair<QString, bool>>>> groups;
    for (const auto& [key, value] : values) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        const QString group = slash < 0 ? QStringLiteral("General") : key.left(slash);
        const QString name = slash < 0 ? key : key.mid(slash + 1);
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.first == group; });
        if (it == groups.end()) {
            groups.append({group, {}});
            it = groups.end() - 1;
        }
        it->second.append({name, value});
    }
    QByteArray text;
    for (const auto& [group, entries] : groups) {
        if (!text.isEmpty()) {
            text += '\n';
        }
        text += '[' + group.toUtf8() + "]\n";
        for (const auto& [name, value] : entries) {
            text += name.toUtf8() + '=' + (value ? "true" : "false") + '\n';
        }
    }
    return text;
}

}  // namespace userfiles

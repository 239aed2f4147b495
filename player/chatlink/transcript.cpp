#include "player/chatlink/transcript.h"

#include "player/chatlink/transcript_follower.h"
#include "player/settings/atomic_file.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chatlink {

// A line as the spool file gives it back: UTF-8 holds no lone surrogate, so each one is "?".
QString SpoolLine(QStringView line) {
    if (line.isValidUtf16()) {
        return line.toString();
    }
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c.isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
            out += c;
            out += line[++i];
        } else if (c.isSurrogate()) {
            out += QLatin1Char('?');
        } else {
            out += c;
        }
    }
    return out;
}

QStringList SplitChatLines(QStringView text) {
    QStringList lines;
    lines.reserve(text.count(u'\r') + 1);
    qsizetype begin = 0;
    for (;;) {
        const qsizetype cr = text.indexOf(u'\r', begin);
        if (cr < 0) {
            lines.append(SpoolLine(text.mid(begin)));
            return lines;
        }
        lines.append(SpoolLine(text.mid(begin, cr - begin)));
        begin = cr + 1;
        if (begin < text.size() && text[begin] == u'\n') {
            ++begin;
        }
    }
}

std::optional<BannerLine> FindLastBannerLine(QStringView text, QStringView marker) {
    if (marker.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype at = text.lastIndexOf(marker);
    if (at < 0) {
        return std::nullopt;
    }
    BannerLine line;
    // The marker holds no CR, so the whole match lies inside one line.
    line.begin = at > 0 ? text.lastIndexOf(u'\r', at - 1) + 1 : 0;
    const qsizetype cr = text.indexOf(u'\r', at + marker.size());
    if (cr < 0) {
        line.end = text.size();
        line.nextLine = -1;
    } else {
        line.end = cr;
        line.nextLine = cr + 1;
        if (line.nextLine < text.size() && text[line.nextLine] == u'\n') {
            ++line.nextLine;
        }
    }
    return line;
}

QStringList LinesAfterLastBanner(QStringView text, QStringView marker) {
    const std::optional<BannerLine> banner = FindLastBannerLine(text, marker);
    if (!banner) {
        return SplitChatLines(text);
    }
    if (banner->nextLine < 0) {
        return {};
    }
    return SplitChatLines(text.mid(banner->nextLine));
}

bool WriteSpoolFile(const QString& path, const QString& text, QString* error) {
    QByteArray bytes = text.toUtf8();
    bytes.append("\r\n", 2);
    // A copy for the user's eyes only: replaced in one step, but not worth a flush to disk on
    // every click.
    return settings::ReplaceFileAtomically(path, bytes, 0600, error,
                                           settings::Durability::ProgramCrashSafe);
}

namespace {

// Writes all of `bytes` to `fd`, again after an interrupted call; false at the first failure.
// What was written, failed or not, is added to `*written` when given.
bool WriteWhole(int fd, QByteArrayView bytes, qsizetype* written) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
        if (written) {
            *written += n;
        }
    }
    return true;
}

// Writes the text of `kept` (UTF-8) and a CR LF to a new file beside `path`, piece by piece from
// where the text is, so that a big text is never held twice, then renames it over `path` (a
// symbolic link there is replaced, never followed). On failure nothing at `path` changes.
bool ReplaceFromText(const QString& path, const KeptTranscript& kept, QString* error) {
    QByteArray name = QFile::encodeName(path) + ".XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);  // mode 0600, made anew
    auto fail = [&](const char* what) {
        if (error) {
            *error = QStringLiteral("cannot %1 %2: %3")
                         .arg(QLatin1String(what), path, QString::fromLocal8Bit(strerror(errno)));
        }
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.constData());
        }
        return false;
    };
    if (fd < 0) {
        return fail("create a file beside");
    }
    bool ok = true;
    auto write = [&](QByteArrayView bytes) { ok = ok && WriteWhole(fd, bytes, nullptr); };
    kept.ForEach(0, kept.size, write);
    write("\r\n");
    if (!ok) {
        return fail("write");
    }
    if (::close(fd) != 0) {
        ::unlink(name.constData());
        return fail("write");
    }
    if (::rename(name.constData(), QFile::encodeName(path).constData()) != 0) {
        const int saved = errno;
        ::unlink(name.constData());
        errno = saved;
        if (error) {
            *error = QStringLiteral("cannot replace %1: %2")
                         .arg(path, QString::fromLocal8Bit(strerror(errno)));
        }
        return false;
    }
    return true;
}

}  // namespace

void SpoolFile::SetPath(const QString& path) {
    if (path != path_) {
        path_ = path;
        generation_ = 0;
    }
}

bool SpoolFile::Update(const TranscriptFollower& transcript, QString* error) {
    if (path_.isEmpty()) {
        return true;
    }
    const KeptTranscript& kept = transcript.kept();
    if (generation_ == transcript.generation() && written_ <= kept.size) {
        if (written_ == kept.size) {
            return true;
        }
        // The new lines begin with their CR LF; the file already ends with one.
        if (kept.size - written_ >= 2 && kept.Bytes(written_, written_ + 2) == "\r\n" &&
            Append(kept, written_ + 2)) {
            written_ = kept.size;
            return true;
        }
    }
    generation_ = 0;
    if (!ReplaceFromText(path_, kept, error)) {
        return false;
    }
    bytes_ = kept.size + 2;
    written_ = kept.size;
    generation_ = transcript.generation();
    return true;
}

bool SpoolFile::Append(const KeptTranscript& kept, qsizetype from) {
    const int fd = ::open(QFile::encodeName(path_).constData(),
                          O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    // Only the file this program wrote: its own, a regular file, the size it left it at.
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              st.st_size == bytes_;
    // Written from where the text is kept, piece by piece, so that it is never copied.
    auto write = [&](QByteArrayView bytes) { ok = ok && WriteWhole(fd, bytes, &bytes_); };
    kept.ForEach(from, kept.size, write);
    write("\r\n");
    ok = (::close(fd) == 0) && ok;
    return ok;
}

}  // namespace chatlink

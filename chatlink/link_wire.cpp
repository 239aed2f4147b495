#include "chatlink/link_wire.h"

#include "chatlink/link_status.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chatlink {

namespace {

void AppendText(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    AppendBigEndian32(out, quint32(utf8.size()));
    out.append(utf8);
}

// Reads a text field at *pos; false when it runs past the end of the body.
bool ReadText(QByteArrayView body, qsizetype* pos, QString* text) {
    if (body.size() - *pos < 4) {
        return false;
    }
    const quint32 length = ReadBigEndian32(body.data() + *pos);
    *pos += 4;
    if (quint64(length) > quint64(body.size() - *pos)) {
        return false;
    }
    *text = QString::fromUtf8(body.data() + *pos, qsizetype(length));
    *pos += qsizetype(length);
    return true;
}

void FinishFrame(QByteArray& frame) {
    const quint32 length = quint32(frame.size() - kLinkFrameHeaderBytes);
    for (int i = 0; i < 4; ++i) {
        frame[i] = char((length >> (24 - 8 * i)) & 0xff);
    }
}

}  // namespace

void AppendBigEndian32(QByteArray& out, quint32 value) {
    const char bytes[4] = {char(value >> 24), char((value >> 16) & 0xff), char((value >> 8) & 0xff),
                           char(value & 0xff)};
    out.append(bytes, 4);
}

quint32 ReadBigEndian32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

QByteArray EncodeLinkRequest(const LinkRequest& request) {
    QByteArray frame(kLinkFrameHeaderBytes, '\0');
    frame.append(char(request.op));
    AppendText(frame, request.title);
    if (request.op == LinkOp::Communicate) {
        AppendBigEndian32(frame, quint32(request.mode));
        AppendText(frame, request.target);
        AppendText(frame, request.text);
    }
    FinishFrame(frame);
    return frame;
}

LinkDecode DecodeLinkRequest(QByteArrayView body, LinkRequest* request, quint8* op) {
    if (body.isEmpty()) {
        return LinkDecode::Malformed;
    }
    *op = quint8(body[0]);
    if (*op < quint8(LinkOp::Register) || *op > quint8(LinkOp::Communicate)) {
        return LinkDecode::UnknownOp;
    }
    *request = LinkRequest{};
    request->op = LinkOp(*op);
    qsizetype pos = 1;
    if (!ReadText(body, &pos, &request->title)) {
        return LinkDecode::Malformed;
    }
    if (request->op == LinkOp::Communicate) {
        if (body.size() - pos < 4) {
            return LinkDecode::Malformed;
        }
        request->mode = int(qint32(ReadBigEndian32(body.data() + pos)));
        pos += 4;
        if (!ReadText(body, &pos, &request->target) || !ReadText(body, &pos, &request->text)) {
            return LinkDecode::Malformed;
        }
    }
    return pos == body.size() ? LinkDecode::Ok : LinkDecode::Malformed;
}

QByteArray EncodeLinkAnswerHead(int status, const QString& explanation, qsizetype payloadBytes) {
    QByteArray head(kLinkFrameHeaderBytes, '\0');
    AppendBigEndian32(head, quint32(status));
    AppendText(head, explanation);
    const quint64 length = quint64(head.size() - kLinkFrameHeaderBytes) + quint64(payloadBytes);
    for (int i = 0; i < 4; ++i) {
        head[i] = char((length >> (24 - 8 * i)) & 0xff);
    }
    return head;
}

std::optional<LinkAnswerHead> DecodeLinkAnswerHead(QByteArrayView body) {
    if (body.size() < 4) {
        return std::nullopt;
    }
    LinkAnswerHead head;
    head.status = int(qint32(ReadBigEndian32(body.data())));
    qsizetype pos = 4;
    if (!ReadText(body, &pos, &head.explanation)) {
        return std::nullopt;
    }
    head.payloadOffset = pos;
    return head;
}

QString LinkStatusName(int status) {
    switch (status) {
        case kLinkSent:
            return QStringLiteral("sent");
        case kLinkBadRequest:
            return QStringLiteral("bad request");
        case kLinkNoSuchAvatar:
            return QStringLiteral("no such avatar");
        case kLinkTooLong:
            return QStringLiteral("too long");
        case kLinkOffline:
            return QStringLiteral("offline");
        case kLinkBusy:
            return QStringLiteral("busy");
        case kLinkNotConnected:
            return QStringLiteral("not connected");
        case kLinkNoAnswer:
            return QStringLiteral("no answer");
        default:
            return QStringLiteral("failed");
    }
}

QString LinkStatusExplanation(int status, const QString& detail) {
    const QString name = LinkStatusName(status);
    if (detail.isEmpty()) {
        return name;
    }
    if (detail.startsWith(name)) {
        return detail;
    }
    return name + QStringLiteral(": ") + detail;
}

QString FormatLinkStatus(int status, const QString& explanation) {
    return QString::number(status) + QLatin1Char(' ') + explanation;
}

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
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error) {
            *error = QStringLiteral("cannot make the folder %1: %2")
                         .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        }
        return QString();
    }
    // The folder may be older than this call: it must still be ours alone.
    struct stat info {};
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
    if (native.isEmpty() || size_t(native.size()) >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return address;
}

}  // namespace chatlink

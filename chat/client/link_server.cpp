#include "chat/client/link_server.h"

#include "common/linkproto/frame_decoder.h"
#include "common/linkproto/link_status.h"
#include "common/linkproto/link_wire.h"
#include "common/linkproto/socket_path.h"

#include <QFile>
#include <QLocalServer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace client {

using linkproto::FrameDecoder;
using linkproto::Status;

namespace {

// The system's buffer for a connection's answers: a big transcript goes out in fewer, larger
// steps.
constexpr int kSendBuffer = 2 << 20;
// Pieces of an answer handed to the system in one call.
constexpr int kSendParts = 16;
// A program's requests are read this much at a time: a request and its length in one call.
constexpr qsizetype kReadChunk = 16 << 10;

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether a client answers at `path` now.
bool SomeoneListens(const QString& path) {
    const std::optional<sockaddr_un> address = linkproto::LinkSocketAddress(path);
    if (!address) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    // EAGAIN: the listener's backlog is full, so it is alive.
    const bool alive = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return alive;
}

bool HasLineBreak(const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0) {
            return true;
        }
    }
    return false;
}

QByteArray SmallAnswer(Status status, const QString& detail) {
    return linkproto::EncodeLinkAnswerHead(status, linkproto::LinkStatusExplanation(status, detail),
                                           0);
}

bool Gone(int error) {
    return error == EPIPE || error == ECONNRESET;
}

// Listens as QLocalServer does (the socket file, its owner-only access) and hands each accepted
// connection over as it is: the link reads and writes it itself, woken by the event loop.
class Listener : public QLocalServer {
public:
    Listener(std::function<void(int)> accepted, QObject* parent)
        : QLocalServer(parent), accepted_(std::move(accepted)) {}

protected:
    void incomingConnection(quintptr descriptor) override { accepted_(int(descriptor)); }

private:
    std::function<void(int)> accepted_;
};

}  // namespace

struct LinkServer::Connection {
    struct Pending {
        QByteArray data;
        qsizetype offset = 0;
    };

    quint64 id = 0;
    int fd = -1;
    // Children of the server: a connection dropped from inside their own signal outlives it.
    QSocketNotifier* reader = nullptr;
    QSocketNotifier* writer = nullptr;  // on only while the system takes no more of an answer
    FrameDecoder requests{1, linkproto::kLinkMaxRequestBytes};
    // What was read and not yet taken: requests wait here while an answer is going out.
    QByteArray inbox;
    qsizetype inboxAt = 0;
    std::deque<Pending> outbox;
    QStringList titles;
};

LinkServer::LinkServer(LinkHost& host, QObject* parent)
    : QObject(parent), host_(host), allowedUid_(getuid()) {}

LinkServer::~LinkServer() {
    Close();
}

bool LinkServer::Listen(const QString& path, QString* error) {
    Close();
    auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (path.isEmpty()) {
        return fail(QStringLiteral("no socket path for the chat link"));
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (lstat(native.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            return fail(QStringLiteral("%1 exists and is not a socket").arg(path));
        }
        if (SomeoneListens(path)) {
            return fail(
                QStringLiteral("another chat client is already serving the link at %1").arg(path));
        }
        // Left behind by a client that is gone.
        if (unlink(native.constData()) != 0 && errno != ENOENT) {
            return fail(QStringLiteral("cannot remove the old socket %1: %2")
                            .arg(path, SystemError(errno)));
        }
    }
    auto* server = new Listener([this](int fd) { OnNewConnection(fd); }, this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        const QString why = server->errorString();
        delete server;
        return fail(QStringLiteral("cannot listen at %1: %2").arg(path, why));
    }
    server_ = server;
    path_ = path;
    return true;
}

void LinkServer::Close() {
    std::vector<quint64> ids;
    ids.reserve(connections_.size());
    for (const auto& entry : connections_) {
        ids.push_back(entry.first);
    }
    for (const quint64 id : ids) {
        Drop(id, QString());
    }
    if (server_) {
        server_->close();  // removes the socket file
        delete server_;
        server_ = nullptr;
    }
    path_.clear();
}

QString LinkServer::path() const {
    return path_;
}

QStringList LinkServer::registeredTitles() const {
    QStringList titles;
    for (const auto& entry : connections_) {
        titles += entry.second->titles;
    }
    return titles;
}

void LinkServer::OnNewConnection(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || !PeerAllowed(fd)) {
        ::close(fd);
        return;
    }
    if (int(connections_.size()) >= kMaxConnections) {
        TurnAway(fd);
        return;
    }
    auto connection = std::make_unique<Connection>();
    const quint64 id = nextId_++;
    connection->id = id;
    connection->fd = fd;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
    connection->reader = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connection->writer = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
    connection->writer->setEnabled(false);
    connect(connection->reader, &QSocketNotifier::activated, this, [this, id] { Serve(id); });
    connect(connection->writer, &QSocketNotifier::activated, this, [this, id] {
        auto it = connections_.find(id);
        if (it == connections_.end()) {
            return;
        }
        Feed(*it->second);
        it = connections_.find(id);  // a failed write drops the connection
        if (it != connections_.end() && it->second->outbox.empty()) {
            Serve(id);
        }
    });
    connections_.emplace(id, std::move(connection));
    // Requests may have come before the connection was watched.
    Serve(id);
}

void LinkServer::TurnAway(int fd) {
    const QString detail =
        QStringLiteral("too many programs are connected to the chat client (at most %1)")
            .arg(kMaxConnections);
    if (!toldFull_) {
        toldFull_ = true;
        qWarning("chat link: %s; refusing more", qPrintable(detail));
        emit refused(detail);
    }
    // The answer is small enough for the system's buffer: it is read after the close. What the
    // program sent is taken first, since closing on unread bytes would reset the connection.
    char request[256];
    while (::recv(fd, request, sizeof request, MSG_DONTWAIT) > 0) {
    }
    const QByteArray answer = SmallAnswer(Status::Busy, detail);
    ::send(fd, answer.constData(), size_t(answer.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
}

bool LinkServer::PeerAllowed(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        const QString why = QStringLiteral("refused a program whose user cannot be told: %1")
                                .arg(SystemError(errno));
        qWarning("chat link: %s", qPrintable(why));
        emit refused(why);
        return false;
    }
    if (peer.uid == allowedUid_) {
        return true;
    }
    const QString why = QStringLiteral("refused a program of another user (uid %1, pid %2)")
                            .arg(peer.uid)
                            .arg(peer.pid);
    qWarning("chat link: %s", qPrintable(why));
    emit refused(why);
    return false;
}

void LinkServer::Serve(quint64 id) {
    for (;;) {
        const auto it = connections_.find(id);
        if (it == connections_.end()) {
            return;  // dropped while answering
        }
        Connection& c = *it->second;
        if (!c.outbox.empty()) {
            return;  // the next request waits until this answer is on its way
        }
        if (c.inboxAt == c.inbox.size()) {
            // A chunk at a time, and only while no answer waits: what a program sends ahead
            // stays in the system meanwhile.
            c.inbox.resize(kReadChunk);
            c.inboxAt = 0;
            const ssize_t n = ::recv(c.fd, c.inbox.data(), size_t(c.inbox.size()), MSG_DONTWAIT);
            if (n <= 0) {
                c.inbox.resize(0);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    return;
                }
                // Closed by the program, or failed: as when a program goes away, nothing to log
                // unless it is not that.
                const int error = n < 0 ? errno : 0;
                Drop(id, n == 0 || Gone(error)
                             ? QString()
                             : QStringLiteral("cannot read: %1").arg(SystemError(error)));
                return;
            }
            c.inbox.resize(n);
        }
        QByteArrayView input = QByteArrayView(c.inbox).sliced(c.inboxAt);
        const FrameDecoder::Step step = c.requests.Next(&input);
        c.inboxAt = c.inbox.size() - input.size();
        switch (step) {
            case FrameDecoder::Step::NeedMore:
            case FrameDecoder::Step::Piece:
                break;
            case FrameDecoder::Step::TooShort:
            case FrameDecoder::Step::TooLong:
                Drop(id, QStringLiteral("a request frame of %1 bytes").arg(c.requests.length()));
                return;
            case FrameDecoder::Step::Frame: {
                const QByteArray body = c.requests.body();
                Handle(c, body);
                break;
            }
        }
    }
}

void LinkServer::Feed(Connection& c) {
    const quint64 id = c.id;
    while (!c.outbox.empty()) {
        if (c.outbox.front().offset >= c.outbox.front().data.size()) {
            c.outbox.pop_front();
            continue;
        }
        // The answer's bytes go to the system from where they are (no copy), several pieces
        // in one call.
        iovec parts[kSendParts];
        int count = 0;
        for (auto it = c.outbox.begin(); it != c.outbox.end() && count < kSendParts; ++it) {
            parts[count].iov_base = const_cast<char*>(it->data.constData() + it->offset);
            parts[count].iov_len = size_t(it->data.size() - it->offset);
            ++count;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = size_t(count);
        const ssize_t sent = ::sendmsg(c.fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The system's buffer is full: the rest goes when it drains. Meanwhile nothing
                // is read from this program.
                c.reader->setEnabled(false);
                c.writer->setEnabled(true);
                return;
            }
            const int error = errno;
            Drop(id, Gone(error) ? QString()
                                 : QStringLiteral("cannot write: %1").arg(SystemError(error)));
            return;
        }
        for (qsizetype left = sent; left > 0;) {
            Connection::Pending& front = c.outbox.front();
            const qsizetype n = std::min(left, front.data.size() - front.offset);
            front.offset += n;
            left -= n;
            if (front.offset == front.data.size()) {
                c.outbox.pop_front();
            }
        }
    }
    if (c.writer->isEnabled()) {
        c.writer->setEnabled(false);
        c.reader->setEnabled(true);
    }
}

void LinkServer::Answer(Connection& c, const QByteArray& frame) {
    c.outbox.push_back({frame, 0});
    Feed(c);
}

void LinkServer::AnswerIfOpen(quint64 id, const QByteArray& frame) {
    // The host or a receiver of our signals may have closed the connection meanwhile.
    const auto it = connections_.find(id);
    if (it != connections_.end()) {
        Answer(*it->second, frame);
    }
}

void LinkServer::Handle(Connection& c, const QByteArray& body) {
    linkproto::LinkRequest request;
    quint8 op = 0;
    switch (linkproto::DecodeLinkRequest(body, &request, &op)) {
        case linkproto::LinkDecode::Malformed:
            Drop(c.id, QStringLiteral("a malformed request"));
            return;
        case linkproto::LinkDecode::UnknownOp:
            Answer(c,
                   SmallAnswer(Status::BadRequest, QStringLiteral("unknown operation %1").arg(op)));
            return;
        case linkproto::LinkDecode::Ok:
            break;
    }
    const quint64 id = c.id;
    switch (request.op) {
        case linkproto::LinkOp::Register: {
            if (request.title.isEmpty()) {
                Answer(c,
                       SmallAnswer(Status::BadRequest, QStringLiteral("the program has no title")));
                return;
            }
            if (request.title.size() > kMaxTitleChars) {
                Answer(c, SmallAnswer(Status::BadRequest,
                                      QStringLiteral("a title may have at most %1 characters")
                                          .arg(kMaxTitleChars)));
                return;
            }
            if (!c.titles.contains(request.title)) {
                if (c.titles.size() >= kMaxTitlesPerConnection) {
                    Answer(c, SmallAnswer(Status::BadRequest,
                                          QStringLiteral("a program may register at most %1 "
                                                         "titles")
                                              .arg(kMaxTitlesPerConnection)));
                    return;
                }
                c.titles.append(request.title);
                emit programRegistered(request.title);
            }
            AnswerIfOpen(
                id, linkproto::EncodeLinkAnswerHead(Status::Sent, QStringLiteral("registered"), 0));
            return;
        }
        case linkproto::LinkOp::Unregister: {
            if (c.titles.removeAll(request.title) > 0) {
                emit programUnregistered(request.title);
            }
            AnswerIfOpen(id, linkproto::EncodeLinkAnswerHead(Status::Sent,
                                                             QStringLiteral("unregistered"), 0));
            return;
        }
        case linkproto::LinkOp::GetAllText: {
            // Shared pieces, not a copy: an answer still being written when the transcript
            // grows keeps only the pieces it was given.
            const QList<QByteArray> pieces = host_.TranscriptPieces();
            if (connections_.find(id) == connections_.end()) {
                return;
            }
            qsizetype size = 0;
            for (const QByteArray& piece : pieces) {
                size += piece.size();
            }
            std::optional<QByteArray> head = linkproto::EncodeTextAnswerHead({}, false, size);
            if (!head) {
                Answer(c, SmallAnswer(Status::TooLong, linkproto::TranscriptTooLongText()));
                return;
            }
            c.outbox.push_back({std::move(*head), 0});
            for (const QByteArray& piece : pieces) {
                if (!piece.isEmpty()) {
                    c.outbox.push_back({piece, 0});
                }
            }
            Feed(c);
            return;
        }
        case linkproto::LinkOp::GetNewText:
            AnswerNewText(c, request);
            return;
        case linkproto::LinkOp::Communicate: {
            if (request.mode != linkproto::kModeSpeak && request.mode != linkproto::kModeEsp) {
                Answer(c, SmallAnswer(Status::BadRequest,
                                      QStringLiteral("mode %1 is neither 0 (say) nor 2 (ESP)")
                                          .arg(request.mode)));
                return;
            }
            if (HasLineBreak(request.text) || HasLineBreak(request.target)) {
                Answer(c, SmallAnswer(Status::BadRequest,
                                      QStringLiteral("the text must be one line")));
                return;
            }
            const SendResult result = host_.Send(request.mode, request.target, request.text);
            AnswerIfOpen(id, SmallAnswer(Status(result.status), result.detail));
            return;
        }
    }
}

void LinkServer::AnswerNewText(Connection& c, const linkproto::LinkRequest& request) {
    const quint64 id = c.id;
    // Shared pieces, as for the whole text: nothing of the transcript is copied.
    const QList<QByteArray> pieces = host_.TranscriptPieces();
    const QByteArray session = host_.TranscriptSession();
    if (connections_.find(id) == connections_.end()) {
        return;
    }
    qsizetype size = 0;
    for (const QByteArray& piece : pieces) {
        size += piece.size();
    }
    // The transcript's bytes from `at`, as many as `want` where there are so many.
    auto bytesAt = [&pieces](qsizetype at, qsizetype want) {
        QByteArray out;
        for (const QByteArray& piece : pieces) {
            if (at < piece.size()) {
                out += QByteArrayView(piece).sliced(at,
                                                    std::min(want - out.size(), piece.size() - at));
                at = 0;
                if (out.size() == want) {
                    break;
                }
            } else {
                at -= piece.size();
            }
        }
        return out;
    };
    // What came after the program's text, when it holds text of this very transcript and stops
    // at a line's end; the whole text otherwise.
    const qint64 from =
        linkproto::NewTextStart(session, size, request.session, request.held,
                                [&](qint64 at) { return bytesAt(qsizetype(at), 2) == "\r\n"; });
    std::optional<QByteArray> head = linkproto::EncodeTextAnswerHead(
        linkproto::EncodeNewTextPrefix(session, from), from > 0, size - from);
    if (!head) {
        Answer(c, SmallAnswer(Status::TooLong, linkproto::TranscriptTooLongText()));
        return;
    }
    c.outbox.push_back({std::move(*head), 0});
    qsizetype skip = qsizetype(from);
    for (const QByteArray& piece : pieces) {
        if (skip >= piece.size()) {
            skip -= piece.size();
            continue;
        }
        c.outbox.push_back({piece, skip});  // shares the piece: nothing is copied
        skip = 0;
    }
    Feed(c);
}

void LinkServer::Drop(quint64 id, const QString& why) {
    const auto it = connections_.find(id);
    if (it == connections_.end()) {
        return;
    }
    const std::unique_ptr<Connection> connection = std::move(it->second);
    connections_.erase(it);
    toldFull_ = false;
    if (!why.isEmpty()) {
        qWarning("chat link: closed a program's connection after %s", qPrintable(why));
    }
    // Off before the descriptor closes; deleted once back in the event loop, since this may run
    // inside their own signal.
    for (QSocketNotifier* notifier : {connection->reader, connection->writer}) {
        notifier->setEnabled(false);
        notifier->disconnect(this);
        notifier->deleteLater();
    }
    ::close(connection->fd);
    for (const QString& title : connection->titles) {
        emit programUnregistered(title);
    }
}

}  // namespace client

#include "moc_link_server.cpp"

/*
 * Serves the link on non-blocking Unix sockets: Listen binds the path after clearing a stale
 * socket, OnReady routes readiness to Accept or to a connection, Serve reads one framed request at
 * a time, Handle answers it, and Flush drains the answer queue. Each connection alternates between
 * reading and writing: while its outbox holds data only writability is watched, so no request is
 * read before the previous answer has fully left. Drop erases a connection and destroys it, which
 * is why callers find a connection again by descriptor after anything that may drop it.
 */
#include "plugins/common/link_core.h"

#include "common/linkproto/link_wire.h"
#include "common/linkproto/socket_path.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace plugins {

using linkproto::FrameDecoder;
using linkproto::Status;

namespace {

// What one send() call hands to the socket at most; the socket's own buffer bounds it further.
constexpr qsizetype kWriteChunk = 256 * 1024;
// 2 << 20 is 2 MiB, asked for as each accepted connection's send buffer; the kernel may adjust it.
constexpr int kSendBuffer = 2 << 20;

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// True for CR, LF or NUL anywhere in the text; Communicate refuses any of them in its text or
// target.
bool HasLineBreak(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0;
    });
}

// An answer head with no body: the status, its explanation and a body length of 0.
QByteArray SmallAnswer(Status status, const QString& detail) {
    return linkproto::EncodeLinkAnswerHead(status, linkproto::LinkStatusExplanation(status, detail),
                                           0);
}

// Whether a client accepts connections at `path` now.
bool SomeoneListens(const sockaddr_un& address) {
    // Non-blocking, so the check never waits on the listener; a refused or failed connect counts
    // as nobody listening.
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

}  // namespace

// One accepted program: requests decodes its incoming frames up to kLinkMaxRequestBytes, outbox
// holds answer pieces still to send, each with how much of it has gone out, and titles are the
// names it registered.
struct LinkCore::Connection {
    struct Pending {
        QByteArray data;
        qsizetype offset = 0;
    };

    int fd = -1;
    FrameDecoder requests{1, linkproto::kLinkMaxRequestBytes};
    std::deque<Pending> outbox;
    QStringList titles;
};

// By default only programs of the user running the client are served.
LinkCore::LinkCore(LinkCoreHost& host) : host_(host), allowedUid_(getuid()) {}

LinkCore::~LinkCore() {
    Close();
}

bool LinkCore::Listen(const QString& path, QString* error) {
    // Listening anew first drops every connection and the previous socket.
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
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (lstat(native.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            return fail(QStringLiteral("%1 exists and is not a socket").arg(path));
        }
        if (SomeoneListens(*address)) {
            return fail(
                QStringLiteral("another chat client is already serving the link at %1").arg(path));
        }
        // Left behind by a client that is gone.
        if (unlink(native.constData()) != 0 && errno != ENOENT) {
            return fail(QStringLiteral("cannot remove the old socket %1: %2")
                            .arg(path, SystemError(errno)));
        }
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return fail(QStringLiteral("cannot make a socket: %1").arg(SystemError(errno)));
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(QStringLiteral("cannot listen at %1: %2").arg(path, SystemError(e)));
    }
    // The peer check refuses other users anyway; the mode keeps them from even connecting.
    if (chmod(native.constData(), 0700) != 0 || ::listen(fd, 16) != 0 ||
        lstat(native.constData(), &info) != 0) {
        const int e = errno;
        ::close(fd);
        // The socket file this call just bound is removed again, so a failed Listen leaves nothing
        // at the path.
        unlink(native.constData());
        return fail(QStringLiteral("cannot listen at %1: %2").arg(path, SystemError(e)));
    }
    listenFd_ = fd;
    path_ = path;
    // The second lstat, taken after bind, records the inode of the file just made; Close compares
    // against it before unlinking.
    socketInode_ = info.st_ino;
    // The listening socket is watched for reading only, which is how new connections show up.
    host_.Watch(fd, true, false);
    return true;
}

void LinkCore::Close() {
    // Drop erases the entry, so taking the first each time empties the map; an empty reason keeps
    // these closes from being told to the user.
    while (!connections_.empty()) {
        Drop(connections_.begin()->first, QString());
    }
    if (listenFd_ >= 0) {
        host_.Unwatch(listenFd_);
        ::close(listenFd_);
        listenFd_ = -1;
        // Only the socket we made: another client may have taken the path since.
        const QByteArray native = QFile::encodeName(path_);
        struct stat info {};
        if (lstat(native.constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
            info.st_ino == socketInode_) {
            unlink(native.constData());
        }
    }
    path_.clear();
}

// Titles of all connections in descriptor order; each connection holds a title once, but two
// programs may register the same one.
QStringList LinkCore::RegisteredTitles() const {
    QStringList titles;
    for (const auto& entry : connections_) {
        titles += entry.second->titles;
    }
    return titles;
}

void LinkCore::OnReady(int fd, bool readable, bool writable) {
    if (fd == listenFd_) {
        Accept();
        return;
    }
    const auto it = connections_.find(fd);
    if (it == connections_.end()) {
        return;
    }
    Connection& c = *it->second;
    // Flush returns false only after dropping the connection, so c must not be touched then.
    if (writable && !Flush(c)) {
        return;
    }
    // Serving also when the outbox has just emptied reads requests already waiting in the socket,
    // which were left unread while writing was watched.
    if (readable || c.outbox.empty()) {
        Serve(c);  // may drop the connection
    }
}

void LinkCore::Accept() {
    for (;;) {
        // Takes every waiting connection, each non-blocking and closed on exec, until none is
        // left.
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;  // EAGAIN: none waiting; anything else: try again when ready
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        // SO_PEERCRED gives the uid and pid of the connecting process; a failure or another uid
        // closes the descriptor and moves on to the next connection.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
            host_.Tell(QStringLiteral("refused a program whose user cannot be told: %1")
                           .arg(SystemError(errno)));
            ::close(fd);
            continue;
        }
        if (peer.uid != allowedUid_) {
            host_.Tell(QStringLiteral("refused a program of another user (uid %1, pid %2)")
                           .arg(peer.uid)
                           .arg(peer.pid));
            ::close(fd);
            continue;
        }
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        // A new connection starts watched for reading, with an empty outbox.
        connections_.emplace(fd, std::move(connection));
        host_.Watch(fd, true, false);
    }
}

void LinkCore::Serve(Connection& connection) {
    const int fd = connection.fd;
    char buffer[16 * 1024];
    for (;;) {
        // Looked up again each round because Handle may drop the connection and destroy it, and
        // the reference passed in would then no longer be valid.
        const auto it = connections_.find(fd);
        if (it == connections_.end()) {
            return;  // dropped while answering
        }
        Connection& c = *it->second;
        if (!c.outbox.empty()) {
            Rewatch(c);  // the next request waits until this answer is out
            return;
        }
        // No more than the request in hand: the next one stays in the socket meanwhile.
        const size_t want = size_t(std::min<qsizetype>(c.requests.Wanted(), sizeof buffer));
        const ssize_t n = ::recv(fd, buffer, want, 0);
        if (n == 0) {
            Drop(fd, QString());  // the program closed: its titles are unregistered
            return;
        }
        // EINTR retries; EAGAIN means every byte sent so far has been read, so reading waits for
        // the next readiness.
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                Rewatch(c);
                return;
            }
            Drop(fd, QStringLiteral("a read error: %1").arg(SystemError(errno)));
            return;
        }
        // The decoder takes the bytes just read; only a whole frame reaches Handle, and the loop
        // then stops at the outbox check while its answer goes out.
        QByteArrayView input(buffer, n);
        switch (c.requests.Next(&input)) {
            case FrameDecoder::Step::NeedMore:
            case FrameDecoder::Step::Piece:
                break;
            case FrameDecoder::Step::TooShort:
            case FrameDecoder::Step::TooLong:
                // A bad frame length is not answered: the connection is dropped and the user told
                // of the length.
                Drop(fd, QStringLiteral("a request frame of %1 bytes").arg(c.requests.length()));
                return;
            case FrameDecoder::Step::Frame:
                Handle(c, c.requests.body());
                break;
        }
    }
}

void LinkCore::Handle(Connection& c, const QByteArray& body) {
    linkproto::LinkRequest request;
    quint8 op = 0;
    switch (linkproto::DecodeLinkRequest(body, &request, &op)) {
        case linkproto::LinkDecode::Malformed:
            // A malformed body drops the connection, while an unknown operation gets a BadRequest
            // answer and the connection stays open.
            Drop(c.fd, QStringLiteral("a malformed request"));
            return;
        case linkproto::LinkDecode::UnknownOp:
            Answer(c,
                   SmallAnswer(Status::BadRequest, QStringLiteral("unknown operation %1").arg(op)));
            return;
        case linkproto::LinkDecode::Ok:
            break;
    }
    switch (request.op) {
        case linkproto::LinkOp::GetNewText:
            AnswerText(c, request.session, request.held, true);
            return;
        case linkproto::LinkOp::Register:
            if (request.title.isEmpty()) {
                Answer(c,
                       SmallAnswer(Status::BadRequest, QStringLiteral("the program has no title")));
                return;
            }
            // Registering a title twice keeps one copy; unregistering one the program never
            // registered still answers "unregistered".
            if (!c.titles.contains(request.title)) {
                c.titles.append(request.title);
            }
            Answer(c,
                   linkproto::EncodeLinkAnswerHead(Status::Sent, QStringLiteral("registered"), 0));
            return;
        case linkproto::LinkOp::Unregister:
            c.titles.removeAll(request.title);
            Answer(c, linkproto::EncodeLinkAnswerHead(Status::Sent, QStringLiteral("unregistered"),
                                                      0));
            return;
        case linkproto::LinkOp::GetAllText:
            AnswerText(c, {}, 0, false);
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
            const int fd = c.fd;
            // By now the mode is 0 or 2 and neither text nor target holds a line break, as the
            // host expects.
            const SendOutcome outcome = host_.Send(request.mode, request.target, request.text);
            const auto it = connections_.find(fd);  // the host may have closed us meanwhile
            if (it != connections_.end()) {
                Answer(*it->second,
                       SmallAnswer(outcome.status, outcome.detail.isEmpty() ? QStringLiteral("sent")
                                                                            : outcome.detail));
            }
            return;
        }
    }
    // Reached only for a decoded op that none of the cases above returns for.
    Answer(c, SmallAnswer(Status::BadRequest, QStringLiteral("unknown operation %1").arg(op)));
}

// The whole transcript (GetAllText), or for GetNewText what came after the `held` bytes the
// program holds of transcript `session`: only when that is still this transcript and the program's
// text stops where a line ends; otherwise the whole text, from 0.
void LinkCore::AnswerText(Connection& c, const QByteArray& session, qint64 held, bool newText) {
    const QByteArray text = host_.TranscriptText();
    const QByteArray current = newText ? host_.TranscriptSession() : QByteArray();
    // The program's bytes end on a line boundary when the text at that offset starts with CR LF;
    // for "a\r\nb" a held count of 1 passes and 2 does not.
    const qint64 from = linkproto::NewTextStart(
        current, text.size(), session, held,
        [&](qint64 at) { return QByteArrayView(text).sliced(at).startsWith("\r\n"); });
    std::optional<QByteArray> head = linkproto::EncodeTextAnswerHead(
        newText ? linkproto::EncodeNewTextPrefix(current, from) : QByteArray(), from > 0,
        text.size() - from);
    // No head means the text to send is too long for one answer; the program gets a TooLong status
    // instead.
    if (!head) {
        Answer(c, SmallAnswer(Status::TooLong, linkproto::TranscriptTooLongText()));
        return;
    }
    c.outbox.push_back({std::move(*head), 0});
    // When nothing is new only the head goes out.
    if (from < text.size()) {
        c.outbox.push_back({text, qsizetype(from)});  // shared, not copied
    }
    Flush(c);
}

void LinkCore::Answer(Connection& c, QByteArray frame) {
    c.outbox.push_back({std::move(frame), 0});
    Flush(c);
}

bool LinkCore::Flush(Connection& c) {
    const int fd = c.fd;
    while (!c.outbox.empty()) {
        Connection::Pending& front = c.outbox.front();
        // Each send hands over at most 256 KiB from the front piece's offset; a partial send
        // advances the offset, and the piece is popped only when fully sent.
        const size_t n = size_t(std::min(kWriteChunk, front.data.size() - front.offset));
        // MSG_NOSIGNAL makes a closed peer fail with an error instead of raising SIGPIPE in the
        // client.
        const ssize_t sent = ::send(fd, front.data.constData() + front.offset, n, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A full socket stops the loop; Rewatch then watches for writing, so OnReady resumes
            // here when it drains.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            }
            Drop(fd, QStringLiteral("cannot write: %1").arg(SystemError(errno)));
            return false;
        }
        front.offset += sent;
        if (front.offset == front.data.size()) {
            c.outbox.pop_front();
        }
    }
    Rewatch(c);
    return true;
}

void LinkCore::Rewatch(const Connection& c) {
    // While an answer goes out only writing is watched: unread requests wait in the socket.
    host_.Watch(c.fd, c.outbox.empty(), !c.outbox.empty());
}

// The entry is erased, destroying the Connection, before the descriptor is unwatched and closed; a
// non-empty reason is also told to the user.
void LinkCore::Drop(int fd, const QString& why) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) {
        return;
    }
    connections_.erase(it);
    host_.Unwatch(fd);
    ::close(fd);
    if (!why.isEmpty()) {
        host_.Tell(QStringLiteral("closed a program's connection after %1").arg(why));
    }
}

}  // namespace plugins

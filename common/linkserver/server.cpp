#include "common/linkserver/server.h"

#include "common/linkproto/frame_decoder.h"
#include "common/linkproto/link_status.h"
#include "common/linkserver/peer_user.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace linkserver {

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

// The program went away: nothing to tell.
bool Gone(int error) {
    return error == EPIPE || error == ECONNRESET;
}

bool HasLineBreak(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0;
    });
}

QByteArray SmallAnswer(Status status, const QString& detail) {
    return linkproto::EncodeLinkAnswerHead(status, linkproto::LinkStatusExplanation(status, detail),
                                           0);
}

QByteArray BadRequest(const QString& detail) {
    return SmallAnswer(Status::BadRequest, detail);
}

}  // namespace

struct Server::Connection {
    struct Pending {
        QByteArray data;
        qsizetype offset = 0;
    };

    quint64 id = 0;
    int fd = -1;
    FrameDecoder requests{1, linkproto::kLinkMaxRequestBytes};
    // What was read and not yet taken: requests wait here while an answer is going out.
    QByteArray inbox;
    qsizetype inboxAt = 0;
    std::deque<Pending> outbox;
    QStringList titles;
    bool watchRead = false;
    bool watchWrite = false;
};

Server::Server(Host& host) : host_(host), allowedUid_(getuid()) {}

Server::~Server() {
    Close();
}

bool Server::Listen(const QString& path, QString* error) {
    Close();
    if (!listener_.Open(path, error)) {
        return false;
    }
    host_.Watch(listener_.fd(), true, false);
    return true;
}

void Server::Close() {
    while (!connections_.empty()) {
        Drop(connections_.begin()->first, QString());
    }
    if (listener_.isOpen()) {
        host_.Unwatch(listener_.fd());
        listener_.Close();
    }
}

QStringList Server::registeredTitles() const {
    QStringList titles;
    for (const auto& entry : connections_) {
        titles += entry.second->titles;
    }
    return titles;
}

void Server::OnReady(int fd, bool readable, bool writable) {
    if (listener_.isOpen() && fd == listener_.fd()) {
        if (readable) {
            Accept();
        }
        return;
    }
    const auto it = connections_.find(fd);
    if (it == connections_.end()) {
        return;
    }
    Connection& c = *it->second;
    const quint64 id = c.id;
    if (writable && !Feed(c)) {
        return;
    }
    // Also when only writing was watched: requests read ahead may wait in the inbox.
    Serve(fd, id);
}

void Server::Accept() {
    while (listener_.isOpen()) {
        const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;  // EAGAIN: none waiting; anything else: again when the socket is ready
        }
        if (!PeerAllowed(fd)) {
            ::close(fd);
            continue;
        }
        if (int(connections_.size()) >= kMaxConnections) {
            TurnAway(fd);
            continue;
        }
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
        auto connection = std::make_unique<Connection>();
        const quint64 id = nextId_++;
        connection->id = id;
        connection->fd = fd;
        Connection& c = *connection;
        connections_.emplace(fd, std::move(connection));
        SetWatch(c, true, false);
        // Requests may have come before the connection was watched.
        Serve(fd, id);
    }
}

bool Server::PeerAllowed(int fd) {
    QString why;
    if (PeerIsUser(fd, allowedUid_, &why)) {
        return true;
    }
    host_.Tell(Notice::Refused, QStringLiteral("refused ") + why);
    return false;
}

void Server::TurnAway(int fd) {
    const QString detail =
        QStringLiteral("too many programs are connected to the chat client (at most %1)")
            .arg(kMaxConnections);
    if (!toldFull_) {
        toldFull_ = true;
        host_.Tell(Notice::Refused, detail + QStringLiteral("; refusing more"));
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

Server::Connection* Server::Find(int fd, quint64 id) {
    const auto it = connections_.find(fd);
    return it != connections_.end() && it->second->id == id ? it->second.get() : nullptr;
}

void Server::Serve(int fd, quint64 id) {
    for (;;) {
        Connection* const found = Find(fd, id);
        if (!found) {
            return;  // closed while answering
        }
        Connection& c = *found;
        if (!c.outbox.empty()) {
            return;  // the next request waits until this answer is on its way
        }
        if (c.inboxAt == c.inbox.size()) {
            // A chunk at a time, and only while no answer waits: what a program sends ahead
            // stays in the system meanwhile.
            c.inbox.resize(kReadChunk);
            c.inboxAt = 0;
            const ssize_t n = ::recv(fd, c.inbox.data(), size_t(c.inbox.size()), MSG_DONTWAIT);
            if (n <= 0) {
                c.inbox.resize(0);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    SetWatch(c, true, false);
                    return;
                }
                // Closed by the program, or failed: as when a program goes away, nothing to tell
                // unless it is not that.
                const int error = n < 0 ? errno : 0;
                Drop(fd, n == 0 || Gone(error)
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
                Drop(fd, QStringLiteral("a request frame of %1 bytes").arg(c.requests.length()));
                return;
            case FrameDecoder::Step::Frame: {
                const QByteArray body = c.requests.body();
                Handle(c, body);
                break;
            }
        }
    }
}

void Server::Handle(Connection& c, const QByteArray& body) {
    linkproto::LinkRequest request;
    quint8 op = 0;
    switch (linkproto::DecodeLinkRequest(body, &request, &op)) {
        case linkproto::LinkDecode::Malformed:
            Drop(c.fd, QStringLiteral("a malformed request"));
            return;
        case linkproto::LinkDecode::UnknownOp:
            Answer(c, BadRequest(QStringLiteral("unknown operation %1").arg(op)));
            return;
        case linkproto::LinkDecode::Ok:
            break;
    }
    switch (request.op) {
        case linkproto::LinkOp::Register:
            Register(c, request.title);
            return;
        case linkproto::LinkOp::Unregister: {
            const int fd = c.fd;
            const quint64 id = c.id;
            if (c.titles.removeAll(request.title) > 0) {
                host_.Unregistered(request.title);
            }
            if (Connection* still = Find(fd, id)) {
                Answer(*still, linkproto::EncodeLinkAnswerHead(Status::Sent,
                                                               QStringLiteral("unregistered"), 0));
            }
            return;
        }
        case linkproto::LinkOp::GetAllText:
            AnswerText(c, request, false);
            return;
        case linkproto::LinkOp::GetNewText:
            AnswerText(c, request, true);
            return;
        case linkproto::LinkOp::Communicate:
            Communicate(c, request);
            return;
    }
    Answer(c, BadRequest(QStringLiteral("unknown operation %1").arg(op)));
}

void Server::Register(Connection& c, const QString& title) {
    if (title.isEmpty()) {
        Answer(c, BadRequest(QStringLiteral("the program has no title")));
        return;
    }
    if (title.size() > kMaxTitleChars) {
        Answer(c,
               BadRequest(
                   QStringLiteral("a title may have at most %1 characters").arg(kMaxTitleChars)));
        return;
    }
    const int fd = c.fd;
    const quint64 id = c.id;
    if (!c.titles.contains(title)) {
        if (c.titles.size() >= kMaxTitlesPerConnection) {
            Answer(c, BadRequest(QStringLiteral("a program may register at most %1 titles")
                                     .arg(kMaxTitlesPerConnection)));
            return;
        }
        c.titles.append(title);
        host_.Registered(title);
    }
    if (Connection* still = Find(fd, id)) {
        Answer(*still,
               linkproto::EncodeLinkAnswerHead(Status::Sent, QStringLiteral("registered"), 0));
    }
}

void Server::Communicate(Connection& c, const linkproto::LinkRequest& request) {
    if (request.mode != linkproto::kModeSpeak && request.mode != linkproto::kModeEsp) {
        Answer(c, BadRequest(
                      QStringLiteral("mode %1 is neither 0 (say) nor 2 (ESP)").arg(request.mode)));
        return;
    }
    // A line break would let a program put a command of its own to the chat server.
    if (HasLineBreak(request.text) || HasLineBreak(request.target)) {
        Answer(c, BadRequest(QStringLiteral("the text must be one line")));
        return;
    }
    const int fd = c.fd;
    const quint64 id = c.id;
    const SendOutcome outcome = host_.Send(request.mode, request.target, request.text);
    if (Connection* still = Find(fd, id)) {
        Answer(*still, SmallAnswer(outcome.status, outcome.detail));
    }
}

void Server::AnswerText(Connection& c, const linkproto::LinkRequest& request, bool newText) {
    const int fd = c.fd;
    const quint64 id = c.id;
    // Shared pieces, not a copy: an answer still being written when the transcript grows keeps
    // only the pieces it was given.
    const QList<QByteArray> pieces = host_.TranscriptPieces();
    const QByteArray session = newText ? host_.TranscriptSession() : QByteArray();
    Connection* const still = Find(fd, id);
    if (!still) {
        return;
    }
    qsizetype size = 0;
    for (const QByteArray& piece : pieces) {
        size += piece.size();
    }
    // Whether CR LF stands at `at`, which may fall between two pieces.
    auto crlfAt = [&pieces](qint64 at) {
        char found[2];
        int have = 0;
        for (const QByteArray& piece : pieces) {
            if (at >= piece.size()) {
                at -= piece.size();
                continue;
            }
            for (; at < piece.size() && have < 2; ++at) {
                found[have++] = piece[qsizetype(at)];
            }
            at = 0;
            if (have == 2) {
                break;
            }
        }
        return have == 2 && found[0] == '\r' && found[1] == '\n';
    };
    // What came after the program's text, when it holds text of this very transcript and stops
    // at a line's end; the whole text otherwise.
    const qint64 from =
        newText ? linkproto::NewTextStart(session, size, request.session, request.held, crlfAt) : 0;
    std::optional<QByteArray> head = linkproto::EncodeTextAnswerHead(
        newText ? linkproto::EncodeNewTextPrefix(session, from) : QByteArray(), from > 0,
        size - from);
    if (!head) {
        Answer(*still, SmallAnswer(Status::TooLong, linkproto::TranscriptTooLongText()));
        return;
    }
    still->outbox.push_back({std::move(*head), 0});
    qsizetype skip = qsizetype(from);
    for (const QByteArray& piece : pieces) {
        if (skip >= piece.size()) {
            skip -= piece.size();
            continue;
        }
        still->outbox.push_back({piece, skip});  // shares the piece: nothing is copied
        skip = 0;
    }
    Feed(*still);
}

void Server::Answer(Connection& c, QByteArray frame) {
    c.outbox.push_back({std::move(frame), 0});
    Feed(c);
}

bool Server::Feed(Connection& c) {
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
                SetWatch(c, false, true);
                return true;
            }
            const int error = errno;
            Drop(c.fd, Gone(error) ? QString()
                                   : QStringLiteral("cannot write: %1").arg(SystemError(error)));
            return false;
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
    SetWatch(c, true, false);
    return true;
}

void Server::SetWatch(Connection& c, bool read, bool write) {
    if (c.watchRead != read || c.watchWrite != write) {
        c.watchRead = read;
        c.watchWrite = write;
        host_.Watch(c.fd, read, write);
    }
}

void Server::Drop(int fd, const QString& why) {
    const auto it = connections_.find(fd);
    if (it == connections_.end()) {
        return;
    }
    const std::unique_ptr<Connection> connection = std::move(it->second);
    connections_.erase(it);
    toldFull_ = false;
    host_.Unwatch(fd);
    ::close(fd);
    if (!why.isEmpty()) {
        host_.Tell(Notice::Closed,
                   QStringLiteral("closed a program's connection after %1").arg(why));
    }
    for (const QString& title : connection->titles) {
        host_.Unregistered(title);
    }
}

}  // namespace linkserver

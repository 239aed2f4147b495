// The program's side of the chat link over a local socket: connecting, one request and one
// answer at a time with bounded waits, and taking the answer in pieces as it arrives.
// Exchange() holds the answer's whole reading (head, optional new-text prefix, text) in one
// place so that every bound and fall-back is seen together.
#include "player/chatlink/socket_link.h"

#include "common/linkproto/frame_decoder.h"
#include "common/linkproto/line_decoder.h"
#include "common/linkproto/socket_path.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace chatlink {

namespace {

using Clock = std::chrono::steady_clock;

// An answer's payload is read in pieces of this size.
constexpr qsizetype kReadChunk = 256 << 10;
// Room made at once for a new text's bytes, at most: beyond it the room grows with what
// arrived, never to what an answer's length merely claims.
constexpr qsizetype kFirstRoom = 64 << 20;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return int(std::min<long long>(ms, 1 << 30));
}

enum class Wait { Ready, TimedOut, Failed };

Wait WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int result = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (result > 0) {
            return Wait::Ready;  // a hang-up or error shows in the next read or write
        }
        if (result < 0 && errno != EINTR) {
            return Wait::Failed;
        }
        if (result == 0 && Clock::now() >= deadline) {
            return Wait::TimedOut;
        }
    }
}

QString Seconds(std::chrono::milliseconds duration) {
    return QString::number(double(duration.count()) / 1000.0);
}

const QString& NoClient() {
    static const QString text = QStringLiteral("no chat client is running");
    return text;
}

const QString& WentAway() {
    static const QString text = QStringLiteral("the chat client went away");
    return text;
}

// Whether UTF-8 bytes that end with `tail` stop inside a character or in a CR.
bool EndsCutShort(QByteArrayView tail) {
    if (tail.isEmpty()) {
        return false;
    }
    if (tail.back() == '\r') {
        return true;
    }
    // Back over the continuation bytes to the sequence's lead byte.
    qsizetype continuations = 0;
    for (qsizetype i = tail.size() - 1; i >= 0; --i) {
        const auto b = static_cast<unsigned char>(tail[i]);
        if ((b & 0xC0) == 0x80) {
            ++continuations;
            continue;
        }
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return continuations < length - 1;
    }
    return false;  // only continuation bytes: not a cut this side can see
}

}  // namespace

SocketLink::SocketLink(QString path, std::chrono::milliseconds timeout)
    : path_(std::move(path)), timeout_(timeout) {}

SocketLink::~SocketLink() {
    Disconnect();
}

int SocketLink::InitLink(const QString&, LinkCallbacks callbacks) {
    callbacks_ = std::move(callbacks);
    Answer answer;
    if (fd_ >= 0 && PeerHungUp()) {
        Disconnect();
    }
    if (fd_ < 0) {
        Connect(&answer);
    } else {
        answer.explanation = QStringLiteral("connected");
    }
    lastStatus_ = linkproto::FormatLinkStatus(answer.status, answer.explanation);
    return int(answer.status);
}

int SocketLink::LinkRegister(const QString& title) {
    // Remembered first, so that a connection made now or later registers it.
    const bool known = registered_.contains(title);
    if (!known && !title.isEmpty()) {
        registered_.append(title);
    }
    Answer answer;
    linkproto::LinkRequest request;
    request.op = linkproto::LinkOp::Register;
    request.title = title;
    const linkproto::Status status = Call(request, &answer);
    if (status == linkproto::Status::BadRequest && !known) {
        registered_.removeAll(title);
    }
    return int(status);
}

int SocketLink::LinkUnregister(const QString& title) {
    registered_.removeAll(title);
    Answer answer;
    linkproto::LinkRequest request;
    request.op = linkproto::LinkOp::Unregister;
    request.title = title;
    return int(Call(request, &answer));
}

int SocketLink::LinkGetAllText(const QString& title) {
    Answer answer;
    linkproto::LinkRequest request;
    request.op = linkproto::LinkOp::GetAllText;
    request.title = title;
    const linkproto::Status status = Call(request, &answer, bool(callbacks_.onAllText));
    if (status == linkproto::Status::Sent && callbacks_.onAllText) {
        callbacks_.onAllText(answer.text);
    }
    return int(status);
}

int SocketLink::LinkGetNewText(const QString& title, const QByteArray& session, qint64 held,
                               NewText* out) {
    Answer answer;
    linkproto::LinkRequest request;
    request.op = linkproto::LinkOp::GetNewText;
    request.title = title;
    request.session = session;
    request.held = held;
    const linkproto::Status status = Call(request, &answer, true);
    if (status == linkproto::Status::Sent) {
        out->session = std::move(answer.prefix.session);
        out->from = answer.prefix.from;
        out->bytes = answer.textBytes;
        out->text = std::move(answer.utf8);
        out->cutShort = EndsCutShort(answer.tail);
    }
    return int(status);
}

int SocketLink::LinkCommunicate(const QString& title, int mode, const QString& target,
                                const QString& text) {
    Answer answer;
    linkproto::LinkRequest request;
    request.op = linkproto::LinkOp::Communicate;
    request.title = title;
    request.mode = mode;
    request.target = target;
    request.text = text;
    const linkproto::Status status = Call(request, &answer);
    if (callbacks_.onLinkStatus) {
        callbacks_.onLinkStatus(lastStatus_);
    }
    return int(status);
}

int SocketLink::KillLink() {
    Disconnect();
    registered_.clear();
    lastStatus_ = linkproto::FormatLinkStatus(linkproto::Status::Sent, QStringLiteral("closed"));
    return int(linkproto::Status::Sent);
}

linkproto::Status SocketLink::Call(const linkproto::LinkRequest& request, Answer* answer,
                                   bool wantText) {
    linkproto::Status status = linkproto::Status::Sent;
    if (fd_ < 0) {
        status = Connect(answer);
    }
    if (status == linkproto::Status::Sent) {
        status = Exchange(request, answer, wantText);
        if (refusedUnsent_) {
            // The client closed this connection since the last operation (it stopped, or was
            // started anew) and the request never left: find it again, once.
            status = Connect(answer);
            if (status == linkproto::Status::Sent) {
                status = Exchange(request, answer, wantText);
            }
        }
    }
    lastStatus_ = linkproto::FormatLinkStatus(answer->status, answer->explanation);
    return status;
}

linkproto::Status SocketLink::Fail(linkproto::Status status, const QString& detail,
                                   Answer* answer) {
    answer->status = status;
    answer->explanation = linkproto::LinkStatusExplanation(status, detail);
    answer->text = QString();
    return status;
}

linkproto::Status SocketLink::Connect(Answer* answer) {
    Disconnect();
    const std::optional<sockaddr_un> address = linkproto::LinkSocketAddress(path_);
    if (!address) {
        return Fail(linkproto::Status::NotConnected, NoClient(), answer);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return Fail(linkproto::Status::NotConnected, NoClient(), answer);
    }
    const Clock::time_point deadline = Clock::now() + timeout_;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN && Clock::now() < deadline) {
            // The client is there but its queue of new connections is full.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const bool full = errno == EAGAIN;
        ::close(fd);
        if (full) {
            return Fail(linkproto::Status::NoAnswer,
                        QStringLiteral("the chat client took no new connection within %1 s")
                            .arg(Seconds(timeout_)),
                        answer);
        }
        return Fail(linkproto::Status::NotConnected, NoClient(), answer);
    }
    // Whoever listens must be this user (or the system), not someone squatting on the path.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        (peer.uid != getuid() && peer.uid != 0)) {
        ::close(fd);
        return Fail(linkproto::Status::NotConnected,
                    QStringLiteral("the link socket %1 belongs to another user").arg(path_),
                    answer);
    }
    // From now on a read may block, each wait bounded by the time-out (see Exchange); writes
    // never block.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(timeout_);
    const timeval wait{time_t(seconds.count()),
                       suseconds_t(std::chrono::microseconds(timeout_ - seconds).count())};
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) {
        ::close(fd);
        return Fail(linkproto::Status::NotConnected, NoClient(), answer);
    }
    fd_ = fd;
    for (const QString& title : QStringList(registered_)) {
        linkproto::LinkRequest request;
        request.op = linkproto::LinkOp::Register;
        request.title = title;
        const linkproto::Status status = Exchange(request, answer);
        if (fd_ < 0) {
            return status;
        }
    }
    answer->status = linkproto::Status::Sent;
    answer->explanation = QStringLiteral("connected");
    return linkproto::Status::Sent;
}

linkproto::Status SocketLink::Exchange(const linkproto::LinkRequest& request, Answer* answer,
                                       bool wantText) {
    const QByteArray frame = linkproto::EncodeLinkRequest(request);
    if (frame.size() - linkproto::kLinkFrameHeaderBytes > linkproto::kLinkMaxRequestBytes) {
        return Fail(
            linkproto::Status::BadRequest,
            QStringLiteral("the request is over %1 bytes").arg(linkproto::kLinkMaxRequestBytes),
            answer);
    }
    const Clock::time_point start = Clock::now();
    Clock::time_point deadline = start + timeout_;
    const Clock::time_point transferEnd = start + std::max(transferLimit_, timeout_);
    auto noAnswer = [&] {
        Disconnect();
        return Fail(
            linkproto::Status::NoAnswer,
            QStringLiteral("the chat client did not answer within %1 s").arg(Seconds(timeout_)),
            answer);
    };
    auto wentAway = [&] {
        Disconnect();
        return Fail(linkproto::Status::NotConnected, WentAway(), answer);
    };

    refusedUnsent_ = false;
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd_, frame.constData() + sent, size_t(frame.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const Wait wait = WaitFor(fd_, POLLOUT, deadline);
            if (wait == Wait::TimedOut) {
                return noAnswer();
            }
            if (wait == Wait::Failed) {
                return wentAway();
            }
        } else {
            // A connection the client closed refuses the first byte at once.
            refusedUnsent_ = sent == 0 && (errno == EPIPE || errno == ECONNRESET);
            return wentAway();
        }
    }

    // Reads into `into` up to `want` bytes; the deadline moves on while bytes keep coming. While
    // the time-out cannot pass the end of the transfer, the read itself waits, for at most the
    // time-out: one call, woken as the bytes come. Nearer that end, a wait bounded by it.
    enum class Read { Done, Closed, TimedOut };
    bool progressed = false;  // bytes came since the deadline was set
    auto readSome = [&](char* into, qsizetype want, qsizetype* got) {
        for (;;) {
            const bool block = Clock::now() + timeout_ <= transferEnd;
            const ssize_t n = ::recv(fd_, into, size_t(want), block ? 0 : MSG_DONTWAIT);
            if (n > 0) {
                *got = n;
                progressed = true;
                return Read::Done;
            }
            if (n == 0) {
                return Read::Closed;
            }
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
                return Read::Closed;
            }
            if (block && errno != EINTR) {
                return Read::TimedOut;  // nothing came for the whole time-out
            }
            if (progressed) {
                deadline = std::min(Clock::now() + timeout_, transferEnd);
                progressed = false;
            }
            const Wait wait = WaitFor(fd_, POLLIN, deadline);
            if (wait == Wait::TimedOut) {
                return Read::TimedOut;
            }
            if (wait == Wait::Failed) {
                return Read::Closed;
            }
        }
    };

    auto failed = [&](Read read) {
        if (read == Read::Closed) {
            return wentAway();
        }
        if (Clock::now() >= transferEnd) {
            Disconnect();
            return Fail(linkproto::Status::NoAnswer,
                        QStringLiteral("the answer took over %1 s")
                            .arg(Seconds(std::max(transferLimit_, timeout_))),
                        answer);
        }
        return noAnswer();
    };
    auto malformed = [&] {
        Disconnect();
        return Fail(linkproto::Status::NoAnswer,
                    QStringLiteral("the chat client's answer was malformed"), answer);
    };

    // The answer is read in pieces into a small buffer and its payload decoded as it arrives,
    // so that it is never held whole as bytes; what nobody asked for is read and dropped.
    if (scratch_.isEmpty()) {
        scratch_.resize(kReadChunk);
    }
    linkproto::FrameDecoder reader(linkproto::kLinkMinAnswerBytes, linkproto::kLinkMaxAnswerBytes,
                                   linkproto::FrameDecoder::Delivery::Pieces);
    QByteArray headBytes;  // the body's start until the status and explanation are in
    std::optional<linkproto::LinkAnswerHead> head;
    // The payload is decoded line by line by the transcript's rule, however its bytes arrive:
    // into a string for a whole-text read, into UTF-8 for a new-text read.
    std::optional<linkproto::TextLineDecoder> text;
    std::optional<linkproto::Utf8LineDecoder> utf8;
    // GetNewText's payload begins with the session and the offset of the text that follows.
    const bool prefixed = request.op == linkproto::LinkOp::GetNewText;
    QByteArray prefixBytes;  // the payload's start until its prefix is in
    bool prefixDone = !prefixed;
    bool badPrefix = false;
    auto takeText = [&](QByteArrayView bytes) {
        if ((!text && !utf8) || bytes.isEmpty()) {
            return;
        }
        answer->textBytes += bytes.size();
        if (prefixed) {
            answer->tail.append(bytes.last(std::min<qsizetype>(bytes.size(), 4)));
            answer->tail = answer->tail.last(std::min<qsizetype>(answer->tail.size(), 4));
        }
        if (utf8) {
            utf8->Feed(bytes);
        } else {
            text->Feed(bytes);
        }
    };
    auto takePayload = [&](QByteArrayView bytes) {
        if (prefixDone) {
            takeText(bytes);
            return;
        }
        if (head->status != int(linkproto::Status::Sent) || badPrefix) {
            return;  // no prefix: what follows is dropped
        }
        prefixBytes.append(bytes);
        const qsizetype payloadBytes = qsizetype(reader.length()) - head->payloadOffset;
        switch (linkproto::DecodeNewTextPrefix(prefixBytes, payloadBytes, &answer->prefix)) {
            case linkproto::PrefixDecode::Incomplete:
                return;
            case linkproto::PrefixDecode::Malformed:
                badPrefix = true;
                return;
            case linkproto::PrefixDecode::Ok:
                prefixDone = true;
                takeText(QByteArrayView(prefixBytes).sliced(answer->prefix.bytes));
                prefixBytes = QByteArray();
                return;
        }
    };
    for (bool complete = false; !complete;) {
        char* into = scratch_.data();
        // Until the length is known, as much as is there: a short answer comes in one read.
        const qsizetype want =
            reader.lengthKnown() ? std::min(reader.Wanted(), scratch_.size()) : scratch_.size();
        qsizetype got = 0;
        const Read read = readSome(into, want, &got);
        if (read != Read::Done) {
            return failed(read);
        }
        QByteArrayView input(into, got);
        for (bool more = true; more && !complete;) {
            switch (reader.Next(&input)) {
                case linkproto::FrameDecoder::Step::NeedMore:
                    more = false;
                    break;
                case linkproto::FrameDecoder::Step::TooLong:
                    Disconnect();
                    return Fail(
                        linkproto::Status::NoAnswer,
                        QStringLiteral(
                            "the chat client's answer claims %1 bytes, over the limit of %2")
                            .arg(reader.length())
                            .arg(linkproto::kLinkMaxAnswerBytes),
                        answer);
                case linkproto::FrameDecoder::Step::TooShort:
                    return malformed();
                case linkproto::FrameDecoder::Step::Frame:
                    complete = true;
                    break;
                case linkproto::FrameDecoder::Step::Piece: {
                    if (head) {
                        takePayload(reader.piece());
                        break;
                    }
                    headBytes.append(reader.piece());
                    linkproto::LinkAnswerHead decoded;
                    switch (linkproto::DecodeLinkAnswerHead(headBytes, reader.length(), &decoded)) {
                        case linkproto::HeadDecode::Incomplete:
                            break;
                        case linkproto::HeadDecode::Malformed:
                            return malformed();
                        case linkproto::HeadDecode::Ok:
                            head = std::move(decoded);
                            if (wantText && qsizetype(reader.length()) > head->payloadOffset) {
                                if (prefixed) {
                                    utf8.emplace();
                                    utf8->Reserve(
                                        std::min(qsizetype(reader.length()) - head->payloadOffset,
                                                 kFirstRoom));
                                } else {
                                    text.emplace();
                                }
                            }
                            takePayload(QByteArrayView(headBytes).sliced(head->payloadOffset));
                            headBytes = QByteArray();
                            break;
                    }
                    break;
                }
            }
        }
    }
    if (prefixed && head->status == int(linkproto::Status::Sent) && (badPrefix || !prefixDone)) {
        return malformed();
    }
    answer->status = linkproto::Status(head->status);
    answer->explanation = std::move(head->explanation);
    if (text) {
        answer->text = text->Finish();
    }
    if (utf8) {
        answer->utf8 = utf8->Finish();
    }
    return answer->status;
}

bool SocketLink::PeerHungUp() const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) {
        return false;
    }
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        return true;
    }
    // Nothing is owed to us between operations: readable means closed, or out of step.
    return (p.revents & POLLIN) != 0;
}

void SocketLink::Disconnect() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace chatlink

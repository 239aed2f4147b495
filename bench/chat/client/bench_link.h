// What the link benchmarks share: the Qt application, the chat client's link server on a thread
// of its own, and the floor: a bare server that answers each 4-byte request with a 4-byte length
// and its bytes, and the reader that asks it.
#pragma once

#include "chat/client/link_host.h"
#include "chat/client/link_server.h"
#include "common/linkproto/socket_path.h"

#include <QCoreApplication>
#include <QThread>

#include <thread>

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace bench_link {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "link benchmark";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The chat client's link server on a thread with its own event loop.
class ServerThread {
public:
    ServerThread(client::LinkHost& host, const QString& path) {
        App();
        anchor_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &anchor_,
            [&] {
                server_ = new client::LinkServer(host);
                server_->Listen(path, nullptr);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread() {
        QMetaObject::invokeMethod(
            &anchor_, [&] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

private:
    QThread thread_;
    QObject anchor_;
    client::LinkServer* server_ = nullptr;
};

// A bare server: for each 4-byte request, a 4-byte length and `bytes` in one send; with `once`,
// one answer a connection, which it then closes.
class BareServer {
public:
    BareServer(const QString& path, const QByteArray& bytes, bool once) : bytes_(bytes) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = linkproto::LinkSocketAddress(path).value();
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        thread_ = std::thread([this, once] {
            for (;;) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0) {
                    return;
                }
                char request[4];
                while (::recv(fd, request, 4, MSG_WAITALL) == 4) {
                    // The length and the bytes in one call, as the link's server sends an
                    // answer: the reader is woken once for a short answer, not twice.
                    const quint32 n = quint32(bytes_.size());
                    unsigned char head[4] = {
                        static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                        static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
                    iovec parts[2] = {{head, 4},
                                      {const_cast<char*>(bytes_.constData()), size_t(n)}};
                    msghdr message{};
                    message.msg_iov = parts;
                    message.msg_iovlen = 2;
                    while (message.msg_iovlen > 0) {
                        ssize_t w = ::sendmsg(fd, &message, MSG_NOSIGNAL);
                        if (w <= 0) {
                            break;
                        }
                        for (; message.msg_iovlen > 0 && size_t(w) >= message.msg_iov->iov_len;
                             --message.msg_iovlen, ++message.msg_iov) {
                            w -= ssize_t(message.msg_iov->iov_len);
                        }
                        if (message.msg_iovlen > 0) {
                            message.msg_iov->iov_base =
                                static_cast<char*>(message.msg_iov->iov_base) + w;
                            message.msg_iov->iov_len -= size_t(w);
                        }
                    }
                    if (once) {
                        break;
                    }
                }
                ::close(fd);
            }
        });
    }
    ~BareServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

private:
    QByteArray bytes_;
    int listener_ = -1;
    std::thread thread_;
};

inline int Connect(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = linkproto::LinkSocketAddress(path).value();
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Asks on `fd` and reads one answer into `bytes`, whose room is reused; its size, or 0 on
// failure.
inline qsizetype Ask(int fd, QByteArray& bytes) {
    if (::send(fd, "ask!", 4, MSG_NOSIGNAL) != 4) {
        return 0;
    }
    unsigned char head[4];
    if (::recv(fd, head, 4, MSG_WAITALL) != 4) {
        return 0;
    }
    const quint32 n = (quint32(head[0]) << 24) | (quint32(head[1]) << 16) |
                      (quint32(head[2]) << 8) | quint32(head[3]);
    bytes.resize(qsizetype(n));
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t r = ::recv(fd, bytes.data() + got, size_t(bytes.size() - got), 0);
        if (r <= 0) {
            return 0;
        }
        got += r;
    }
    return got;
}

// One answer over a connection of its own, as a program that connects for each read.
inline qsizetype AskOnce(const QString& path, QByteArray& bytes) {
    const int fd = Connect(path);
    const qsizetype got = fd >= 0 ? Ask(fd, bytes) : 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return got;
}

}  // namespace bench_link

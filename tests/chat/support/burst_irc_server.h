// A scripted IRC server on a thread of its own, for bursts: it welcomes one client into
// #velmora with plain blocking sockets, then writes whatever it is given as fast as the client
// takes it. Being on its own thread, it keeps writing while the client's thread is busy.
#pragma once

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace chat_test {

class BurstIrcServer {
public:
    BurstIrcServer() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listen_, 1);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~BurstIrcServer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        shutdown(listen_, SHUT_RDWR);
        if (client_ >= 0) {
            shutdown(client_, SHUT_RDWR);
        }
        thread_.join();
        close(listen_);
        if (client_ >= 0) {
            close(client_);
        }
    }

    quint16 port() const { return port_; }
    // Queues bytes to write to the client once it is in the channel.
    void Write(QByteArray bytes) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(bytes));
        }
        wake_.notify_all();
    }
    // Bytes written so far.
    qint64 written() const { return written_; }
    // Waits until the client is in the channel, then reads what it sends until `text` comes
    // (at once for an empty text); false when either takes longer than `ms` milliseconds. Reads
    // on the caller's thread while the server's thread writes.
    bool WaitForClient(const QByteArray& text, int ms) {
        for (; !joined_; --ms) {
            if (ms <= 0) {
                return false;
            }
            usleep(1000);
        }
        char buf[4096];
        while (!heard_.contains(text)) {
            pollfd p{client_, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) {
                return false;
            }
            const ssize_t n = read(client_, buf, sizeof buf);
            if (n <= 0) {
                return false;
            }
            heard_.append(buf, n);
            heard_ = heard_.right(4096 + text.size());
        }
        return true;
    }

private:
    void Run() {
        client_ = accept(listen_, nullptr, nullptr);
        if (client_ < 0) {
            return;
        }
        // Each write goes out at once: otherwise a short one waits for the client to
        // acknowledge the last, which it may delay by tens of milliseconds.
        const int one = 1;
        setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Welcome after NICK and USER; answer the JOIN.
        QByteArray got;
        char buf[4096];
        bool welcomed = false;
        while (!got.contains("JOIN ")) {
            const ssize_t n = read(client_, buf, sizeof buf);
            if (n <= 0) {
                return;
            }
            got.append(buf, n);
            if (!welcomed && got.contains("USER ")) {
                welcomed = true;
                Send(":srv 001 Kim :Welcome\r\n");
            }
        }
        Send(
            ":Kim!k@h JOIN #velmora\r\n:srv 353 Kim = #velmora :Kim Zed\r\n"
            ":srv 366 Kim #velmora :End of NAMES\r\n");
        joined_ = true;
        for (;;) {
            QByteArray next;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) {
                    return;
                }
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            if (!Send(next)) {
                return;
            }
        }
    }
    bool Send(const QByteArray& bytes) {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n =
                send(client_, bytes.constData() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            at += n;
            written_ += n;
        }
        return true;
    }

    int listen_ = -1;
    std::atomic<int> client_{-1};
    std::atomic<bool> joined_{false};
    QByteArray heard_;  // the client's last bytes, read by WaitForClient
    quint16 port_ = 0;
    std::atomic<qint64> written_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QByteArray> queue_;
    bool stop_ = false;
    std::thread thread_;
};

// `count` channel lines from Zed, each `textBytes` long, numbered from `first`.
inline QByteArray ChannelLines(int first, int count, int textBytes) {
    QByteArray out;
    out.reserve(qsizetype(count) * (textBytes + 40));
    const QByteArray filler(textBytes, 'x');
    for (int i = first; i < first + count; ++i) {
        QByteArray number = QByteArray::number(i);
        out += ":Zed!z@h PRIVMSG #velmora :" + number + ' ' +
               filler.left(std::max<qsizetype>(0, textBytes - number.size() - 1)) + "\r\n";
    }
    return out;
}

// `count` avatars User<first>... coming into #velmora, one JOIN each.
inline QByteArray JoinLines(int first, int count) {
    QByteArray out;
    out.reserve(qsizetype(count) * 40);
    for (int i = first; i < first + count; ++i) {
        out += ":User" + QByteArray::number(i) + "!u@h JOIN :#velmora\r\n";
    }
    return out;
}

// The same avatars leaving again: every other one parts, the rest quit.
inline QByteArray LeaveLines(int first, int count) {
    QByteArray out;
    out.reserve(qsizetype(count) * 40);
    for (int i = first; i < first + count; ++i) {
        out += ":User" + QByteArray::number(i) +
               (i % 2 ? "!u@h PART #velmora :bye\r\n" : "!u@h QUIT :gone\r\n");
    }
    return out;
}

}  // namespace chat_test

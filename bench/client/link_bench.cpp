// LinkGetAllText of a million-line transcript, against the same bytes sent over a bare local
// socket in the same run: what the link costs over the transfer itself.
#include "chatlink/socket_link.h"
#include "client/link_server.h"
#include "linkproto/link_wire.h"
#include "linkproto/socket_path.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A million lines of about 50 bytes each, as a game chat reads, joined with CR LF.
QByteArray MillionLineTranscript() {
    static const char* const names[] = {"Mirela Vast", "Dealer Orin", "Kestrel", "Tamsin Roe"};
    static const char* const says[] = {"raise 20, I hold three queens", "discard 1 4 5", "call",
                                       "Hand 4412 begins, ante 5", "fold, too rich"};
    QByteArray text =
        QStringLiteral("*** Welcome to Velmora,\u00a0the locale of cards ***").toUtf8();
    text.reserve(56 << 20);
    char line[128];
    for (int i = 1; i < 1000000; ++i) {
        const int n =
            std::snprintf(line, sizeof line, "\r\n[%02d:%02d:%02d] %s: %s", (i / 3600) % 24,
                          (i / 60) % 60, i % 60, names[i % 4], says[i % 5]);
        text.append(line, n);
    }
    return text;
}

const QByteArray& Transcript() {
    static const QByteArray text = MillionLineTranscript();
    return text;
}

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "link_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class BenchHost : public velmora::LinkHost {
public:
    QByteArray TranscriptText() const override { return Transcript(); }
    velmora::SendResult Send(int, const QString&, const QString&) override { return {}; }
};

// The chat client's link server on a thread with its own event loop.
class LinkServerThread {
public:
    explicit LinkServerThread(const QString& path) {
        App();
        anchor_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &anchor_,
            [&] {
                server_ = new velmora::LinkServer(host_);
                server_->Listen(path, nullptr);
            },
            Qt::BlockingQueuedConnection);
    }
    ~LinkServerThread() {
        QMetaObject::invokeMethod(
            &anchor_, [&] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

private:
    BenchHost host_;
    QThread thread_;
    QObject anchor_;
    velmora::LinkServer* server_ = nullptr;
};

sockaddr_un Address(const QString& path) {
    return chatlink::LinkSocketAddress(path).value();
}

// The bare transfer: for every connection, a 4-byte length and the bytes, then close.
class RawServerThread {
public:
    explicit RawServerThread(const QString& path) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(path);
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        thread_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0) {
                    return;
                }
                const QByteArray& bytes = Transcript();
                const quint32 n = quint32(bytes.size());
                const unsigned char head[4] = {
                    static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                    static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
                ::send(fd, head, 4, MSG_NOSIGNAL);
                qsizetype sent = 0;
                while (sent < bytes.size()) {
                    const ssize_t w = ::send(fd, bytes.constData() + sent,
                                             size_t(bytes.size() - sent), MSG_NOSIGNAL);
                    if (w <= 0) {
                        break;
                    }
                    sent += w;
                }
                ::close(fd);
            }
        });
    }
    ~RawServerThread() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

private:
    int listener_ = -1;
    std::thread thread_;
};

// Receives the bytes into `bytes`, whose room is reused from one fetch to the next.
void RawFetch(const QString& path, QByteArray& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(path);
    bytes.resize(0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        unsigned char head[4];
        if (::recv(fd, head, 4, MSG_WAITALL) == 4) {
            const quint32 n = (quint32(head[0]) << 24) | (quint32(head[1]) << 16) |
                              (quint32(head[2]) << 8) | quint32(head[3]);
            bytes.resize(qsizetype(n));
            qsizetype got = 0;
            while (got < bytes.size()) {
                const ssize_t r = ::recv(fd, bytes.data() + got, size_t(bytes.size() - got), 0);
                if (r <= 0) {
                    break;
                }
                got += r;
            }
        }
    }
    ::close(fd);
}

void BM_LinkGetAllText(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/link");
    LinkServerThread server(path);
    chatlink::SocketLink link(path, std::chrono::seconds(30));
    qsizetype length = 0;
    chatlink::LinkCallbacks callbacks;
    callbacks.onAllText = [&](const QString& text) { length = text.size(); };
    link.InitLink(QStringLiteral("bench"), callbacks);
    link.LinkRegister(QStringLiteral("bench"));
    for (auto _ : state) {
        const int status = link.LinkGetAllText(QStringLiteral("bench"));
        if (status != 0 || length == 0) {
            state.SkipWithError("the link failed");
            break;
        }
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * Transcript().size());
}
BENCHMARK(BM_LinkGetAllText)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs `fetch` (which returns how many bytes or characters it got) against the bare server.
template <typename Fetch>
void RawBenchmark(benchmark::State& state, Fetch fetch) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/raw");
    RawServerThread server(path);
    for (auto _ : state) {
        if (fetch(path) == 0) {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * Transcript().size());
}

// The same bytes over a bare socket, one connection each time, into a buffer kept throughout.
void BM_RawTransfer(benchmark::State& state) {
    QByteArray bytes;
    RawBenchmark(state, [&](const QString& path) {
        RawFetch(path, bytes);
        benchmark::DoNotOptimize(bytes.constData());
        return bytes.size() == Transcript().size() ? bytes.size() : 0;
    });
}
BENCHMARK(BM_RawTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same, into a new buffer each time, as a reader must that keeps what it received.
void BM_RawTransferNewBuffer(benchmark::State& state) {
    RawBenchmark(state, [](const QString& path) {
        QByteArray bytes;
        RawFetch(path, bytes);
        benchmark::DoNotOptimize(bytes.constData());
        return bytes.size() == Transcript().size() ? bytes.size() : 0;
    });
}
BENCHMARK(BM_RawTransferNewBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare transfer, then the whole text decoded into a new string at once: what the link would
// cost if it decoded after the transfer rather than as the bytes arrive.
void BM_RawTransferAndDecode(benchmark::State& state) {
    QByteArray bytes;
    RawBenchmark(state, [&](const QString& path) {
        RawFetch(path, bytes);
        const QString text = QString::fromUtf8(bytes);
        benchmark::DoNotOptimize(text.constData());
        return text.size();
    });
}
BENCHMARK(BM_RawTransferAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// LinkGetAllText of a million-line transcript, against the same bytes sent over a bare local
// socket in the same run: what the link costs over the transfer itself.
#include "bench_link.h"
#include "chat/client/link_server.h"
#include "common/linkproto/link_wire.h"
#include "common/linkproto/socket_path.h"
#include "player/chatlink/socket_link.h"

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

class BenchHost : public client::LinkHost {
public:
    QByteArray TranscriptText() const override { return Transcript(); }
    client::SendResult Send(int, const QString&, const QString&) override { return {}; }
};

// Receives the bytes into `bytes`, whose room is reused from one fetch to the next.
void RawFetch(const QString& path, QByteArray& bytes) {
    bytes.resize(0);
    bench_link::AskOnce(path, bytes);
}

void BM_LinkGetAllText(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/link");
    BenchHost host;
    bench_link::ServerThread server(host, path);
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
    bench_link::BareServer server(path, Transcript(), true);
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

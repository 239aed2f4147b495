// A million channel lines from an IRC server over a loopback socket: into the whole client
// (connection, transcript, chat view), against a bare read-and-split of the same bytes from the
// same server in the same run, which is the floor any client pays (two floors: Qt's socket
// buffer unbounded, and bounded as the client bounds its own), and against WeeChat
// (weechat-headless, when installed) fed the same lines by the same server.
#include "bare_irc_reader.h"
#include "burst_irc_server.h"
#include "chat/client/client_core.h"
#include "chat/client/client_window.h"
#include "chat/client/irc_backend.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

constexpr int kLines = 1000000;
constexpr int kTextBytes = 60;  // about 95 bytes a line on the wire

const QByteArray& Burst() {
    static const QByteArray bytes = chat_test::ChannelLines(1, kLines, kTextBytes);
    return bytes;
}

// Runs the event loop until `done`, checking every millisecond.
void RunUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(1);
    if (!done()) {
        loop.exec();
    }
}

void BM_ClientIngest(benchmark::State& state) {
    const QByteArray& burst = Burst();
    for (auto _ : state) {
        state.PauseTiming();
        chat_test::BurstIrcServer server;
        irc::IrcConnection::Settings settings;
        settings.port = server.port();
        settings.nick = QStringLiteral("Kim");
        client::IrcBackend backend(settings);
        client::ClientCore core(backend);
        client::ClientWindow window(core);
        window.show();
        backend.Start();
        RunUntil(
            [&] { return backend.connection().state() == irc::IrcConnection::State::InChannel; });
        const qsizetype before = core.transcript().LineCount();
        state.ResumeTiming();
        server.Write(burst);
        RunUntil([&] { return core.transcript().LineCount() - before >= kLines; });
        window.FlushLines();
        state.PauseTiming();
        backend.Stop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(state.iterations() * burst.size());
}

// Reads with the socket's read buffer bounded to `readBufferBytes` (0: unbounded).
void BareReadAndSplit(benchmark::State& state, qint64 readBufferBytes) {
    const QByteArray& burst = Burst();
    for (auto _ : state) {
        state.PauseTiming();
        chat_test::BurstIrcServer server;
        BareIrcReader reader(server.port(), readBufferBytes);
        RunUntil([&] { return reader.lines() >= 0; });
        state.ResumeTiming();
        server.Write(burst);
        RunUntil([&] { return reader.lines() >= kLines; });
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(state.iterations() * burst.size());
}

// Qt's socket buffers whatever the system has ready, so a reader that falls behind reads many
// megabytes at a time into new memory, and how long that takes depends on whether the memory was
// in use before: this floor varies most from run to run.
void BM_BareReadAndSplit(benchmark::State& state) {
    BareReadAndSplit(state, 0);
}

// The same with the read buffer bounded to 1 MiB, as the client bounds its own: memory is
// reused, and the floor is steady.
void BM_BareReadAndSplitBoundedBuffer(benchmark::State& state) {
    BareReadAndSplit(state, 1 << 20);
}

// WeeChat, headless, in a home folder of its own with only its IRC plugin, joined to the same
// server's channel, fed the same lines. The server then sends a PING: WeeChat answers it only
// once every line before it has been handled and put into the channel's buffer, so its PONG
// ends the timing.
void BM_WeechatIngest(benchmark::State& state) {
    const QString weechat = QStandardPaths::findExecutable(QStringLiteral("weechat-headless"));
    if (weechat.isEmpty()) {
        state.SkipWithError("weechat-headless is not installed");
        return;
    }
    const QByteArray burst = Burst() + ":srv PING :velmora-burst-done\r\n";
    for (auto _ : state) {
        state.PauseTiming();
        chat_test::BurstIrcServer server;
        QTemporaryDir home;
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());  // it draws on a terminal
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(weechat, {QStringLiteral("--dir"), home.path(), QStringLiteral("--plugins"),
                                QStringLiteral("irc"), QStringLiteral("--no-script"),
                                QStringLiteral("--run-command"),
                                QStringLiteral("/server add bench 127.0.0.1/%1 -nicks=Kim "
                                               "-autojoin=#velmora;/connect bench")
                                    .arg(server.port())});
        const bool joined = server.WaitForClient({}, 30000);
        state.ResumeTiming();
        server.Write(burst);
        const bool done = joined && server.WaitForClient("velmora-burst-done", 1800000);
        state.PauseTiming();
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        state.ResumeTiming();
        if (!done) {
            state.SkipWithError("WeeChat did not answer the PING after the lines");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(state.iterations() * Burst().size());
}

BENCHMARK(BM_BareReadAndSplit)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_BareReadAndSplitBoundedBuffer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_ClientIngest)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();
// Once: WeeChat is far slower over the million lines than the runs above.
BENCHMARK(BM_WeechatIngest)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

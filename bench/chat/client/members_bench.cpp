// Avatars coming into the channel as fast as a scripted IRC server can write their JOIN lines,
// timed until the member list holds them all:
//   WindowJoins: the whole client (connection, transcript, member model, window with its list
//     and transcript view), with a side program asking the link every 50 ms meanwhile; the
//     slowest answer is the counter link_max_ms.
//   WindowJoinsThenLeaves: the same avatars then all leaving again (half part, half quit).
//   CoreJoins: the same joins without the window: connection, transcript and member model.
//   BareReadAndSplit: the floor any client pays, reading the same bytes from the same server
//     and cutting them into lines.
#include "bare_irc_reader.h"
#include "burst_irc_server.h"
#include "chat/client/client_core.h"
#include "chat/client/client_window.h"
#include "chat/client/irc_backend.h"
#include "chat/client/link_server.h"
#include "chat/client/member_model.h"
#include "link_probe.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QListView>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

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

double Milliseconds(chat_test::ProbeClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The client joined to the scripted server's channel, with Kim and Zed present.
struct Client {
    explicit Client(const chat_test::BurstIrcServer& server, bool withWindow)
        : backend([&] {
              irc::IrcConnection::Settings settings;
              settings.port = server.port();
              settings.nick = QStringLiteral("Kim");
              return settings;
          }()),
          core(backend) {
        if (withWindow) {
            window = std::make_unique<client::ClientWindow>(core);
            window->show();
            list = window->members()->model();
        } else {
            model = std::make_unique<client::MemberModel>(backend);
            list = model.get();
        }
        backend.Start();
        RunUntil(
            [&] { return backend.connection().state() == irc::IrcConnection::State::InChannel; });
    }
    ~Client() { backend.Stop(); }

    client::IrcBackend backend;
    client::ClientCore core;
    std::unique_ptr<client::ClientWindow> window;
    std::unique_ptr<client::MemberModel> model;
    const QAbstractItemModel* list = nullptr;
};

void Joins(benchmark::State& state, bool withWindow, bool thenLeave) {
    const int members = int(state.range(0));
    const QByteArray joins = chat_test::JoinLines(1, members);
    const QByteArray leaves = chat_test::LeaveLines(1, members);
    double slowest = 0;
    int answers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        chat_test::BurstIrcServer server;
        Client c(server, withWindow);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("link"));
        client::LinkServer link(c.core);
        link.Listen(path, nullptr);
        std::unique_ptr<chat_test::LinkProber> prober;
        if (withWindow) {
            prober = std::make_unique<chat_test::LinkProber>(path);
        }
        state.ResumeTiming();
        server.Write(joins);
        RunUntil([&] { return c.list->rowCount() == members + 2; });
        if (thenLeave) {
            server.Write(leaves);
            RunUntil([&] { return c.list->rowCount() == 2; });
        }
        state.PauseTiming();
        bool unanswered = false;
        if (prober) {
            prober->Stop();
            slowest = std::max(slowest, Milliseconds(prober->slowest()));
            answers += prober->asked() - prober->unanswered();
            unanswered = prober->unanswered() > 0;
        }
        state.ResumeTiming();
        if (unanswered) {
            state.SkipWithError("the link left a request unanswered");
            break;
        }
    }
    if (withWindow) {
        state.counters["link_max_ms"] = slowest;
        state.counters["link_answers"] = answers;
    }
    state.SetItemsProcessed(state.iterations() * members * (thenLeave ? 2 : 1));
}

void BM_WindowJoins(benchmark::State& state) {
    Joins(state, /*withWindow=*/true, /*thenLeave=*/false);
}
void BM_WindowJoinsThenLeaves(benchmark::State& state) {
    Joins(state, /*withWindow=*/true, /*thenLeave=*/true);
}
void BM_CoreJoins(benchmark::State& state) {
    Joins(state, /*withWindow=*/false, /*thenLeave=*/false);
}

void BM_BareReadAndSplit(benchmark::State& state) {
    const int members = int(state.range(0));
    const QByteArray joins = chat_test::JoinLines(1, members);
    for (auto _ : state) {
        state.PauseTiming();
        chat_test::BurstIrcServer server;
        BareIrcReader reader(server.port());
        RunUntil([&] { return reader.lines() >= 0; });
        state.ResumeTiming();
        server.Write(joins);
        RunUntil([&] { return reader.lines() >= members; });
    }
    state.SetItemsProcessed(state.iterations() * members);
}

void Shape(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
}

BENCHMARK(BM_BareReadAndSplit)->Arg(10000)->Apply(Shape);
BENCHMARK(BM_CoreJoins)->Arg(10000)->Apply(Shape);
BENCHMARK(BM_WindowJoins)->Arg(1000)->Arg(4000)->Arg(10000)->Arg(20000)->Apply(Shape);
BENCHMARK(BM_WindowJoinsThenLeaves)->Arg(10000)->Apply(Shape);

}  // namespace

// Get Cards as the user clicks it: the program's real window (offscreen), its real card library
// drawing the hand, its SocketLink, and a real velmora-client core (the practice locale, the
// transcript store and the link server) on a thread of its own, holding a game whose dealer's
// banner and deal have 10 k, 100 k or 1 M lines of chatter between them. Beside it, in the same
// run, the floor: 50 lines' bytes asked for and answered over a bare socket, paced as the clicks.
//
//   GetCardsThroughTheWindow: a click of the Get Cards button, from the press to the hand drawn
//                             on the window, when 50 lines came since the click before. Each
//                             click comes 2 ms after the lines, the spool file is written between
//                             the clicks (as the window does once a click is drawn), and the turn
//                             alert reads the chat only in the clicks. The counter p50_us is the
//                             median of the single clicks, `faults` the page faults a click took
//                             in the program's thread.
//   FirstGetCardsThroughTheWindow: the first Get Cards of the game, which reads the chatter and
//                             the deal that came after the program's registration into fresh
//                             memory; `faults` counts the page faults it took.
//   BareTransfer50:           the floor, each ask 2 ms after the answer before.
#include "bench/chat/client/bench_link.h"
#include "chat/client/client_core.h"
#include "chat/client/link_server.h"
#include "chat/client/local_locale.h"
#include "player/app/layout.h"
#include "player/app/main_window.h"
#include "player/chatlink/socket_link.h"
#include "player/game/dealer_messages.h"
#include "player/table/card_surface.h"
#include "player/table/deck_art.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;

const QString kUser = QStringLiteral("Ann");
const QString kDealer = QStringLiteral("Kim");
const QString kChatter = QStringLiteral("Bob");
constexpr int kNewLines = 50;
constexpr auto kBetweenClicks = 2ms;

QString Chatter(int i) {
    return QStringLiteral("line %1 of chatter in the locale, nothing to see")
        .arg(i, 7, 10, QLatin1Char('0'));
}

// The folders the program and the client use, private to this run; made before the
// application (see main), which reads them.
QTemporaryDir& Folders() {
    static QTemporaryDir dir;
    static const bool set = [] {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            QFile::setPermissions(
                path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv(name, QFile::encodeName(path));
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        return true;
    }();
    (void)set;
    return dir;
}

// velmora-client without its window, on a thread with its own event loop: the practice locale
// (the user, the dealer and a talker), the core that keeps the transcript, and the link server.
class ChatClient {
public:
    explicit ChatClient(const QString& path) {
        anchor_.moveToThread(&thread_);
        thread_.start();
        Run([&] {
            locale_ = std::make_unique<client::LocalLocale>(kUser);
            core_ = std::make_unique<client::ClientCore>(*locale_);
            locale_->Start();
            locale_->Enter(kDealer);
            locale_->Enter(kChatter);
            server_ = std::make_unique<client::LinkServer>(*core_);
            listening_ = server_->Listen(path, nullptr);
        });
    }
    ~ChatClient() {
        Run([&] {
            server_.reset();
            core_.reset();
            locale_.reset();
        });
        thread_.quit();
        thread_.wait();
    }
    bool listening() const { return listening_; }

    // Runs `work` on the client's thread, with the locale at hand, and waits for it.
    void Run(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&anchor_, work, Qt::BlockingQueuedConnection);
    }
    void Say(const QString& name, const QString& text) {
        Run([&] { locale_->SayAs(name, text); });
    }
    void Deal() {
        Run([&] { locale_->EspAs(kDealer, kUser, QStringLiteral("DEAL1205334007")); });
    }
    // `count` lines of chatter, numbered from `first`.
    void Chat(int first, int count) {
        Run([&] {
            for (int i = first; i < first + count; ++i) {
                locale_->SayAs(kChatter, Chatter(i));
            }
        });
    }

private:
    QThread thread_;
    QObject anchor_;
    std::unique_ptr<client::LocalLocale> locale_;
    std::unique_ptr<client::ClientCore> core_;
    std::unique_ptr<client::LinkServer> server_;
    bool listening_ = false;
};

// The program: its window with the real card library, on the link at `path`.
class Program {
public:
    explicit Program(const QString& path)
        : surface_(QSize(app::Tw(7335), app::Tw(7200)), app::kLightYellow),
          link_(path, std::chrono::seconds(30)) {
        deck_ = table::DeckArt::Load(table::DefaultDeckFile(), &error_);
        if (!deck_) {
            return;
        }
        deck_->InitializeDeck(&surface_, Folders().filePath(QStringLiteral("rodir.lock")));
        app::RodirEdozaz::Parts parts;
        parts.cards = deck_.get();
        parts.surface = &surface_;
        parts.link = &link_;
        parts.showMessage = [this](const QString& text) { error_ = text; };
        // The shuffle shown at registration is for the eyes: here it ends at once.
        parts.environment.monotonicSeconds = [t = 0.0]() mutable { return t += 1.0; };
        parts.environment.sleepSeconds = [](double) {};
        window_ = std::make_unique<app::RodirEdozaz>(std::move(parts));
        window_->StartUp();
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_.get())) {
            error_ = QStringLiteral("the window was not shown");
        }
    }
    ~Program() {
        if (window_) {
            window_->close();
        }
    }
    bool ok() const { return window_ && error_.isEmpty(); }
    const QString& error() const { return error_; }
    app::RodirEdozaz& window() { return *window_; }

    void Click(const char* button) {
        QTest::mouseClick(window_->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }
    // What the window leaves for after a click (the spool file), done.
    void Settle() { QCoreApplication::processEvents(); }
    bool Dealt() {
        return window_->game().state().Hand[1] == 12 && window_->game().state().Hand[5] == 7;
    }

private:
    table::CardSurface surface_;
    chatlink::SocketLink link_;
    std::unique_ptr<table::DeckArt> deck_;
    std::unique_ptr<app::RodirEdozaz> window_;
    QString error_;
};

long ThreadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// A game: the dealer's banner, the program registers, the roster, the program reads it (Get
// Players), then `chatter` lines and the deal.
struct LongGame {
    explicit LongGame(int chatter)
        : path(Folders().filePath(QStringLiteral("link-%1").arg(++made))),
          client(path),
          program(path) {
        if (!client.listening() || !program.ok()) {
            return;
        }
        client.Say(kDealer, game::BuildDealerMarker());
        program.Click("NewGame");
        program.Settle();
        client.Say(kDealer, QStringLiteral("Player 1 - Ann"));
        client.Say(kDealer, QStringLiteral("Player 2 - Bob"));
        program.Click("GetPlayers");
        program.Settle();
        client.Chat(0, chatter);
        client.Deal();
        next = chatter;
    }
    static inline int made = 0;
    QString path;
    ChatClient client;
    Program program;
    int next = 0;  // the number of the next line of chatter
};

void GetCardsThroughTheWindow(benchmark::State& state) {
    LongGame game(int(state.range(0)));
    if (!game.program.ok()) {
        state.SkipWithError(game.program.error().toStdString().c_str());
        return;
    }
    game.program.Click("GetCards");  // reads the chatter and the deal, once
    game.program.Settle();
    std::vector<std::chrono::nanoseconds> times;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game.program.Settle();
        game.client.Chat(game.next, kNewLines);
        game.next += kNewLines;
        std::this_thread::sleep_for(kBetweenClicks);
        state.ResumeTiming();
        const long faultsBefore = ThreadPageFaults();
        const auto start = std::chrono::steady_clock::now();
        game.program.Click("GetCards");
        times.push_back(std::chrono::steady_clock::now() - start);
        faults += ThreadPageFaults() - faultsBefore;
    }
    game.program.Settle();
    if (!game.program.Dealt()) {
        state.SkipWithError("the hand was not drawn");
        return;
    }
    auto middle = times.begin() + std::ptrdiff_t(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    state.counters["p50_us"] = std::chrono::duration<double, std::micro>(*middle).count();
    state.counters["faults"] = double(faults) / double(state.iterations());
}

void FirstGetCardsThroughTheWindow(benchmark::State& state) {
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<LongGame>(int(state.range(0)));
        if (!game->program.ok()) {
            state.SkipWithError(game->program.error().toStdString().c_str());
            return;
        }
        state.ResumeTiming();
        const long faultsBefore = ThreadPageFaults();
        game->program.Click("GetCards");
        faults += ThreadPageFaults() - faultsBefore;
        state.PauseTiming();
        game->program.Settle();
        const bool dealt = game->program.Dealt();
        game.reset();
        state.ResumeTiming();
        if (!dealt) {
            state.SkipWithError("the hand was not drawn");
            return;
        }
    }
    state.counters["faults"] = double(faults) / double(state.iterations());
}

void BareTransfer50(benchmark::State& state) {
    QByteArray bytes;
    for (int i = 0; i < kNewLines; ++i) {
        bytes += "\r\n" + (kChatter + QStringLiteral(": ") + Chatter(i)).toUtf8();
    }
    static int made = 0;
    const QString path = Folders().filePath(QStringLiteral("bare-%1").arg(++made));
    bench_link::BareServer server(path, bytes, false);
    const int fd = bench_link::Connect(path);
    QByteArray answer;
    std::vector<std::chrono::nanoseconds> times;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(kBetweenClicks);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const qsizetype got = bench_link::Ask(fd, answer);
        times.push_back(std::chrono::steady_clock::now() - start);
        if (got != bytes.size()) {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
    ::close(fd);
    auto middle = times.begin() + std::ptrdiff_t(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    state.counters["p50_us"] = std::chrono::duration<double, std::micro>(*middle).count();
}

// The transcript grows by 50 lines a click, so the clicks are counted, not timed to a minimum.
BENCHMARK(GetCardsThroughTheWindow)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(300)
    ->Repetitions(5);
BENCHMARK(FirstGetCardsThroughTheWindow)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BareTransfer50)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(300)
    ->Repetitions(5);

}  // namespace

// The application is main's, so it lives while the benchmarks run and is gone before the
// statics of Qt and of this program are destroyed at exit.
int main(int argc, char** argv) {
    Folders();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

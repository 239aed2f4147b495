// The real Get Cards and Register clicks, end to end: the chat client's link server on a thread
// of its own serving a transcript of 10 k, 100 k and 1 M lines, the program's SocketLink, the
// spool file, the search and the drawing (into the recording card library). Beside them, in the
// same run, the floors: the same bytes over a bare socket, and a memchr pass over them.
//
//   ClickAfterNewLines: a click when 50 lines arrived since the one before. As in the window,
//                       the spool file is written once the click is over, outside the timing;
//                       the counter spool_us is that write's mean time. Each click comes 2 ms
//                       after the lines (a user's comes seconds later): a file written just
//                       before leaves the system busy for a moment, which is not the click's.
//   ...SpoolInClick:    the same with the spool file written inside the click.
//   ...NoSpool:         the same without a spool file, to tell the link's part from the spool's.
//   FirstClick:         the first click of a program (the whole transcript comes once).
//   ...InMemory:        the same clicks with the link answered from memory, text decoded, no
//                       spool: the click's own work, which no transfer can spare.
//   LinkNewText50:      the link alone: SocketLink's read of 50 new lines from the client's link
//                       server, back to back (/0) or 2 ms after the answer before (/1).
//   BareTransfer50:     50 lines' bytes asked for and answered over a bare, open socket, back
//                       to back (/0) or each 2 ms after the answer before, as the clicks come (/1).
//   BareTransferWhole:  the whole transcript over a bare socket (a connection each time).
//   BareTransferWholeFresh: the same into memory made for it, as any first read has to: the
//                       transfer and the system's making of fresh pages.
//   BareTransferWholeToText: the same, then widened into a string whose room is reused: the
//                       least a program that kept the text as a string would pay (this one keeps
//                       it as UTF-8, as it came).
//   MemchrPass:         one memchr pass over the whole transcript's bytes.
//
// The clicks after new lines and the 50-line transfers also report p50_us, the median of their
// single clicks or asks: a repetition's mean moves with every stall of the machine. The clicks
// after new lines report `faults`, the page faults a click took in the program's thread: counted,
// not timed, so a load on the machine does not move it.
#include "bench_link.h"
#include "chat/client/link_server.h"
#include "common/linkproto/socket_path.h"
#include "player/chatlink/link_session.h"
#include "player/chatlink/socket_link.h"
#include "player/game/dealer_messages.h"
#include "player/game/game.h"
#include "recording_card_library.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace bench_link;

const QString kHost = QStringLiteral("Kim");
constexpr int kNewLines = 50;
// Between the lines' arrival and a click after new lines.
constexpr std::chrono::milliseconds kBetweenClicks{2};

QByteArray Chatter(int i) {
    return QStringLiteral("Bob: line %1 of chatter in the locale, nothing to see")
        .arg(i, 7, 10, QLatin1Char('0'))
        .toUtf8();
}

// `lines` lines of about 60 bytes: chatter, then near the end the banner, the roster and the deal.
QByteArray MakeTranscript(int lines) {
    const QByteArray tail[] = {
        (kHost + QStringLiteral(": ") + game::BuildDealerMarker()).toUtf8(),
        (kHost + QStringLiteral(": Player 1 - Ann")).toUtf8(),
        (kHost + QStringLiteral(": Player 2 - Bob")).toUtf8(),
        QByteArray("ESP from Kim: DEAL1205334007"),
        QByteArray("Ann: good luck to all of you at this table tonight"),
    };
    QByteArray text;
    text.reserve(qsizetype(lines) * 62);
    const int chatter = lines - int(std::size(tail));
    for (int i = 0; i < chatter; ++i) {
        text += Chatter(i);
        text += "\r\n";
    }
    for (size_t i = 0; i < std::size(tail); ++i) {
        text += tail[i];
        if (i + 1 < std::size(tail)) {
            text += "\r\n";
        }
    }
    return text;
}

const QByteArray& Transcript(int lines) {
    static std::map<int, QByteArray> cache;
    QByteArray& text = cache[lines];
    if (text.isEmpty()) {
        text = MakeTranscript(lines);
    }
    return text;
}

// The bytes of 50 new lines as they follow a transcript.
const QByteArray& NewLines() {
    static const QByteArray bytes = [] {
        QByteArray b;
        for (int i = 0; i < kNewLines; ++i) {
            b += "\r\n" + Chatter(9000000 + i);
        }
        return b;
    }();
    return bytes;
}

// A chat client's transcript that grows: lines are only added, in one session. Kept as
// velmora-client keeps it: blocks that are written once and never moved, handed out as views of
// what they held when asked; the whole text in one array is a copy.
class GrowingHost : public client::LinkHost {
public:
    static constexpr qsizetype kBlockBytes = 2 << 20;

    explicit GrowingHost(const QByteArray& text) { Add(text); }
    QByteArray TranscriptText() const override {
        QByteArray text;
        for (const QByteArray& piece : TranscriptPieces()) {
            text += piece;
        }
        return text;
    }
    QList<QByteArray> TranscriptPieces() const override {
        std::lock_guard lock(mutex_);
        return pieces_;  // shared, not copied, as the client's store hands its pieces out
    }
    QByteArray TranscriptSession() const override { return "bench-session"; }
    client::SendResult Send(int, const QString&, const QString&) override { return {}; }
    void Add(QByteArrayView bytes) {
        std::lock_guard lock(mutex_);
        while (!bytes.isEmpty()) {
            if (blocks_.empty() || blocks_.back().used == kBlockBytes) {
                blocks_.push_back({std::make_unique_for_overwrite<char[]>(kBlockBytes), 0});
                pieces_.append(QByteArray());
            }
            Block& last = blocks_.back();
            const qsizetype n = std::min(bytes.size(), kBlockBytes - last.used);
            std::memcpy(last.bytes.get() + last.used, bytes.data(), size_t(n));
            last.used += n;
            pieces_.last() = QByteArray::fromRawData(last.bytes.get(), last.used);
            bytes = bytes.sliced(n);
        }
    }

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        qsizetype used = 0;
    };
    mutable std::mutex mutex_;
    std::vector<Block> blocks_;
    QList<QByteArray> pieces_;  // pieces_[i] views blocks_[i] up to where it is written
};

// The program: its real SocketLink, the game with its spool file, a recording card library.
// With `spoolLater`, the spool file is written when RunLater is called, as the window does it
// once a click has been drawn.
struct Program {
    // An empty `spool`: no spool file is written.
    Program(const QString& path, const QString& spool, bool spoolLater = false)
        : Program(std::make_unique<chatlink::SocketLink>(path, std::chrono::seconds(30)), spool,
                  spoolLater) {}
    Program(std::unique_ptr<chatlink::ChatLink> chatLink, const QString& spool,
            bool spoolLater = false)
        : link(std::move(chatLink)),
          session(*link, QStringLiteral("Rodir Edozaz"),
                  {[this](const QString& text) { game->OnAllText(text); }, {}, {}}) {
        // The shuffle Register shows is an animation of about half a second: its clock runs
        // a second per reading, so it draws its backs without waiting.
        game::Game::Environment env;
        env.monotonicSeconds = [t = 0.0]() mutable { return t += 1.0; };
        env.sleepSeconds = [](double) {};
        if (spoolLater) {
            env.later = [this](std::function<void()> work) { later.push_back(std::move(work)); };
        }
        game = std::make_unique<game::Game>(cards, session, env);
        game->StartUp();
        game->SetSpoolPath(spool);
        game->TypeDealerName(kHost);
    }
    bool Dealt() const { return game->state().Hand[1] == 12 && game->state().Hand[5] == 7; }
    void RunLater() {
        for (auto& work : std::exchange(later, {})) {
            work();
        }
    }

    std::vector<std::function<void()>> later;

    std::unique_ptr<chatlink::ChatLink> link;
    testing_support::RecordingCardLibrary cards;
    chatlink::LinkSession session;
    std::unique_ptr<game::Game> game;
};

// Where a click's spool file is written, if at all.
enum class Spool { None, InTheClick, AfterTheClick };

struct Setup {
    Setup(int lines, Spool spool)
        : host(Transcript(lines)),
          path(dir.filePath(QStringLiteral("link"))),
          server(host, path),
          program(path, spool == Spool::None ? QString() : dir.filePath(QStringLiteral("temp.tmp")),
                  spool == Spool::AfterTheClick) {}
    QTemporaryDir dir;
    GrowingHost host;
    QString path;
    ServerThread server;
    Program program;
};

// A link answered from memory, its text already decoded: what a click costs beyond moving and
// decoding the bytes (keeping the new lines, the search, the drawing).
class MemoryLink : public chatlink::ChatLink {
public:
    // The whole text is handed over once, in an array of its own as a text read from the socket.
    explicit MemoryLink(const QByteArray& whole) : whole_(whole), added_(NewLines()) {
        whole_.detach();
    }
    int InitLink(const QString&, chatlink::LinkCallbacks) override { return linkproto::kLinkSent; }
    int LinkRegister(const QString&) override { return linkproto::kLinkSent; }
    int LinkGetAllText(const QString&) override { return linkproto::kLinkBadRequest; }
    int LinkCommunicate(const QString&, int, const QString&, const QString&) override {
        return linkproto::kLinkSent;
    }
    int LinkUnregister(const QString&) override { return linkproto::kLinkSent; }
    int KillLink() override { return linkproto::kLinkSent; }
    int LinkGetNewText(const QString&, const QByteArray& session, qint64 held,
                       chatlink::NewText* out) override {
        out->session = "memory";
        if (session != out->session || held == 0) {
            out->from = 0;
            out->bytes = whole_.size();
            out->text = std::exchange(whole_, QByteArray());
        } else {
            out->from = held;
            out->bytes = added_.size();
            out->text = added_;
        }
        return linkproto::kLinkSent;
    }

private:
    QByteArray whole_;
    QByteArray added_;
};

// Each timed step's own time, for its median: a repetition's mean is moved far by one stall of
// the machine among its many short clicks, the median of its clicks is not.
// Reported as the counter p50_us.
class StepTimes {
public:
    template <class Step>
    auto Time(Step&& step) {
        const auto start = std::chrono::steady_clock::now();
        struct Stop {
            StepTimes& times;
            std::chrono::steady_clock::time_point start;
            ~Stop() { times.times_.push_back(std::chrono::steady_clock::now() - start); }
        } stop{*this, start};
        return step();
    }
    void Report(benchmark::State& state) {
        if (times_.empty()) {
            return;
        }
        auto middle = times_.begin() + std::ptrdiff_t(times_.size() / 2);
        std::nth_element(times_.begin(), middle, times_.end());
        state.counters["p50_us"] = std::chrono::duration<double, std::micro>(*middle).count();
    }

private:
    std::vector<std::chrono::nanoseconds> times_;
};

// The page faults of the calling thread so far: on some virtual machines a fresh page's fault
// costs as much as the rest of a click, so a click's faults are reported beside its time.
long ThreadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

enum class Button { GetCards, Register };

void Click(Program& p, Button button) {
    if (button == Button::GetCards) {
        p.game->Play(game::Move::GetCards);
    } else {
        p.game->Play(game::Move::Register);
    }
    p.cards.calls.clear();
}

void ClickAfterNewLines(benchmark::State& state, Button button, Spool mode = Spool::AfterTheClick) {
    Setup s(int(state.range(0)), mode);
    const bool spoolLater = mode == Spool::AfterTheClick;
    Click(s.program, Button::GetCards);  // the whole text comes once, before
    s.program.RunLater();                // and is written to the spool file off the click
    s.program.game->WaitForSpool();
    // The spool file is written after each click, between the timed clicks: one pause an
    // iteration, as for the other variants, since pausing the clock costs time of its own.
    std::chrono::nanoseconds spool{0};
    auto writeSpool = [&] {
        const auto start = std::chrono::steady_clock::now();
        s.program.RunLater();
        spool += std::chrono::steady_clock::now() - start;
    };
    StepTimes clicks;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeSpool();
        s.host.Add(NewLines());
        std::this_thread::sleep_for(kBetweenClicks);
        state.ResumeTiming();
        const long faultsBefore = ThreadPageFaults();
        clicks.Time([&] { Click(s.program, button); });
        faults += ThreadPageFaults() - faultsBefore;
    }
    clicks.Report(state);
    state.counters["faults"] = double(faults) / double(state.iterations());
    writeSpool();
    if (spoolLater) {
        state.counters["spool_us"] =
            std::chrono::duration<double, std::micro>(spool).count() / double(state.iterations());
    }
    s.program.game->WaitForSpool();
    if (mode != Spool::None && (s.program.game->SpoolError() != QString() ||
                                QFileInfo(s.dir.filePath(QStringLiteral("temp.tmp"))).size() !=
                                    s.host.TranscriptText().size() + 2)) {
        state.SkipWithError("the spool file does not hold the transcript");
    }
    if (button == Button::GetCards && !s.program.Dealt()) {
        state.SkipWithError("the deal was not found");
    }
    if (s.program.game->controls().HostName != kHost) {
        state.SkipWithError("the dealer was not found");
    }
}

void GetCardsAfterNewLines(benchmark::State& state) {
    ClickAfterNewLines(state, Button::GetCards);
}
void RegisterAfterNewLines(benchmark::State& state) {
    ClickAfterNewLines(state, Button::Register);
}
// The same Get Cards click with no spool file: the link, the search and the drawing alone.
void GetCardsAfterNewLinesNoSpool(benchmark::State& state) {
    ClickAfterNewLines(state, Button::GetCards, Spool::None);
}
void GetCardsAfterNewLinesSpoolInClick(benchmark::State& state) {
    ClickAfterNewLines(state, Button::GetCards, Spool::InTheClick);
}

// A click after 50 new lines with the link answered from memory and no spool file.
void ClickAfterNewLinesInMemory(benchmark::State& state, Button button) {
    Program program(std::make_unique<MemoryLink>(Transcript(int(state.range(0)))), QString());
    Click(program, Button::GetCards);
    StepTimes clicks;
    for (auto _ : state) {
        clicks.Time([&] { Click(program, button); });
    }
    clicks.Report(state);
    if (button == Button::GetCards && !program.Dealt()) {
        state.SkipWithError("the deal was not found");
    }
    if (program.game->controls().HostName != kHost) {
        state.SkipWithError("the dealer was not found");
    }
}
void GetCardsAfterNewLinesInMemory(benchmark::State& state) {
    ClickAfterNewLinesInMemory(state, Button::GetCards);
}
void RegisterAfterNewLinesInMemory(benchmark::State& state) {
    ClickAfterNewLinesInMemory(state, Button::Register);
}

void FirstClick(benchmark::State& state, Button button) {
    const int lines = int(state.range(0));
    QTemporaryDir dir;
    GrowingHost host(Transcript(lines));
    const QString path = dir.filePath(QStringLiteral("link"));
    ServerThread server(host, path);
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        // As in the window, the spool file is written once the click is over.
        auto program =
            std::make_unique<Program>(path, dir.filePath(QStringLiteral("temp.tmp")), true);
        state.ResumeTiming();
        Click(*program, button);
        state.PauseTiming();
        program->RunLater();
        program->game->WaitForSpool();
        ok = ok && program->game->controls().HostName == kHost &&
             (button == Button::Register || program->Dealt());
        program.reset();
        state.ResumeTiming();
    }
    if (!ok) {
        state.SkipWithError("the click found nothing");
    }
    state.counters["bytes"] = double(Transcript(lines).size());
}

void GetCardsFirstClick(benchmark::State& state) {
    FirstClick(state, Button::GetCards);
}
void RegisterFirstClick(benchmark::State& state) {
    FirstClick(state, Button::Register);
}

// With the argument 1, each ask comes kBetweenClicks after the answer before, as the clicks do.
void BareTransfer50(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare"));
    BareServer server(path, NewLines(), false);
    const int fd = Connect(path);
    QByteArray bytes;
    StepTimes asks;
    for (auto _ : state) {
        if (state.range(0) > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(kBetweenClicks);
            state.ResumeTiming();
        }
        if (asks.Time([&] { return Ask(fd, bytes); }) != NewLines().size()) {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
    asks.Report(state);
    ::close(fd);
}

// The link alone: SocketLink's read of 50 new lines from the chat client's link server, with
// nothing done with them; with the argument 1, each read comes kBetweenClicks after the last.
void LinkNewText50(benchmark::State& state) {
    QTemporaryDir dir;
    GrowingHost host(Transcript(10'000));
    const QString path = dir.filePath(QStringLiteral("link"));
    ServerThread server(host, path);
    chatlink::SocketLink link(path, std::chrono::seconds(30));
    link.InitLink(QStringLiteral("Rodir Edozaz"), {});
    link.LinkRegister(QStringLiteral("Rodir Edozaz"));
    chatlink::NewText text;
    link.LinkGetNewText(QStringLiteral("Rodir Edozaz"), {}, 0, &text);
    QByteArray session = text.session;
    qint64 held = text.bytes;
    StepTimes reads;
    for (auto _ : state) {
        state.PauseTiming();
        host.Add(NewLines());
        if (state.range(0) > 0) {
            std::this_thread::sleep_for(kBetweenClicks);
        }
        state.ResumeTiming();
        chatlink::NewText added;
        const int status = reads.Time([&] {
            return link.LinkGetNewText(QStringLiteral("Rodir Edozaz"), session, held, &added);
        });
        if (status != linkproto::kLinkSent || added.bytes != NewLines().size()) {
            state.SkipWithError("the link failed");
            break;
        }
        held += added.bytes;
    }
    reads.Report(state);
}

void BareTransferWhole(benchmark::State& state) {
    const QByteArray& text = Transcript(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare"));
    BareServer server(path, text, true);
    // The room is made and touched before: the floor is the transfer alone.
    QByteArray bytes(text.size(), '\0');
    for (auto _ : state) {
        const qsizetype got = AskOnce(path, bytes);
        if (got != text.size()) {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
}

void BareTransferWholeFresh(benchmark::State& state) {
    const QByteArray& text = Transcript(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare"));
    BareServer server(path, text, true);
    for (auto _ : state) {
        QByteArray bytes;
        bytes.reserve(text.size());
        const qsizetype got = AskOnce(path, bytes);
        if (got != text.size()) {
            state.SkipWithError("the transfer failed");
            break;
        }
        state.PauseTiming();  // the memory is given back outside the timing
        bytes = QByteArray();
        state.ResumeTiming();
    }
}

// The whole transcript over a bare socket, then widened the cheapest way there is into a string
// whose room is reused (no fresh memory, no check of the bytes, no line starts).
void BareTransferWholeToText(benchmark::State& state) {
    const QByteArray& text = Transcript(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bare"));
    BareServer server(path, text, true);
    QByteArray bytes(text.size(), '\0');  // made and touched before, as above
    QString wide(text.size(), u' ');
    for (auto _ : state) {
        const qsizetype got = AskOnce(path, bytes);
        if (got != text.size()) {
            state.SkipWithError("the transfer failed");
            break;
        }
        wide.resize(0);
        wide.append(QLatin1StringView(bytes));
        benchmark::DoNotOptimize(wide.constData());
    }
}

void MemchrPass(benchmark::State& state) {
    const QByteArray& bytes = Transcript(int(state.range(0)));
    for (auto _ : state) {
        const void* hit = std::memchr(bytes.constData(), '\x01', size_t(bytes.size()));
        benchmark::DoNotOptimize(hit);
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

// Back to back (0) and paced as the clicks are (1); counted, since paced ones mostly wait.
void BackToBackAndPaced(benchmark::internal::Benchmark* b) {
    b->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->Iterations(1000)
        ->Repetitions(5);
}

// The transcript grows by 50 lines per click, so the clicks after new lines are counted, not
// timed until a minimum: 300 clicks add 15 000 lines.
BENCHMARK(GetCardsAfterNewLines)->Apply(Sizes)->Iterations(300)->Repetitions(5);
BENCHMARK(RegisterAfterNewLines)->Apply(Sizes)->Iterations(300)->Repetitions(5);
BENCHMARK(GetCardsAfterNewLinesSpoolInClick)->Apply(Sizes)->Iterations(300)->Repetitions(5);
BENCHMARK(GetCardsAfterNewLinesNoSpool)->Apply(Sizes)->Iterations(300)->Repetitions(5);
BENCHMARK(GetCardsAfterNewLinesInMemory)->Apply(Sizes)->Iterations(300)->Repetitions(3);
BENCHMARK(RegisterAfterNewLinesInMemory)->Apply(Sizes)->Iterations(300)->Repetitions(3);
BENCHMARK(BareTransfer50)->Apply(BackToBackAndPaced);
BENCHMARK(LinkNewText50)->Apply(BackToBackAndPaced);
BENCHMARK(GetCardsFirstClick)->Apply(Sizes)->Repetitions(3);
BENCHMARK(RegisterFirstClick)->Apply(Sizes)->Repetitions(3);
BENCHMARK(BareTransferWhole)->Apply(Sizes)->Repetitions(3);
BENCHMARK(BareTransferWholeFresh)->Apply(Sizes)->Repetitions(3);
BENCHMARK(BareTransferWholeToText)->Apply(Sizes)->Repetitions(3);
BENCHMARK(MemchrPass)->Apply(Sizes)->Repetitions(3);

}  // namespace

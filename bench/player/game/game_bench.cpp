// The game's side of a click without the socket: a scripted link hands over the whole text,
// already decoded, on every read (as a chat client without the read of new text would), and no
// spool file is written. Beside it a plain memchr pass over the same bytes (the floor of any work
// that looks at the whole text once), and the spool file's write for the same text. The real
// click, end to end, is timed in bench/client/click_bench.
//
//   GetCardsInALongGame: Get Cards after 50 new lines, with 10 k or 1 M lines of chatter between
//                        the dealer's banner and its deal, the link answering only what is new
//                        from memory; the deal came before the clicks (/1) or comes after them
//                        (/0). The click's cost should not follow the game's length; the counter
//                        p50_us is the median of the single clicks.
#include "player/chatlink/link_session.h"
#include "player/chatlink/transcript.h"
#include "player/game/dealer_messages.h"
#include "player/game/game.h"
#include "recording_card_library.h"
#include "scripted_chat_link.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

const QString kHost = QStringLiteral("Kim");

// `lines` lines of about 60 bytes: chatter, then near the end the banner, the roster and the deal.
const QString& Transcript(int lines) {
    static std::map<int, QString> cache;
    QString& text = cache[lines];
    if (!text.isEmpty()) {
        return text;
    }
    const QString tail[] = {
        kHost + QStringLiteral(": ") + game::BuildDealerMarker(),
        kHost + QStringLiteral(": Player 1 - Ann"),
        kHost + QStringLiteral(": Player 2 - Bob"),
        QStringLiteral("ESP from Kim: DEAL1205334007"),
        QStringLiteral("Ann: good luck to all of you at this table tonight"),
    };
    const int chatter = lines - static_cast<int>(std::size(tail));
    text.reserve(static_cast<qsizetype>(lines) * 62);
    for (int i = 0; i < chatter; ++i) {
        text += QStringLiteral("Bob: line %1 of chatter in the locale, nothing to see\r\n")
                    .arg(i, 7, 10, QLatin1Char('0'));
    }
    for (size_t i = 0; i < std::size(tail); ++i) {
        text += tail[i];
        if (i + 1 < std::size(tail)) {
            text += QStringLiteral("\r\n");
        }
    }
    return text;
}

const QByteArray& Utf8(int lines) {
    static std::map<int, QByteArray> cache;
    QByteArray& bytes = cache[lines];
    if (bytes.isEmpty()) {
        bytes = Transcript(lines).toUtf8();
    }
    return bytes;
}

// A game whose link plays back a transcript of `lines` lines; no spool file is written.
struct BenchGame {
    explicit BenchGame(int lines)
        : session(link, QStringLiteral("Rodir Edozaz"),
                  {[this](const QString& text) { game->OnAllText(text); }, {}, {}}) {
        link.transcript = Transcript(lines);
        session.Start();
        game = std::make_unique<game::Game>(cards, session);
        game->SetSpoolPath(QString());
    }

    testing_support::ScriptedChatLink link;
    testing_support::RecordingCardLibrary cards;
    chatlink::LinkSession session;
    std::unique_ptr<game::Game> game;
};

void GetCardsWholeTextNoSocket(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    BenchGame b(lines);
    b.game->TypeDealerName(kHost);
    for (auto _ : state) {
        b.game->Play(game::Move::GetCards);
        b.link.calls.clear();
        b.cards.calls.clear();
    }
    if (b.game->state().Hand[1] != 12 || b.game->state().Hand[5] != 7) {
        state.SkipWithError("the deal was not found");
    }
    state.counters["bytes"] = static_cast<double>(Utf8(lines).size());
}

// Register's search for the dealer on the whole text handed over each time.
void FindDealerWholeTextNoSocket(benchmark::State& state) {
    BenchGame b(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        b.game->FindDealer();
        b.link.calls.clear();
    }
    if (b.game->controls().HostName != kHost) {
        state.SkipWithError("the dealer was not found");
    }
}

void MemchrFloor(benchmark::State& state) {
    const QByteArray& bytes = Utf8(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const void* hit = std::memchr(bytes.constData(), '\x01', static_cast<size_t>(bytes.size()));
        benchmark::DoNotOptimize(hit);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void SpoolWrite(benchmark::State& state) {
    const QString& text = Transcript(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("temp.tmp"));
    for (auto _ : state) {
        if (!chatlink::WriteSpoolFile(path, text)) {
            state.SkipWithError("the spool file could not be written");
            break;
        }
    }
}

// A chat client that answers the read of new text from memory: what came after the bytes held,
// or the whole transcript on the first read.
class NewTextLink : public testing_support::ScriptedChatLink {
public:
    int LinkGetNewText(const QString&, const QByteArray& session, qint64 held,
                       chatlink::NewText* out) override {
        out->session = "bench";
        out->from = session == out->session && held > 0 ? held : 0;
        out->bytes = text.size() - out->from;
        out->text = text.sliced(out->from);
        return linkproto::kLinkSent;
    }
    QByteArray text;
};

// The banner, the roster, then `chatter` lines of chatter.
QByteArray LongGame(int chatter) {
    QByteArray text = (kHost + QStringLiteral(": ") + game::BuildDealerMarker()).toUtf8();
    text += "\r\nKim: Player 1 - Ann\r\nKim: Player 2 - Bob";
    text.reserve(qsizetype(chatter) * 62 + 200);
    for (int i = 0; i < chatter; ++i) {
        text += QStringLiteral("\r\nBob: line %1 of chatter in the locale, nothing to see")
                    .arg(i, 7, 10, QLatin1Char('0'))
                    .toUtf8();
    }
    return text;
}

const QByteArray kDeal = "\r\nESP from Kim: DEAL1205334007";

// Argument 0: the chatter before the deal. Argument 1: 1 when the deal came before the first
// click (each click finds it again), 0 when it comes only after the timed clicks (each click
// looks through the new lines and finds nothing).
void GetCardsInALongGame(benchmark::State& state) {
    const bool dealt = state.range(1) != 0;
    NewTextLink link;
    link.text = LongGame(static_cast<int>(state.range(0)));
    if (dealt) {
        link.text += kDeal;
    }
    testing_support::RecordingCardLibrary cards;
    chatlink::LinkSession session(link, QStringLiteral("Rodir Edozaz"), {});
    session.Start();
    game::Game game(cards, session);
    game.SetSpoolPath(QString());
    game.TypeDealerName(kHost);
    game.Play(game::Move::GetCards);  // the whole text comes once, before
    QByteArray added;
    for (int i = 0; i < 50; ++i) {
        added += "\r\nAnn: fifty new lines of chatter come between two clicks";
    }
    // The first lines added to a text read whole give the kept text room to grow, once: that
    // belongs to the text's first read, not to the clicks.
    link.text += added;
    game.Play(game::Move::GetCards);
    std::vector<std::chrono::nanoseconds> times;
    for (auto _ : state) {
        state.PauseTiming();
        link.text += added;
        cards.calls.clear();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        game.Play(game::Move::GetCards);
        times.push_back(std::chrono::steady_clock::now() - start);
    }
    if (!dealt) {
        link.text += kDeal;
        game.Play(game::Move::GetCards);
    }
    if (game.state().Hand[1] != 12 || game.state().Hand[5] != 7) {
        state.SkipWithError("the deal was not found");
    }
    auto middle = times.begin() + std::ptrdiff_t(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    state.counters["p50_us"] = std::chrono::duration<double, std::micro>(*middle).count();
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(GetCardsWholeTextNoSocket)->Apply(Sizes);
BENCHMARK(MemchrFloor)->Apply(Sizes);
BENCHMARK(FindDealerWholeTextNoSocket)->Apply(Sizes);
BENCHMARK(SpoolWrite)->Apply(Sizes);
// The transcript grows by 50 lines a click, so the clicks are counted, not timed to a minimum.
BENCHMARK(GetCardsInALongGame)
    ->ArgsProduct({{10'000, 1'000'000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300)
    ->Repetitions(5);

}  // namespace

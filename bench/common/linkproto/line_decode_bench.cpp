// Decoding a transcript's text by its rule, 60 MB of it, for chat in Latin script and in a script
// of characters of several bytes (Cyrillic), as a string and as UTF-8, in the pieces the link
// reads. Beside them, the floors: a memchr pass over the bytes and a copy of them into memory
// already touched. Each decoding writes into fresh memory, as a first read of a transcript does.
#include "common/linkproto/line_decoder.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <cstring>

namespace {

enum class Script { Latin, Cyrillic };

const QByteArray& Text(Script script) {
    static QByteArray texts[2];
    QByteArray& text = texts[int(script)];
    if (text.isEmpty()) {
        const QByteArray line =
            script == Script::Latin
                ? QByteArray("Bob: a line of chatter in the locale, nothing to see")
                : QString::fromUtf8("Боб: строка болтовни в локали, смотреть нечего").toUtf8();
        text.reserve(62 << 20);
        for (int i = 0; text.size() < (60 << 20); ++i) {
            text += line + ' ' + QByteArray::number(i) + "\r\n";
        }
    }
    return text;
}

constexpr qsizetype kPiece = 256 << 10;  // as the link reads an answer

template <typename Feed>
void InPieces(const QByteArray& text, Feed feed) {
    for (qsizetype at = 0; at < text.size(); at += kPiece) {
        feed(QByteArrayView(text).sliced(at, std::min(kPiece, text.size() - at)));
    }
}

void AsString(benchmark::State& state, Script script) {
    const QByteArray& text = Text(script);
    for (auto _ : state) {
        linkproto::TextLineDecoder decoder;
        InPieces(text, [&](QByteArrayView piece) { decoder.Feed(piece); });
        benchmark::DoNotOptimize(decoder.Finish().constData());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void AsUtf8(benchmark::State& state, Script script) {
    const QByteArray& text = Text(script);
    for (auto _ : state) {
        linkproto::Utf8LineDecoder decoder;
        decoder.Reserve(text.size());  // as the link makes room for an answer
        InPieces(text, [&](QByteArrayView piece) { decoder.Feed(piece); });
        benchmark::DoNotOptimize(decoder.Finish().constData());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void MemchrPass(benchmark::State& state) {
    const QByteArray& text = Text(Script::Latin);
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memchr(text.constData(), '\x01', size_t(text.size())));
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void CopyIntoTouched(benchmark::State& state) {
    const QByteArray& text = Text(Script::Latin);
    QByteArray copy(text.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.constData(), size_t(text.size()));
        benchmark::DoNotOptimize(copy.constData());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

BENCHMARK_CAPTURE(AsString, Latin, Script::Latin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AsString, Cyrillic, Script::Cyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AsUtf8, Latin, Script::Latin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AsUtf8, Cyrillic, Script::Cyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK(MemchrPass)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyIntoTouched)->Unit(benchmark::kMillisecond);

}  // namespace

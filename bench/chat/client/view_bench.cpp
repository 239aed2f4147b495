// One batch of new lines into the chat view, which already holds as many lines as it keeps: the
// window's batch (stamps, mentions, links, muted dealer lines, then laid out and drawn) against
// the floor, the same lines put into a plain view of the same size as one unformatted text. Run
// with chatter as a busy locale brings it (a mention, a link and a dealer line now and then), and
// with hostile lines (long, every one full of links and naming the user).
#include "chat/client/client_core.h"
#include "chat/client/client_window.h"
#include "chat/client/local_locale.h"
#include "chat/client/view_format.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <memory>

namespace {

enum class Chatter { Busy, Hostile };

// Line `i` of the chatter, as Ann says it.
QString Line(Chatter kind, int i) {
    if (kind == Chatter::Hostile) {
        QString line;
        for (int k = 0; k < 24; ++k) {
            line += QStringLiteral("Kim: www.x%1.org/\u202e%2 ").arg(k).arg(i);
        }
        return line;
    }
    switch (i % 50) {
        case 7:
            return QStringLiteral("Kim, your turn to discard %1").arg(i);
        case 19:
            return QStringLiteral("the rules are at https://example.org/poker/rules#draw (%1)")
                .arg(i);
        case 31:
            return QStringLiteral("DEAL1326334109");
        default:
            return QStringLiteral("line %1 of ordinary chatter about the last hand and the next")
                .arg(i);
    }
}

// The lines a batch brings, and a window (or a plain view) full of older ones.
struct Fixture {
    explicit Fixture(Chatter kind) : kind(kind), locale(QStringLiteral("Kim")), core(locale) {
        locale.Start();
        locale.Enter(QStringLiteral("Ann"));
    }
    void Say(int count) {
        for (int i = 0; i < count; ++i) {
            locale.SayAs(QStringLiteral("Ann"), Line(kind, next++));
        }
    }
    Chatter kind;
    client::LocalLocale locale;
    client::ClientCore core;
    int next = 0;
};

// Arguments: the lines of a batch, and whether the view shows stamps.
void BM_WindowBatch(benchmark::State& state, Chatter kind) {
    const int batch = int(state.range(0));
    Fixture f(kind);
    client::ClientWindow window(f.core);
    window.UseSettings({.showTimestamps = state.range(1) != 0, .keepLog = false});
    window.resize(640, 420);
    window.show();
    f.Say(client::ClientWindow::kViewLines);
    window.FlushLines();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        f.Say(batch);
        state.ResumeTiming();
        window.FlushLines();
        QApplication::processEvents();  // laid out and drawn
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

// The view as it was before it formatted anything: the batch's text as one plain insert, into
// the view of a window like the other's that is given no lines of its own.
void BM_PlainBatchFloor(benchmark::State& state, Chatter kind) {
    const int batch = int(state.range(0));
    Fixture f(kind);
    Fixture idle(kind);
    client::ClientWindow window(idle.core);
    window.resize(640, 420);
    window.show();
    QPlainTextEdit& view = *window.transcriptView();
    const auto insert = [&](qsizetype lines) {
        const QString text =
            QString::fromUtf8(f.core.transcript().LastLines(lines))
                .replace(QLatin1String("\r\n"), QString(QChar::ParagraphSeparator));
        QTextCursor cursor(view.document());
        cursor.movePosition(QTextCursor::End);
        if (!view.document()->isEmpty()) {
            cursor.insertBlock();
        }
        cursor.insertText(text);
    };
    f.Say(client::ClientWindow::kViewLines);
    insert(client::ClientWindow::kViewLines);
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        f.Say(batch);
        state.ResumeTiming();
        insert(batch);
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

// The formatting alone, a line at a time, without a view.
void BM_FormatLines(benchmark::State& state, Chatter kind) {
    QStringList lines;
    for (int i = 0; i < 1000; ++i) {
        lines << Line(kind, i);
    }
    const QString stamp = client::ViewStamp(QTime(12, 34));
    for (auto _ : state) {
        client::ViewText view;
        for (const QString& line : lines) {
            client::AppendViewLine(
                view, stamp, {linkproto::TranscriptKind::Speech, false, u"Ann", line}, u"Kim");
        }
        benchmark::DoNotOptimize(view);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}

BENCHMARK_CAPTURE(BM_PlainBatchFloor, busy, Chatter::Busy)
    ->Arg(50)
    ->Arg(500)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_WindowBatch, busy, Chatter::Busy)
    ->ArgsProduct({{50, 500}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_PlainBatchFloor, hostile, Chatter::Hostile)
    ->Arg(50)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_WindowBatch, hostile, Chatter::Hostile)
    ->Args({50, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_FormatLines, busy, Chatter::Busy)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_FormatLines, hostile, Chatter::Hostile)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();

}  // namespace

// What showing actions as "* Kim waves" adds to a batch of the view: a full batch (the 5000
// lines the view keeps) passed through ShowActions, against the line-break replacement every
// batch already goes through, in the same run.
#include "chat/client/action_text.h"
#include "chat/client/client_window.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

// `actionEvery`: one line in this many is an action; 0 for none.
QString Batch(int actionEvery) {
    QStringList lines;
    for (int i = 0; i < client::ClientWindow::kViewLines; ++i) {
        const QString text = QStringLiteral("%1 %2").arg(i).arg(QString(60, u'x'));
        lines << (actionEvery > 0 && i % actionEvery == 0 ? QStringLiteral("Zed: *%1*").arg(text)
                                                          : QStringLiteral("Zed: %1").arg(text));
    }
    return lines.join(QStringLiteral("\r\n"));
}

// The floor: what the view does to every batch already.
void BM_ReplaceLineBreaks(benchmark::State& state) {
    const QString batch = Batch(0);
    for (auto _ : state) {
        QString text = batch;
        text.replace(QLatin1String("\r\n"), QString(QChar::ParagraphSeparator));
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * client::ClientWindow::kViewLines);
}

void BM_ShowActions(benchmark::State& state) {
    const QString batch = Batch(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QString text = client::ShowActions(batch);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * client::ClientWindow::kViewLines);
}

}  // namespace

BENCHMARK(BM_ReplaceLineBreaks);
// No action at all (the common batch), one line in ten, and every line.
BENCHMARK(BM_ShowActions)->Arg(0)->Arg(10)->Arg(1);

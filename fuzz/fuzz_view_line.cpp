// A transcript line read back and as the chat view formats it, and the nick it looks for: the
// first line of the input is the nick, the rest the transcript line, both any bytes read as UTF-8.
#include "chat/client/view_format.h"
#include "common/linkproto/transcript_line.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lf = input.indexOf(QLatin1Char('\n'));
    const QStringView nick = lf < 0 ? QStringView() : QStringView(input).left(lf);
    const QStringView line = lf < 0 ? QStringView(input) : QStringView(input).sliced(lf + 1);

    // A line of none of the transcript's shapes is never made.
    const std::optional<linkproto::TranscriptLineView> read = linkproto::ReadTranscriptLine(line);
    if (!read) {
        return 0;
    }
    // Written again, the line read is the text it was read from.
    QString again;
    linkproto::WriteTranscriptLine(again, *read);
    if (again != line) {
        __builtin_trap();
    }
    client::ViewText view;
    client::AppendViewLine(view, u"[12:34] ", *read, nick);
    // One line of the view, as long as the stamp and the line (an action said in the locale
    // shows one asterisk shorter).
    const bool acted = read->kind == linkproto::TranscriptKind::Speech && read->action;
    const qsizetype shown = line.size() - (acted ? 1 : 0);
    if (view.lines != 1 || view.text.size() != 8 + shown ||
        view.text.contains(QChar::ParagraphSeparator)) {
        __builtin_trap();
    }
    // Spans lie in the line, in order, apart.
    qsizetype end = 8;
    for (const client::ViewSpan& span : view.spans) {
        if (span.start < end || span.length <= 0 || span.start + span.length > view.text.size()) {
            __builtin_trap();
        }
        end = span.start + span.length;
        // A link leads to an http or https page, or nowhere.
        if (span.link) {
            const QUrl url =
                client::LinkTarget(QStringView(view.text).sliced(span.start, span.length));
            if (!url.isEmpty() && url.scheme() != QLatin1String("http") &&
                url.scheme() != QLatin1String("https")) {
                __builtin_trap();
            }
        }
    }
    if (client::FindLinks(read->text).size() > client::kMaxLinksPerLine) {
        __builtin_trap();
    }
    return 0;
}

#include "chatlink/transcript_watch.h"

#include "chatlink/transcript.h"

namespace chatlink {

QStringList WholeTextWatch::NewLines() {
    const std::optional<QString> text = read_();
    if (!text) {
        return {};
    }
    const bool first = std::exchange(first_, false);
    QStringView fresh;
    if (!first && !seen_.isEmpty() && text->startsWith(seen_)) {
        fresh = QStringView(*text).mid(seen_.size());
        if (fresh.isEmpty()) {
            return {};
        }
        // The line that ended the text before now ends with a line break.
        if (!fresh.startsWith(u"\r\n")) {
            // The last line seen has grown: a client that sends partial lines. Take it again.
            const qsizetype lineStart = seen_.lastIndexOf(QStringLiteral("\r\n"));
            fresh = QStringView(*text).mid(lineStart < 0 ? 0 : lineStart + 2);
        } else {
            fresh = fresh.mid(2);
        }
    } else {
        fresh = QStringView(*text);
    }
    QStringList lines = SplitChatLines(fresh);
    seen_ = *text;
    return lines;
}

}  // namespace chatlink

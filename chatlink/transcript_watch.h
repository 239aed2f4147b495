// Follows the chat transcript as it grows: each call hands over the lines that arrived since
// the last one.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace chatlink {

class TranscriptWatch {
public:
    virtual ~TranscriptWatch() = default;
    // The lines that arrived since the last call, oldest first; the first call hands over the
    // whole transcript. Empty when nothing arrived or the client could not be read.
    virtual QStringList NewLines() = 0;
};

// A watch over reads of the whole chat text (lines joined with CR LF). The text read before is
// kept, and only what follows it is split; a transcript that no longer begins with the one
// read before (the client started again, or dropped old lines) is handed over whole.
class WholeTextWatch : public TranscriptWatch {
public:
    // `read` fetches the whole text; nothing when the client could not be read.
    explicit WholeTextWatch(std::function<std::optional<QString>()> read)
        : read_(std::move(read)) {}

    QStringList NewLines() override;

private:
    std::function<std::optional<QString>()> read_;
    QString seen_;
    bool first_ = true;
};

}  // namespace chatlink

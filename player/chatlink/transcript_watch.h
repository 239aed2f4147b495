// Follows the chat transcript as it grows: each call hands over the lines that arrived since
// the last one.
#pragma once

#include "player/chatlink/transcript_follower.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <limits>

namespace chatlink {

class TranscriptWatch {
public:
    virtual ~TranscriptWatch() = default;
    // Reads the chat, then hands over the lines that arrived since the last call, oldest first;
    // the first call hands over the whole transcript. Empty when nothing arrived. At most `most`
    // lines are handed over; the rest wait for the next call.
    virtual QStringList NewLines(qsizetype most = kAll) = 0;
    // The same without reading: the lines someone else's read brought that were not handed over.
    virtual QStringList HeldLines(qsizetype most = kAll) = 0;

    static constexpr qsizetype kAll = std::numeric_limits<qsizetype>::max();
};

// A watch over the follower the game's clicks read through, so watching keeps no second copy
// of the transcript and a read costs what is new. Lines are handed over once: within one text
// the watch knows how many lines it handed; when the follower reads the whole text anew (another
// client run, a client without the read of new text, an answer that did not fit), the lines the
// new text begins with that equal those handed before are not handed again, and a last line
// that grew is handed again whole. Only a fingerprint of the lines handed is kept, not the lines.
class FollowerWatch : public TranscriptWatch {
public:
    // `read` brings `follower` up to date; false when the client could not be read.
    FollowerWatch(const TranscriptFollower& follower, std::function<bool()> read);

    QStringList NewLines(qsizetype most = kAll) override;
    QStringList HeldLines(qsizetype most = kAll) override;

private:
    // Extends the fingerprint from line `from` to all lines before `end` but the last of them.
    void Cover(const ChatLines& lines, qsizetype from, qsizetype end);

    const TranscriptFollower& follower_;
    std::function<bool()> read_;
    quint64 generation_ = 0;  // the follower's text the counts below are of; 0: none yet
    qsizetype handed_ = 0;    // how many of its lines were handed over
    size_t fingerprint_ = 0;  // of the lines handed over but the last
    QString lastHanded_;      // the last line handed over
};

}  // namespace chatlink

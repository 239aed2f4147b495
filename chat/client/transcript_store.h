// The client's transcript: every line of the locale since the client joined, oldest first.
//
// Lines are kept as the link hands them out: UTF-8, joined with CR LF, no line break after the
// last, so serving the whole text needs no conversion. Each is written by WriteTranscriptLine
// from the line as it was made, and never holds a CR or LF of its own: control characters in
// its name and text become blanks (BlankControls) before it is stored.
//
// The text is kept in blocks of kPieceBytes, each an array whose capacity is made once and never
// exceeded, so its bytes never move: a line goes where the last line ended, or opens a new block
// when it does not fit. Bytes once written never change. A Snapshot holds a view of each block up
// to where the text ended when it was taken, so however many snapshots of however many versions
// are being written to slow readers, nothing of the text is copied. The views are valid as long
// as the store lives: hold a snapshot no longer than the store (the link server, which answers
// from them, lives no longer than the client's core).
#pragma once

#include "chat/irc/talk_batch.h"
#include "common/linkproto/transcript_line.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringEncoder>

#include <span>
#include <vector>

namespace client {

class TranscriptStore : public QObject {
    Q_OBJECT
public:
    explicit TranscriptStore(QObject* parent = nullptr);

    // Adds `line` after the last.
    void Add(const linkproto::TranscriptLine& line);
    // Many lines of others at once, spoken or acted in the locale, each as Add would keep it.
    void SpokenLines(const irc::TalkBatch& lines);

    // The size of a block; a longer line gets a block of its own, as large as it needs.
    static constexpr qsizetype kPieceBytes = 8 << 20;

    // The text now, as pieces to send one after the other; it does not change with the store,
    // and is valid while the store lives.
    struct Snapshot {
        QList<QByteArray> pieces;
        qsizetype size = 0;
    };
    Snapshot Take() const { return {pieces_, size_}; }
    // The whole text in one array (a copy).
    QByteArray Text() const;
    qsizetype LineCount() const { return lines_; }
    // The last `count` lines (all of them when there are fewer), joined with CR LF: a copy.
    QByteArray LastLines(qsizetype count) const;
    // Names this store's transcript for the link's reads of new text: random, one per store.
    const QByteArray& Session() const { return session_; }

signals:
    // Lines were added at the end, oldest first: as they were made, their name and text views of
    // the kept text. The views are valid while the store lives, the list only during the call.
    void linesAdded(std::span<const linkproto::TranscriptLineUtf8> lines);

private:
    // Writes `line` (clean UTF-8) after the last; the same line with its name and text in the
    // kept text. Its bytes are in the last piece once Publish has run.
    linkproto::TranscriptLineUtf8 Put(const linkproto::TranscriptLineUtf8& line);
    // The last piece up to the text written.
    void Publish();

    // Each block's size is all its room; the last one is written up to used_.
    std::vector<QByteArray> blocks_;
    qsizetype used_ = 0;
    QList<QByteArray> pieces_;  // pieces_[i] views what blocks_[i] holds
    qsizetype size_ = 0;
    qsizetype lines_ = 0;
    QByteArray session_;
    // A lone surrogate, which only broken input holds, becomes U+FFFD.
    QStringEncoder encoder_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QString lastName_;  // the last speaker of SpokenLines, and that name as kept
    QByteArray lastNameUtf8_;
    std::vector<linkproto::TranscriptLineUtf8> added_;  // room for the lines of a batch
};

}  // namespace client

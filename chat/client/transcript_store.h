// The client's transcript: every line of the locale since the client joined, oldest first.
//
// Lines are kept as the link hands them out: UTF-8, joined with CR LF, no line break after the
// last, so serving the whole text needs no conversion. A line never holds a CR or LF of its
// own: control characters become blanks (BlankControls) before it is stored.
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

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringEncoder>

#include <vector>

namespace client {

class TranscriptStore : public QObject {
    Q_OBJECT
public:
    explicit TranscriptStore(QObject* parent = nullptr);

    // The shapes of the transcript's lines.
    void Spoken(const QString& name, const QString& text);   // "Name: text"
    void EspFrom(const QString& name, const QString& text);  // "ESP from Name: text"
    void EspTo(const QString& name, const QString& text);    // "ESP to Name: text"
    void Arrived(const QString& name);                       // "Name has arrived."
    void Left(const QString& name);                          // "Name has left."
    // Many lines of others at once, each as Spoken would keep it.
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
    // The last `count` lines (all of them when there are fewer), joined with CR LF.
    QByteArray LastLines(qsizetype count) const;
    // The same without a copy: views of the text that holds them, in order, each beginning at
    // a line or at the line break before one. Valid while the store lives.
    QList<QByteArrayView> LastLineViews(qsizetype count) const;
    // Names this store's transcript for the link's reads of new text: random, one per store.
    const QByteArray& Session() const { return session_; }

signals:
    // `count` lines were added at the end; LastLines(count) gives them.
    void linesAdded(qsizetype count);

private:
    void Append(const QString& line);
    // Adds a line made of `head` and `text` (UTF-8) after the last.
    void Add(QByteArrayView head, QByteArrayView text);

    std::vector<QByteArray> blocks_;
    QList<QByteArray> pieces_;  // pieces_[i] views blocks_[i]
    qsizetype size_ = 0;
    qsizetype lines_ = 0;
    QByteArray session_;
    // A lone surrogate, which only broken input holds, becomes U+FFFD.
    QStringEncoder encoder_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QString lastName_;  // the last speaker of SpokenLines, and "Name: " for them
    QByteArray lastNameHead_;
};

}  // namespace client

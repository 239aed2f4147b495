// The client's transcript: every line of the locale since the client joined, oldest first.
//
// Lines are kept as the link hands them out: UTF-8, joined with CR LF, no line break after the
// last, so serving the whole text needs no conversion. A line never holds a CR or LF of its
// own: control characters become blanks (BlankControls) before it is stored.
//
// The text is kept in pieces of about kPieceBytes that never change once full. A Snapshot shares
// them (Qt's implicit sharing): however many snapshots of however many versions are being
// written to slow readers, the full pieces exist once, and each snapshot adds at most the
// unfinished last piece.
#pragma once

#include "irc/talk_batch.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringEncoder>

namespace velmora {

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
    void SpokenLines(const TalkBatch& lines);

    static constexpr qsizetype kPieceBytes = 1 << 20;

    // The text now, as pieces to send one after the other; it does not change with the store.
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
    // Names this store's transcript for the link's reads of new text: random, one per store.
    const QByteArray& Session() const { return session_; }

signals:
    // `count` lines were added at the end; LastLines(count) gives them.
    void linesAdded(qsizetype count);

private:
    void Append(QString line);
    // Room for up to `most` bytes at the end of the last piece (a new piece when it is full):
    // where to write them.
    char* Room(qsizetype most);
    // What was written at the room Room gave ends at `end`.
    void Written(char* end);
    // The first `bytes` of staging_, lines put together by SpokenLines, go onto the last piece.
    void PutStaged(qsizetype bytes);

    QList<QByteArray> pieces_;  // all full but the last
    qsizetype size_ = 0;
    qsizetype lines_ = 0;
    QByteArray session_;
    QStringEncoder encoder_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QString lastName_;  // the last speaker of SpokenLines, and "Name: " for them
    QByteArray lastNameHead_;
    QByteArray staging_;  // SpokenLines' lines on their way to the piece
};

}  // namespace velmora

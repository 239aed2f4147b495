// The client's transcript: every line of the locale since the client joined, oldest first.
//
// Lines are kept as the link hands them out: UTF-8, joined with CR LF, no line break after the
// last, so serving the whole text needs no conversion. A line never holds a CR or LF of its
// own: control characters become blanks (BlankControls) before it is stored.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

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

    const QByteArray& Text() const { return text_; }
    qsizetype LineCount() const { return lines_; }
    // Names this store's transcript for the link's reads of new text: random, one per store.
    const QByteArray& Session() const { return session_; }

signals:
    void lineAdded(const QString& line);

private:
    void Append(QString line);

    QByteArray text_;
    qsizetype lines_ = 0;
    QByteArray session_;
};

}  // namespace velmora

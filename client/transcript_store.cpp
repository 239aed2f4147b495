#include "client/transcript_store.h"

#include "irc/irc_text.h"

#include <QRandomGenerator>

namespace velmora {

TranscriptStore::TranscriptStore(QObject* parent) : QObject(parent) {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    for (const quint32 w : words) {
        session_ += QByteArray::number(w, 16).rightJustified(8, '0');
    }
}

void TranscriptStore::Spoken(const QString& name, const QString& text) {
    QString line;
    line.reserve(name.size() + 2 + text.size());
    line.append(name).append(u": ").append(text);
    Append(std::move(line));
}

void TranscriptStore::EspFrom(const QString& name, const QString& text) {
    Append(QStringLiteral("ESP from ") + name + QStringLiteral(": ") + text);
}

void TranscriptStore::EspTo(const QString& name, const QString& text) {
    Append(QStringLiteral("ESP to ") + name + QStringLiteral(": ") + text);
}

void TranscriptStore::Arrived(const QString& name) {
    Append(name + QStringLiteral(" has arrived."));
}

void TranscriptStore::Left(const QString& name) {
    Append(name + QStringLiteral(" has left."));
}

void TranscriptStore::Append(QString line) {
    line = BlankControls(line);
    const QByteArray bytes = line.toUtf8();
    if (pieces_.isEmpty() || pieces_.last().size() >= kPieceBytes) {
        pieces_.append(QByteArray());
        pieces_.last().reserve(kPieceBytes + bytes.size() + 2);
    }
    QByteArray& last = pieces_.last();
    if (lines_ > 0) {
        last.append("\r\n");
        size_ += 2;
    }
    last.append(bytes);
    size_ += bytes.size();
    ++lines_;
    emit lineAdded(line);
}

QByteArray TranscriptStore::Text() const {
    QByteArray text;
    text.reserve(size_);
    for (const QByteArray& piece : pieces_) {
        text.append(piece);
    }
    return text;
}

}  // namespace velmora

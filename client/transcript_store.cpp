#include "client/transcript_store.h"

#include "irc/irc_text.h"

#include <QRandomGenerator>

#include <algorithm>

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
    // Encoded straight onto the end of the last piece: no array of its own for each line.
    const qsizetype most = 2 + encoder_.requiredSpace(line.size());
    if (pieces_.isEmpty() || pieces_.last().size() >= kPieceBytes) {
        pieces_.append(QByteArray());
        pieces_.last().reserve(kPieceBytes + most);
    }
    QByteArray& last = pieces_.last();
    const qsizetype had = last.size();
    if (!last.isDetached() || last.capacity() < had + most) {
        // Shared with a snapshot, or a line longer than the room left: room for the whole piece
        // at once, not one line at a time.
        last.reserve(std::max(kPieceBytes, had) + most);
    }
    last.resize(had + most);
    char* end = last.data() + had;
    if (lines_ > 0) {
        *end++ = '\r';
        *end++ = '\n';
    }
    end = encoder_.appendToBuffer(end, line);
    last.truncate(end - last.constData());
    size_ += last.size() - had;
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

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
    Append(name + QStringLiteral(": ") + text);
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
    if (lines_ > 0) {
        text_.append("\r\n");
    }
    text_.append(line.toUtf8());
    ++lines_;
    emit lineAdded(line);
}

}  // namespace velmora

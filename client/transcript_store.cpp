#include "client/transcript_store.h"

#include "irc/irc_text.h"

namespace velmora {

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
    if (lines_ > 0) {
        text_.append("\r\n");
    }
    text_.append(line.toUtf8());
    ++lines_;
    emit lineAdded(line);
}

}  // namespace velmora

#include "chat/client/transcript_store.h"

#include "chat/irc/irc_text.h"
#include "common/linkproto/text_room.h"

#include <QRandomGenerator>

#include <algorithm>

namespace client {

TranscriptStore::TranscriptStore(QObject* parent) : QObject(parent) {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    for (const quint32 w : words) {
        session_ += QByteArray::number(w, 16).rightJustified(8, '0');
    }
}

void TranscriptStore::Add(const linkproto::TranscriptLine& line) {
    const QByteArray name = encoder_.encode(irc::BlankControls(line.name));
    const QByteArray text = encoder_.encode(irc::BlankControls(line.text));
    const linkproto::TranscriptLineUtf8 added = Put({line.kind, line.action, name, text});
    Publish();
    emit linesAdded({&added, 1});
}

void TranscriptStore::SpokenLines(const irc::TalkBatch& lines) {
    if (lines.isEmpty()) {
        return;
    }
    // Taken for the call: a slot that adds lines of its own cannot change the list it is handed.
    std::vector<linkproto::TranscriptLineUtf8> added = std::move(added_);
    added.clear();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& name = lines.Nick(i);
        if (lastNameUtf8_.isEmpty() || name != lastName_) {
            lastName_ = name;
            lastNameUtf8_ = encoder_.encode(irc::BlankControls(name));
        }
        // The batch's text is clean UTF-8 already: it goes in as it is.
        const QByteArrayView text = lines.TextUtf8(i);
        added.push_back(
            Put({linkproto::TranscriptKind::Speech, lines.IsAction(i),
                 QUtf8StringView(lastNameUtf8_), QUtf8StringView(text.data(), text.size())}));
    }
    Publish();
    emit linesAdded(added);
    added_ = std::move(added);
}

linkproto::TranscriptLineUtf8 TranscriptStore::Put(const linkproto::TranscriptLineUtf8& line) {
    const qsizetype lineBreak = lines_ > 0 ? 2 : 0;
    const qsizetype need = lineBreak + linkproto::TranscriptLineSize(line);
    if (blocks_.empty() || blocks_.back().size() - used_ < need) {
        if (!blocks_.empty()) {
            Publish();  // the block as it ends
        }
        // A new block, its room made at once: what it holds is never moved.
        blocks_.emplace_back();
        QByteArray& block = blocks_.back();
        linkproto::ReserveTextRoom(block, std::max(need, kPieceBytes));
        block.resize(block.capacity());
        used_ = 0;
        pieces_.append(QByteArray());
    }
    char* at = blocks_.back().data() + used_;
    if (lineBreak > 0) {
        at[0] = '\r';
        at[1] = '\n';
        at += lineBreak;
    }
    const linkproto::TranscriptPlaces places = linkproto::WriteTranscriptLine(at, line);
    used_ += need;
    size_ += need;
    ++lines_;
    return {line.kind, line.action, QUtf8StringView(at + places.name, line.name.size()),
            QUtf8StringView(at + places.text, line.text.size())};
}

void TranscriptStore::Publish() {
    // A view of the block up to here: the bytes a snapshot already sees never change.
    pieces_.last() = QByteArray::fromRawData(blocks_.back().constData(), used_);
}

QByteArray TranscriptStore::LastLines(qsizetype count) const {
    if (count <= 0) {
        return {};
    }
    // Back from the end over `count` line breaks: a line holds no LF of its own.
    qsizetype found = 0;
    for (qsizetype p = pieces_.size() - 1; p >= 0; --p) {
        const QByteArray& piece = pieces_.at(p);
        for (qsizetype lf = piece.size(); (lf = piece.lastIndexOf('\n', lf - 1)) >= 0;) {
            if (++found == count) {
                QByteArray out = piece.sliced(lf + 1);
                for (qsizetype q = p + 1; q < pieces_.size(); ++q) {
                    out.append(pieces_.at(q));
                }
                return out;
            }
            if (lf == 0) {
                break;
            }
        }
    }
    return Text();  // fewer lines than asked for
}

QByteArray TranscriptStore::Text() const {
    QByteArray text;
    text.reserve(size_);
    for (const QByteArray& piece : pieces_) {
        text.append(piece);
    }
    return text;
}

}  // namespace client

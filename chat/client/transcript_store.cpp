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

void TranscriptStore::SpokenLines(const irc::TalkBatch& lines) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& name = lines.Nick(i);
        if (lastNameHead_.isEmpty() || name != lastName_) {
            lastName_ = name;
            lastNameHead_ = irc::BlankControls(name).toUtf8() + ": ";
        }
        // The batch's text is clean UTF-8 already: it goes in as it is.
        Add(lastNameHead_, lines.TextUtf8(i));
    }
    if (!lines.isEmpty()) {
        emit linesAdded(lines.size());
    }
}

void TranscriptStore::Append(const QString& line) {
    const QByteArray bytes = encoder_.encode(irc::BlankControls(line));
    Add({}, bytes);
    emit linesAdded(1);
}

void TranscriptStore::Add(QByteArrayView head, QByteArrayView text) {
    const QByteArrayView lineBreak = lines_ > 0 ? QByteArrayView("\r\n") : QByteArrayView();
    const qsizetype need = lineBreak.size() + head.size() + text.size();
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < need) {
        // A new block, its capacity made at once: what it holds is never moved.
        blocks_.emplace_back();
        linkproto::ReserveTextRoom(blocks_.back(), std::max(need, kPieceBytes));
        pieces_.append(QByteArray());
    }
    QByteArray& block = blocks_.back();
    block.append(lineBreak).append(head).append(text);
    size_ += need;
    ++lines_;
    // A view of the block up to here: the bytes a snapshot already sees never change.
    pieces_.last() = QByteArray::fromRawData(block.constData(), block.size());
}

QList<QByteArrayView> TranscriptStore::LastLineViews(qsizetype count) const {
    QList<QByteArrayView> views;
    if (count <= 0) {
        return views;
    }
    // Back from the end over `count` line breaks: a line holds no LF of its own.
    qsizetype found = 0;
    for (qsizetype p = pieces_.size() - 1; p >= 0; --p) {
        const QByteArray& piece = pieces_.at(p);
        for (qsizetype lf = piece.size(); (lf = piece.lastIndexOf('\n', lf - 1)) >= 0;) {
            if (++found == count) {
                views.append(QByteArrayView(piece).sliced(lf + 1));
                for (qsizetype q = p + 1; q < pieces_.size(); ++q) {
                    views.append(pieces_.at(q));
                }
                return views;
            }
            if (lf == 0) {
                break;
            }
        }
    }
    for (const QByteArray& piece : pieces_) {  // fewer lines than asked for
        views.append(piece);
    }
    return views;
}

QByteArray TranscriptStore::LastLines(qsizetype count) const {
    const QList<QByteArrayView> views = LastLineViews(count);
    qsizetype size = 0;
    for (const QByteArrayView v : views) {
        size += v.size();
    }
    QByteArray out;
    out.reserve(size);
    for (const QByteArrayView v : views) {
        out.append(v);
    }
    return out;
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

#include "client/transcript_store.h"

#include "irc/irc_text.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmora {

namespace {

// Maps the pages of a new piece's room in one call rather than one fault a page as lines are
// written into it: under a busy server a fault for each 4 KiB of transcript is a large part of
// what a line costs. Only a request: where the system cannot, the pages come as they are written.
void MapRoomAhead([[maybe_unused]] const char* room, [[maybe_unused]] qsizetype bytes) {
#if defined(__linux__)
#if !defined(MADV_POPULATE_WRITE)
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    constexpr std::uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(room);
    const std::uintptr_t begin = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (start + std::uintptr_t(bytes)) & ~(kPage - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
#endif
}

}  // namespace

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

void TranscriptStore::SpokenLines(const TalkBatch& lines) {
    // The lines are put together in memory the processor has at hand, then go onto the piece in
    // one copy: copying many lines at once writes the piece's fresh memory far faster than
    // writing it a line at a time. They fall into pieces exactly as one at a time.
    qsizetype staged = 0;  // the bytes of staging_ in use; the array keeps its size
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& name = lines.Nick(i);
        if (name != lastName_ || lastNameHead_.isEmpty()) {
            lastName_ = name;
            lastNameHead_ = BlankControls(name).toUtf8() + ": ";
        }
        const qsizetype inLast = (pieces_.isEmpty() ? 0 : pieces_.last().size()) + staged;
        if (staged > 0 && inLast >= kPieceBytes) {
            PutStaged(staged);  // the piece is full: the next line opens a new one
            staged = 0;
        }
        // The batch's text is clean UTF-8 already: it goes in as it is.
        const QByteArrayView text = lines.TextUtf8(i);
        const qsizetype most = 2 + lastNameHead_.size() + text.size();
        if (staging_.size() < staged + most) {
            staging_.resize(std::max(2 * staging_.size(), staged + most));
        }
        char* at = staging_.data() + staged;
        if (lines_ > 0) {
            *at++ = '\r';
            *at++ = '\n';
        }
        at = std::copy(lastNameHead_.cbegin(), lastNameHead_.cend(), at);
        at = std::copy(text.begin(), text.end(), at);
        staged = at - staging_.constData();
        ++lines_;
    }
    PutStaged(staged);
    if (!lines.isEmpty()) {
        emit linesAdded(lines.size());
    }
}

void TranscriptStore::PutStaged(qsizetype bytes) {
    if (bytes == 0) {
        return;
    }
    char* const room = Room(bytes);
    std::memcpy(room, staging_.constData(), size_t(bytes));
    Written(room + bytes);
}

void TranscriptStore::Append(QString line) {
    line = BlankControls(line);
    char* end = Room(2 + encoder_.requiredSpace(line.size()));
    if (lines_ > 0) {
        *end++ = '\r';
        *end++ = '\n';
    }
    Written(encoder_.appendToBuffer(end, line));
    ++lines_;
    emit linesAdded(1);
}

char* TranscriptStore::Room(qsizetype most) {
    // Written straight onto the end of the last piece: no array of its own for each line.
    if (pieces_.isEmpty() || pieces_.last().size() >= kPieceBytes) {
        pieces_.append(QByteArray());
        pieces_.last().reserve(kPieceBytes + most);
        MapRoomAhead(pieces_.last().constData(), pieces_.last().capacity());
    }
    QByteArray& last = pieces_.last();
    const qsizetype had = last.size();
    if (!last.isDetached() || last.capacity() < had + most) {
        // Shared with a snapshot, or more than the room left: room for the whole piece at once,
        // not one line at a time.
        last.reserve(std::max(kPieceBytes, had) + most);
        MapRoomAhead(last.constData() + had, last.capacity() - had);
    }
    // Written into the room reserved above (the array is our own and large enough, so nothing
    // moves), then the array takes it in by growing over it: growing keeps the bytes already
    // there. Sized only once, after writing, so the terminating zero lands where the bytes were
    // just written rather than on memory further on.
    return last.data() + had;
}

void TranscriptStore::Written(char* end) {
    QByteArray& last = pieces_.last();
    const qsizetype had = last.size();
    char* const begin = last.data();  // our own: no copy
    last.resize(end - begin);
    Q_ASSERT(last.constData() == begin);
    size_ += last.size() - had;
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
                QByteArray out = piece.mid(lf + 1);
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

}  // namespace velmora

#include "client/transcript_store.h"

#include "irc/irc_text.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstdint>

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

void TranscriptStore::Append(QString line) {
    line = BlankControls(line);
    // Encoded straight onto the end of the last piece: no array of its own for each line.
    const qsizetype most = 2 + encoder_.requiredSpace(line.size());
    if (pieces_.isEmpty() || pieces_.last().size() >= kPieceBytes) {
        pieces_.append(QByteArray());
        pieces_.last().reserve(kPieceBytes + most);
        MapRoomAhead(pieces_.last().constData(), pieces_.last().capacity());
    }
    QByteArray& last = pieces_.last();
    const qsizetype had = last.size();
    if (!last.isDetached() || last.capacity() < had + most) {
        // Shared with a snapshot, or a line longer than the room left: room for the whole piece
        // at once, not one line at a time.
        last.reserve(std::max(kPieceBytes, had) + most);
        MapRoomAhead(last.constData() + had, last.capacity() - had);
    }
    // The line is written into the room reserved above (the array is our own and large
    // enough, so nothing moves), then the array takes it in by growing over it: growing keeps
    // the bytes already there. Sized only once, after writing, so the terminating zero lands
    // where the line was just written rather than on memory further on.
    char* const begin = last.data();
    char* end = begin + had;
    if (lines_ > 0) {
        *end++ = '\r';
        *end++ = '\n';
    }
    end = encoder_.appendToBuffer(end, line);
    last.resize(end - begin);
    Q_ASSERT(last.constData() == begin);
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

#include "player/chatlink/transcript_follower.h"

#include "common/linkproto/text_room.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace chatlink {

namespace {

// Reads that bring less than half of this are gathered into blocks of this size, so that many
// small reads do not make as many pieces.
constexpr qsizetype kBlockBytes = 2 << 20;

// Where `marker` last begins in `text`, or -1. The search runs forward through the whole text,
// with the system's search, which skips through text that cannot hold the marker; Qt's backward
// search looks at every byte.
qsizetype LastIndexOf(QByteArrayView text, QByteArrayView marker) {
    qsizetype last = -1;
    if (text.size() < marker.size()) {
        return last;
    }
    for (qsizetype from = 0;;) {
        const void* hit = ::memmem(text.data() + from, size_t(text.size() - from), marker.data(),
                                   size_t(marker.size()));
        if (!hit) {
            return last;
        }
        last = static_cast<const char*>(hit) - text.data();
        from = last + 1;
    }
}

// How many CRs `text` holds: the lines it adds.
size_t CountCarriageReturns(QByteArrayView text) {
    size_t count = 0;
    if (text.isEmpty()) {
        return count;
    }
    const char* at = text.data();
    const char* const end = at + text.size();
    while ((at = static_cast<const char*>(std::memchr(at, '\r', size_t(end - at))))) {
        ++count;
        ++at;
    }
    return count;
}

// Adds where every line of `piece`, which begins at `at` in the text, begins after its start:
// after each CR, and after its LF when one follows. The list grows by ReserveLineRoom's steps.
void AddStartsOfLines(QByteArrayView piece, qsizetype at, std::vector<qsizetype>& starts) {
    if (piece.isEmpty()) {
        return;  // and its data may be null, which memchr must not be given
    }
    const char* const begin = piece.data();
    const char* const end = begin + piece.size();
    for (const char* cr = begin;
         (cr = static_cast<const char*>(std::memchr(cr, '\r', size_t(end - cr)))) != nullptr;) {
        ++cr;
        if (cr < end && *cr == '\n') {
            ++cr;
        }
        if (starts.size() == starts.capacity()) {
            linkproto::ReserveLineRoom(starts, 1);
        }
        starts.push_back(at + (cr - begin));
    }
}

// Line i of a kept text whose lines end at `textSize` (the end of the last line in view).
QByteArrayView LineView(const KeptTranscript& kept, qsizetype i, qsizetype last,
                        qsizetype textSize) {
    const qsizetype begin = kept.lineStarts[size_t(i)];
    qsizetype end = textSize;
    if (i + 1 < last) {
        end = kept.lineStarts[size_t(i + 1)];
        // The line break before the next line: CR LF, or a lone CR.
        end -= (kept.Bytes(end - 1, end) == "\n") ? 2 : 1;
    }
    return kept.Bytes(begin, end);
}

}  // namespace

ChatText::ChatText(const QString& text) : own_(text.toUtf8()) {}

ChatText::ChatText(std::shared_ptr<const KeptTranscript> kept, qsizetype bytes)
    : kept_(std::move(kept)), size_(bytes) {}

QByteArray ChatText::utf8() const {
    if (!kept_) {
        return own_;
    }
    QByteArray text;
    text.reserve(size_);
    kept_->ForEach(0, size_, [&text](QByteArrayView bytes) { text.append(bytes); });
    return text;
}

void KeptTranscript::Append(QByteArray bytes) {
    if (lastInBlock && blocks.back().capacity() - blocks.back().size() >= bytes.size()) {
        QByteArray& block = blocks.back();
        block.append(QByteArrayView(bytes));
        pieces.back() = QByteArray::fromRawData(block.constData(), block.size());
    } else if (bytes.size() < kBlockBytes / 2) {
        // A block for the reads to come, its room made and written once: they are added without
        // moving it, and without the page faults of fresh memory.
        QByteArray& block = blocks.emplace_back();
        linkproto::ReserveWrittenTextRoom(block, kBlockBytes);
        block.append(QByteArrayView(bytes));
        pieces.push_back(QByteArray::fromRawData(block.constData(), block.size()));
        pieceStarts.push_back(size);
        lastInBlock = true;
    } else {
        pieces.push_back(std::move(bytes));
        pieceStarts.push_back(size);
        lastInBlock = false;
    }
    size = pieceStarts.back() + pieces.back().size();
}

size_t KeptTranscript::PieceOf(qsizetype position) const {
    const auto after = std::upper_bound(pieceStarts.begin(), pieceStarts.end(), position);
    return after == pieceStarts.begin() ? 0 : size_t(after - pieceStarts.begin() - 1);
}

QByteArrayView KeptTranscript::Bytes(qsizetype begin, qsizetype end) const {
    if (begin >= end) {
        return {};
    }
    const size_t i = PieceOf(begin);
    return QByteArrayView(pieces[i]).sliced(begin - pieceStarts[i], end - begin);
}

ChatLines::ChatLines(QStringList lines) : own_(std::move(lines)) {}

ChatLines::ChatLines(std::shared_ptr<const KeptTranscript> kept, qsizetype first, qsizetype last,
                     qsizetype textSize)
    : kept_(std::move(kept)), first_(first), last_(last), textSize_(textSize) {}

qsizetype ChatLines::size() const {
    return kept_ ? last_ - first_ : own_.size();
}

QString ChatLines::operator[](qsizetype i) const {
    if (!kept_) {
        return own_[i];
    }
    return QString::fromUtf8(LineView(*kept_, first_ + i, last_, textSize_));
}

ChatLines ChatLines::mid(qsizetype from) const {
    from = std::clamp(from, qsizetype(0), size());
    if (!kept_) {
        return ChatLines(own_.mid(from));
    }
    return ChatLines(kept_, first_ + from, last_, textSize_);
}

QStringList ChatLines::toStringList() const {
    if (!kept_) {
        return own_;
    }
    QStringList out;
    out.reserve(size());
    for (const QString& line : *this) {
        out.append(line);
    }
    return out;
}

bool ChatLines::operator==(const QStringList& other) const {
    if (size() != other.size()) {
        return false;
    }
    for (qsizetype i = 0; i < other.size(); ++i) {
        if ((*this)[i] != other[i]) {
            return false;
        }
    }
    return true;
}

TranscriptFollower::TranscriptFollower(QString initialText) {
    Replace(initialText.toUtf8());
}

void TranscriptFollower::SetMarker(const QString& marker) {
    if (marker != marker_) {
        marker_ = marker;
        // UTF-8 finds a character's bytes only where that character is: the search runs on bytes.
        markerUtf8_ = marker.toUtf8();
        banner_ = -1;
        FindBanner(0);
    }
}

void TranscriptFollower::Replace(QByteArray text) {
    auto kept = std::make_shared<KeptTranscript>();
    // Room a read left over is given back: the text may be kept for long.
    if (text.capacity() > text.size() + text.size() / 8) {
        text.squeeze();
    }
    // Room for the lines there are, and more for those that reads will add.
    linkproto::ReserveLineRoom(kept->lineStarts, CountCarriageReturns(text));
    AddStartsOfLines(text, 0, kept->lineStarts);
    kept->Append(std::move(text));
    kept_ = std::move(kept);
    banner_ = -1;
    FindBanner(0);
    ++generation_;
    appendedFrom_ = -1;
}

void TranscriptFollower::TakeWholeText(const QString& text) {
    // A lone surrogate, which UTF-8 cannot carry, becomes "?", as in the spool file.
    Replace(text.toUtf8());
    session_.clear();
    held_ = 0;
}

bool TranscriptFollower::TakeNewText(NewText update) {
    if (update.from == 0) {
        Replace(std::move(update.text));
        // A text cut short is shown as it came, but not followed: the next read starts anew.
        session_ = update.cutShort ? QByteArray() : update.session;
        held_ = update.cutShort ? 0 : update.bytes;
        return true;
    }
    if (session_.isEmpty() || update.session != session_ || update.from != held_ ||
        update.cutShort) {
        return false;
    }
    if (update.text.isEmpty()) {
        appendedFrom_ = kept_->size;
        return update.bytes == 0;
    }
    // The text held ends where a line ends, so what follows must begin with the line break.
    if (!update.text.startsWith("\r\n")) {
        return false;
    }
    KeptTranscript& kept = *kept_;
    const qsizetype oldSize = kept.size;
    const qsizetype oldLines = qsizetype(kept.lineStarts.size());
    if (update.text.size() >= kBlockBytes / 2) {
        // A big read: room for all its lines, and a quarter more, at once rather than in steps.
        // A click's read is not counted: counting would cost it more than its lines' room does.
        linkproto::ReserveLineRoom(kept.lineStarts, CountCarriageReturns(update.text));
    }
    AddStartsOfLines(update.text, oldSize, kept.lineStarts);
    kept.Append(std::move(update.text));
    held_ += update.bytes;
    appendedFrom_ = oldSize;
    FindBanner(oldLines);
    return true;
}

qsizetype TranscriptFollower::LineOf(qsizetype position) const {
    const auto& starts = kept_->lineStarts;
    return qsizetype(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
}

void TranscriptFollower::FindBanner(qsizetype fromLine) {
    if (marker_.isEmpty()) {
        return;
    }
    // The marker holds no CR: it lies inside one line, and so inside one piece.
    qsizetype last = -1;
    qsizetype at = kept_->lineStarts[size_t(fromLine)];
    kept_->ForEach(at, kept_->size, [&](QByteArrayView bytes) {
        if (const qsizetype hit = LastIndexOf(bytes, markerUtf8_); hit >= 0) {
            last = at + hit;
        }
        at += bytes.size();
    });
    if (last >= 0) {
        banner_ = LineOf(last);
    }
}

ChatText TranscriptFollower::Text() const {
    return ChatText(kept_, kept_->size);
}

ChatLines TranscriptFollower::AllLines() const {
    return ChatLines(kept_, 0, LineCount(), kept_->size);
}

ChatLines TranscriptFollower::LinesAfterBanner() const {
    return ChatLines(kept_, banner_ + 1, LineCount(), kept_->size);
}

std::optional<QString> TranscriptFollower::BannerLine() const {
    if (banner_ < 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(LineView(*kept_, banner_, LineCount(), kept_->size));
}

}  // namespace chatlink

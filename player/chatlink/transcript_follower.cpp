#include "player/chatlink/transcript_follower.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace chatlink {

namespace {

// The least room a kept text grows to, in bytes, and its line starts.
constexpr qsizetype kMinGrownBytes = 8 << 20;
constexpr qsizetype kMinGrownStarts = 1 << 20;
// Up to this many bytes, the last marker is found searching forward.
constexpr qsizetype kForwardSearchBytes = 1 << 20;

// Where `marker` last begins in `text`, or -1. The lines a click brings are short and seldom hold
// the marker: the system's forward search goes through them several times faster than Qt's
// backward one, which stays for a whole transcript, where the last marker is near the end.
qsizetype LastIndexOf(QByteArrayView text, QByteArrayView marker) {
    // Qt's search also reads before the text when the marker is the longer.
    if (text.size() > kForwardSearchBytes && text.size() >= marker.size()) {
        return text.lastIndexOf(marker);
    }
    qsizetype last = -1;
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

// Adds where every line after `from` begins: after each CR, and after its LF when one follows.
void AddLineStarts(const linkproto::TextBytes& text, qsizetype from,
                   linkproto::LineStarts& starts) {
    const char* const data = text.constData();
    const qsizetype size = text.size();
    for (const char* p = data + from;;) {
        const auto* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(data + size - p)));
        if (cr == nullptr) {
            return;
        }
        qsizetype next = cr - data + 1;
        if (next < size && data[next] == '\n') {
            ++next;
        }
        starts.push_back(next);
        p = data + next;
    }
}

// Whether `starts` can be where the lines of `text` begin: found by the link as it decoded.
bool FitsText(const linkproto::LineStarts& starts, const linkproto::TextBytes& text) {
    return !starts.empty() && starts.front() == 0 && starts.back() <= text.size();
}

// Line i of a kept text whose lines end at `textSize` (the end of the last line in view).
QByteArrayView LineView(const KeptTranscript& kept, qsizetype i, qsizetype last,
                        qsizetype textSize) {
    const qsizetype begin = kept.lineStarts[size_t(i)];
    qsizetype end = textSize;
    if (i + 1 < last) {
        end = kept.lineStarts[size_t(i + 1)];
        // The line break before the next line: CR LF, or a lone CR.
        end -= (kept.text[end - 1] == '\n') ? 2 : 1;
    }
    return QByteArrayView(kept.text).sliced(begin, end - begin);
}

}  // namespace

ChatText::ChatText(const QString& text) : own_(text.toUtf8()) {}

ChatText::ChatText(std::shared_ptr<const KeptTranscript> kept, qsizetype bytes)
    : kept_(std::move(kept)), size_(bytes) {}

QByteArrayView ChatText::utf8() const {
    if (kept_) {
        return QByteArrayView(kept_->text).first(size_);
    }
    return own_;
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

linkproto::TextBytes Utf8Of(QStringView text, qsizetype piece) {
    linkproto::TextBytes out;
    out.reserve(text.size());  // as much again for chat that is mostly ASCII
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min(piece, text.size() - at);
        // A pair of surrogates is one character: never cut between its halves.
        if (at + n < text.size() && text[at + n - 1].isHighSurrogate() &&
            text[at + n].isLowSurrogate()) {
            ++n;
        }
        out.append(text.sliced(at, n).toUtf8());
        at += n;
    }
    return out;
}

TranscriptFollower::TranscriptFollower(QString initialText) {
    Replace(Utf8Of(initialText));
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

void TranscriptFollower::Replace(linkproto::TextBytes text, linkproto::LineStarts starts) {
    auto kept = std::make_shared<KeptTranscript>();
    kept->text = std::move(text);
    if (FitsText(starts, kept->text)) {
        kept->lineStarts = std::move(starts);
    } else {
        AddLineStarts(kept->text, 0, kept->lineStarts);
    }
    kept_ = std::move(kept);
    banner_ = -1;
    FindBanner(0);
    ++generation_;
    appendedFrom_ = -1;
}

void TranscriptFollower::TakeWholeText(const QString& text) {
    Replace(Utf8Of(text));
    session_.clear();
    held_ = 0;
}

bool TranscriptFollower::TakeNewText(NewText update) {
    if (update.from == 0) {
        Replace(std::move(update.text), std::move(update.lineStarts));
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
        appendedFrom_ = kept_->text.size();
        return update.bytes == 0;
    }
    // The text held ends where a line ends, so what follows must begin with the line break.
    if (!update.text.startsWith("\r\n")) {
        return false;
    }
    KeptTranscript& kept = *kept_;
    const qsizetype oldSize = kept.text.size();
    const qsizetype oldLines = qsizetype(kept.lineStarts.size());
    const qsizetype needed = oldSize + update.text.size();
    if (kept.text.capacity() < needed) {
        // Grown by half at once, and to at least a few megabytes, in big pages: moving the text
        // is then rare, and costs the copy rather than a page fault per page.
        kept.text.reserve(std::max({needed, oldSize + oldSize / 2, kMinGrownBytes}));
    }
    const std::size_t neededStarts = kept.lineStarts.size() + update.lineStarts.size();
    if (kept.lineStarts.capacity() < neededStarts) {
        kept.lineStarts.reserve(
            std::max({neededStarts, 2 * kept.lineStarts.size(), std::size_t(kMinGrownStarts)}));
    }
    kept.text.append(update.text);
    if (FitsText(update.lineStarts, update.text)) {
        for (size_t i = 1; i < update.lineStarts.size(); ++i) {
            kept.lineStarts.push_back(oldSize + update.lineStarts[i]);
        }
    } else {
        AddLineStarts(kept.text, oldSize, kept.lineStarts);
    }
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
    const qsizetype from = kept_->lineStarts[size_t(fromLine)];
    const qsizetype at = LastIndexOf(kept_->text.view().sliced(from), markerUtf8_);
    if (at >= 0) {
        banner_ = LineOf(from + at);  // the marker holds no CR: it lies inside one line
    }
}

ChatText TranscriptFollower::Text() const {
    return ChatText(kept_, kept_->text.size());
}

ChatLines TranscriptFollower::AllLines() const {
    return ChatLines(kept_, 0, LineCount(), kept_->text.size());
}

ChatLines TranscriptFollower::LinesAfterBanner() const {
    return ChatLines(kept_, banner_ + 1, LineCount(), kept_->text.size());
}

std::optional<QString> TranscriptFollower::BannerLine() const {
    if (banner_ < 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(LineView(*kept_, banner_, LineCount(), kept_->text.size()));
}

}  // namespace chatlink

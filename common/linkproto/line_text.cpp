#include "common/linkproto/line_text.h"

#include "common/linkproto/line_rule.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace linkproto {

namespace {

using line_text::Cp1252;
using line_text::IsLineEnd;
using Step = line_text::Utf8Sequence::Step;

// Copies the run of ASCII at `p` that holds no line end to `out`, advancing it; returns where
// the run stops. `out` has room for every byte up to `end`.
const unsigned char* CopyAscii(const unsigned char* p, const unsigned char* end, char16_t*& out) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A byte's top bit marks non-ASCII; a CR or LF is marked by the comparisons.
        const int stops = _mm_movemask_epi8(
            _mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        // All sixteen are written; only those before the first stop count.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
        if (stops != 0) {
            const int n = __builtin_ctz(unsigned(stops));
            out += n;
            return p + n;
        }
        out += 16;
        p += 16;
    }
#endif
    while (p < end && *p < 0x80 && !IsLineEnd(*p)) {
        *out++ = char16_t(*p++);
    }
    return p;
}

// Asks the system to back a buffer of many megabytes with huge pages where it can: a transcript's
// text is otherwise written page fault by page fault, which can cost more than the writing. Only
// advice: nothing changes where it is not followed. (A string's memory is malloc's; UTF-8 text
// has blocks of its own, see big_pages.h.)
void AdviseHugePages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kPage = 4096;
    if (bytes < (8 << 20)) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kPage - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only
    }
#endif
}

}  // namespace

QString DecodeTextLine(QByteArrayView bytes) {
    LineTextDecoder decoder;
    decoder.Feed(bytes);
    return decoder.Finish();
}

LineTextDecoder::LineTextDecoder(QString room) {
    if (room.isDetached()) {
        text_ = std::move(room);
        text_.resize(text_.capacity());
    }
}

void LineTextDecoder::Reserve(qsizetype chars) {
    if (chars + kSlack <= text_.size()) {
        return;
    }
    if (noteStarts_) {
        line_text::ReserveLineStarts(starts_, chars);
    }
    text_.resize(used_);
    text_.reserve(chars + kSlack);
    AdviseHugePages(text_.constData(), std::size_t(text_.capacity()) * sizeof(char16_t));
    text_.resize(text_.capacity());
}

char16_t* LineTextDecoder::Room(qsizetype more) {
    if (used_ + more > text_.size()) {
        Reserve(std::max(used_ + more, 2 * text_.size()));
    }
    return reinterpret_cast<char16_t*>(text_.data());
}

void LineTextDecoder::FallBack() {
    const QByteArray bytes = QStringView(text_).sliced(lineStart_, used_ - lineStart_).toUtf8();
    used_ = lineStart_;
    char16_t* out = Room(bytes.size() + seq_.bytes().size()) + used_;
    for (char b : bytes) {
        *out++ = Cp1252(static_cast<unsigned char>(b));
    }
    for (char b : seq_.bytes()) {
        *out++ = Cp1252(static_cast<unsigned char>(b));
    }
    used_ = out - reinterpret_cast<char16_t*>(text_.data());
    seq_.Clear();
    cp1252_ = true;
}

void LineTextDecoder::Feed(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    if (noteStarts_ && starts_.empty()) {
        starts_.push_back(0);
    }
    char16_t* base = Room(end - p + kSlack);
    char16_t* out = base + used_;
    auto fallBack = [&] {
        used_ = out - base;
        FallBack();
        base = Room(end - p + kSlack);
        out = base + used_;
    };
    while (p < end) {
        const unsigned char b = *p;
        if (IsLineEnd(b)) {
            if (seq_.open()) {
                fallBack();  // a sequence cut off at the line's end
            }
            *out++ = char16_t(b);
            ++p;
            const qsizetype at = out - base;
            if (noteStarts_) {
                if (b == '\r') {
                    starts_.push_back(at);
                } else if (lastWasCr_) {
                    starts_.back() = at;  // the line begins after the LF of its CR LF
                }
            }
            lastWasCr_ = b == '\r';
            lineStart_ = at;
            cp1252_ = false;
            continue;
        }
        lastWasCr_ = false;
        if (cp1252_) {
            *out++ = Cp1252(b);
            ++p;
            continue;
        }
        if (!seq_.open()) {
            if (b < 0x80) {
                p = CopyAscii(p, end, out);  // the common case: a run of ASCII
                continue;
            }
            if (seq_.Begin(b) == Step::Invalid) {
                fallBack();
                continue;  // the byte is read again, as Windows-1252
            }
            ++p;
            continue;
        }
        switch (seq_.Add(b)) {
            case Step::Invalid:
                fallBack();
                continue;  // the line is read again from its start, this byte included
            case Step::More:
                ++p;
                continue;
            case Step::Whole:
                ++p;
                break;
        }
        if (const char32_t c = seq_.CodePoint(); c >= 0x10000) {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        } else {
            *out++ = char16_t(c);
        }
        seq_.Clear();
    }
    used_ = out - base;
}

QString LineTextDecoder::Finish() {
    if (seq_.open()) {
        FallBack();
    }
    if (noteStarts_ && starts_.empty()) {
        starts_.push_back(0);
    }
    text_.resize(used_);
    QString out = std::move(text_);
    LineStarts starts = std::move(starts_);
    *this = LineTextDecoder();  // starts over
    finishedStarts_ = std::move(starts);
    return out;
}

}  // namespace linkproto

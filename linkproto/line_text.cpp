#include "linkproto/line_text.h"

#include "charset/windows1252.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace chatlink {

namespace {

char16_t Cp1252(unsigned char b) {
    return velmora_charset::Windows1252(b);
}

bool IsLineEnd(unsigned char b) {
    return b == '\n' || b == '\r';
}

// The continuation bytes a lead byte needs (0: not a lead byte), and the range its first
// continuation must fall in (no overlong forms, no surrogates, nothing past U+10FFFF).
int Needs(unsigned char lead, unsigned char* low, unsigned char* high) {
    *low = 0x80;
    *high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        *low = lead == 0xE0 ? 0xA0 : 0x80;
        *high = lead == 0xED ? 0x9F : 0xBF;
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        *low = lead == 0xF0 ? 0x90 : 0x80;
        *high = lead == 0xF4 ? 0x8F : 0xBF;
        return 3;
    }
    return 0;
}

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

}  // namespace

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
        // About one line in 40 bytes; pages of the room never written cost nothing.
        starts_.reserve(size_t(chars / 40 + 16));
        AdviseHugePages(starts_.data(), starts_.capacity() * sizeof(qsizetype));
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
    char16_t* out = Room(bytes.size() + pendingHave_) + used_;
    for (char b : bytes) {
        *out++ = Cp1252(static_cast<unsigned char>(b));
    }
    for (int i = 0; i < pendingHave_; ++i) {
        *out++ = Cp1252(pending_[i]);
    }
    used_ = out - reinterpret_cast<char16_t*>(text_.data());
    pendingHave_ = pendingNeed_ = 0;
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
            if (pendingHave_ > 0) {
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
        if (pendingHave_ == 0) {
            if (b < 0x80) {
                p = CopyAscii(p, end, out);  // the common case: a run of ASCII
                continue;
            }
            unsigned char low = 0;
            unsigned char high = 0;
            const int need = Needs(b, &low, &high);
            if (need == 0) {
                fallBack();
                continue;  // the byte is read again, as Windows-1252
            }
            pending_[0] = b;
            pendingHave_ = 1;
            pendingNeed_ = need;
            ++p;
            continue;
        }
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (pendingHave_ == 1) {
            Needs(pending_[0], &low, &high);
        }
        if (b < low || b > high) {
            fallBack();
            continue;
        }
        pending_[pendingHave_++] = b;
        ++p;
        if (pendingHave_ == pendingNeed_ + 1) {
            char32_t c = pending_[0] & (0x7F >> (pendingNeed_ + 1));
            for (int i = 1; i < pendingHave_; ++i) {
                c = (c << 6) | (pending_[i] & 0x3F);
            }
            if (c >= 0x10000) {
                *out++ = QChar::highSurrogate(c);
                *out++ = QChar::lowSurrogate(c);
            } else {
                *out++ = char16_t(c);
            }
            pendingHave_ = pendingNeed_ = 0;
        }
    }
    used_ = out - base;
}

QString LineTextDecoder::Finish() {
    if (pendingHave_ > 0) {
        FallBack();
    }
    if (noteStarts_ && starts_.empty()) {
        starts_.push_back(0);
    }
    text_.resize(used_);
    QString out = std::move(text_);
    text_ = QString();
    used_ = 0;
    lineStart_ = 0;
    cp1252_ = false;
    pendingHave_ = pendingNeed_ = 0;
    lastWasCr_ = false;
    noteStarts_ = false;
    finishedStarts_ = std::move(starts_);
    starts_ = {};
    return out;
}

}  // namespace chatlink

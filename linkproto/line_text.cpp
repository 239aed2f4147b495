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

// Appends the UTF-8 of `c` (never a surrogate) at `out`, advancing it.
void PutUtf8(char16_t c, char*& out) {
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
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

void LineUtf8Decoder::Reserve(qsizetype bytes) {
    if (bytes + kSlack <= text_.size()) {
        return;
    }
    if (noteStarts_) {
        // About one line in 40 bytes; pages of the room never written cost nothing.
        starts_.reserve(size_t(bytes / 40 + 16));
        AdviseHugePages(starts_.data(), starts_.capacity() * sizeof(qsizetype));
    }
    text_.resize(used_);
    text_.reserve(bytes + kSlack);
    AdviseHugePages(text_.constData(), std::size_t(text_.capacity()));
    text_.resize(text_.capacity());
}

char* LineUtf8Decoder::Room(qsizetype more) {
    if (used_ + more > text_.size()) {
        Reserve(std::max(used_ + more, 2 * text_.size()));
    }
    return text_.data();
}

void LineUtf8Decoder::FallBack() {
    // The open line so far is its own bytes (it was valid UTF-8 up to here), then the bytes of
    // the sequence left open.
    QByteArray bytes(text_.constData() + lineStart_, used_ - lineStart_);
    bytes.append(reinterpret_cast<const char*>(pending_), pendingHave_);
    used_ = lineStart_;
    char* const base = Room(3 * bytes.size() + kSlack);
    char* out = base + used_;
    for (char b : bytes) {
        PutUtf8(Cp1252(static_cast<unsigned char>(b)), out);
    }
    used_ = out - base;
    pendingHave_ = pendingNeed_ = 0;
    cp1252_ = true;
}

void LineUtf8Decoder::LineEnd(bool cr, qsizetype at) {
    if (noteStarts_) {
        if (cr) {
            NoteStart(at);
        } else if (lastWasCr_) {
            starts_[size_t(startsUsed_ - 1)] = at;  // the line begins after the LF of its CR LF
        }
    }
    lastWasCr_ = cr;
    lineStart_ = at;
    cp1252_ = false;
}

void LineUtf8Decoder::NoteStart(qsizetype at) {
    if (startsUsed_ == qsizetype(starts_.size())) {
        starts_.resize(starts_.size() + kStartsStep);
    }
    starts_[size_t(startsUsed_++)] = at;
}

#if defined(__SSE2__)
const unsigned char* LineUtf8Decoder::AsciiBlocks(const unsigned char* p, const unsigned char* end,
                                                  char*& out, char* base) {
    // Sixty-four bytes at a time while they are ASCII: copied whole, their line ends taken from
    // the comparisons' bits. The state lives in locals here: the stores through `out` would make
    // the compiler reload members after each one.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto mask = [](__m128i v) { return std::uint64_t(unsigned(_mm_movemask_epi8(v))); };
    std::uint64_t lastCr = lastWasCr_ ? 1 : 0;
    qsizetype lineStart = lineStart_;
    qsizetype* starts = nullptr;
    qsizetype used = startsUsed_;
    while (end - p >= 64) {
        __m128i v[4];
        std::uint64_t high = 0;
        std::uint64_t crs = 0;
        std::uint64_t lfs = 0;
        for (int k = 0; k < 4; ++k) {
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), v[k]);
            high |= mask(v[k]) << (16 * k);
            crs |= mask(_mm_cmpeq_epi8(v[k], cr)) << (16 * k);
            lfs |= mask(_mm_cmpeq_epi8(v[k], lf)) << (16 * k);
        }
        const int ascii = high != 0 ? __builtin_ctzll(high) : 64;
        const std::uint64_t below =
            ascii == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << ascii) - 1;
        const qsizetype at = out - base;
        if (const std::uint64_t ends = (crs | lfs) & below; ends != 0) {
            lineStart = at + 64 - __builtin_clzll(ends);
            if (noteStarts_) {
                if (used + 64 > qsizetype(starts_.size())) {
                    starts_.resize(size_t(used) + kStartsStep);
                }
                starts = starts_.data();
                // A CR begins a line after it; an LF right after a CR moves that start past it.
                const std::uint64_t afterCr = lfs & ((crs << 1) | lastCr);
                for (std::uint64_t bits = (crs | afterCr) & below; bits != 0; bits &= bits - 1) {
                    const int i = __builtin_ctzll(bits);
                    if ((crs >> i) & 1) {
                        starts[used++] = at + i + 1;
                    } else {
                        starts[used - 1] = at + i + 1;
                    }
                }
            }
        }
        if (ascii > 0) {
            lastCr = (crs >> (ascii - 1)) & 1;
        }
        p += ascii;
        out += ascii;
        if (ascii < 64) {
            break;
        }
    }
    lastWasCr_ = lastCr != 0;
    lineStart_ = lineStart;
    startsUsed_ = used;
    return p;
}
#endif

void LineUtf8Decoder::Feed(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    if (noteStarts_ && startsUsed_ == 0) {
        NoteStart(0);
    }
    char* base = Room(end - p + kSlack);
    char* out = base + used_;
    auto fallBack = [&] {
        used_ = out - base;
        FallBack();
        base = Room(end - p + kSlack);
        out = base + used_;
    };
    while (p < end) {
#if defined(__SSE2__)
        if (!cp1252_ && pendingHave_ == 0 && end - p >= 64) {
            // A line read as Windows-1252 may have used the room kept for the blocks.
            if (out - base + (end - p) + kSlack > text_.size()) {
                used_ = out - base;
                base = Room(end - p + kSlack);
                out = base + used_;
            }
            p = AsciiBlocks(p, end, out, base);
            if (p == end) {
                break;
            }
        }
#endif
        const unsigned char b = *p;
        if (IsLineEnd(b)) {
            if (pendingHave_ > 0) {
                fallBack();  // a sequence cut off at the line's end
            }
            *out++ = char(b);
            ++p;
            LineEnd(b == '\r', out - base);
            continue;
        }
        lastWasCr_ = false;
        if (cp1252_) {
            // Room for the rest of the bytes at three each: what follows this line is then
            // written without a check, as the room made above allowed for one byte each.
            if (out - base + 3 * (end - p) + kSlack > text_.size()) {
                used_ = out - base;
                base = Room(3 * (end - p) + kSlack);
                out = base + used_;
            }
            PutUtf8(Cp1252(b), out);
            ++p;
            continue;
        }
        if (pendingHave_ == 0) {
            if (b < 0x80) {
                *out++ = char(b);
                ++p;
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
            for (int i = 0; i < pendingHave_; ++i) {
                *out++ = char(pending_[i]);
            }
            pendingHave_ = pendingNeed_ = 0;
        }
    }
    used_ = out - base;
}

QByteArray LineUtf8Decoder::Finish() {
    if (pendingHave_ > 0) {
        FallBack();
    }
    if (noteStarts_ && startsUsed_ == 0) {
        NoteStart(0);
    }
    starts_.resize(size_t(startsUsed_));
    startsUsed_ = 0;
    text_.resize(used_);
    QByteArray out = std::move(text_);
    text_ = QByteArray();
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

#include "linkproto/line_text.h"

#include "charset/windows1252.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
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

#if defined(__SSE2__)
// How far a scan of ASCII blocks got: where it stopped reading and writing, and how many line
// starts are noted.
struct BlockScan {
    const unsigned char* p;
    char* out;
    qsizetype used;
};

// Notes where the lines begin after the CRs marked in `crs` (bits of the block at `p`, whose
// first byte is at `at` in the text): after the CR, or after its LF when one follows (`lfNext`
// marks the bytes followed by an LF). A block holds one or two CRs as a rule: four are taken
// without a branch on how many there are; starts past the count are written but not counted.
__attribute__((always_inline)) inline void NoteCrs(std::uint64_t crs, std::uint64_t lfNext,
                                                   qsizetype at, std::vector<qsizetype>& starts,
                                                   qsizetype& used) {
    constexpr qsizetype kStep = 1 << 16;
    if (used + 64 > qsizetype(starts.size())) {
        starts.resize(size_t(used) + kStep);
    }
    qsizetype* into = starts.data() + used;
    const int count = std::popcount(crs);
    used += count;
    auto take = [&] {
        const int i = std::countr_zero(crs) & 63;
        *into++ = at + i + 1 + qsizetype((lfNext >> i) & 1);
        crs &= crs - 1;
    };
    take();
    take();
    take();
    take();
    while (crs != 0) {
        take();
    }
}

// The bytes of the block at `p` that an LF follows, from the block's LFs and the byte after it
// (when there is one: a CR as the last byte given learns of its LF later).
inline std::uint64_t LfNext(std::uint64_t lfs, const unsigned char* p, const unsigned char* end) {
    return lfs >> 1 | (end - p > 64 && p[64] == '\n' ? std::uint64_t(1) << 63 : 0);
}

// The block scan with SSE2, which every x86-64 has. The state lives in locals: stores through
// `out` would make the compiler reload members after each one.
template <bool kCopy>
BlockScan ScanBlocksSse2(BlockScan s, const unsigned char* end, qsizetype outAt, bool note,
                         std::vector<qsizetype>& starts) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto mask = [](__m128i v) { return std::uint64_t(unsigned(_mm_movemask_epi8(v))); };
    const char* const out0 = s.out;
    while (end - s.p >= 64) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.p + 16 * k));
            if constexpr (kCopy) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(s.out + 16 * k), v[k]);
            }
        }
        std::uint64_t crs = mask(_mm_cmpeq_epi8(v[0], cr)) | mask(_mm_cmpeq_epi8(v[1], cr)) << 16 |
                            mask(_mm_cmpeq_epi8(v[2], cr)) << 32 |
                            mask(_mm_cmpeq_epi8(v[3], cr)) << 48;
        int ascii = 64;
        if (mask(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]))) != 0) {
            const std::uint64_t high =
                mask(v[0]) | mask(v[1]) << 16 | mask(v[2]) << 32 | mask(v[3]) << 48;
            ascii = __builtin_ctzll(high);
            crs &= (std::uint64_t(1) << ascii) - 1;
        }
        if (crs != 0 && note) {
            const std::uint64_t lfs =
                mask(_mm_cmpeq_epi8(v[0], lf)) | mask(_mm_cmpeq_epi8(v[1], lf)) << 16 |
                mask(_mm_cmpeq_epi8(v[2], lf)) << 32 | mask(_mm_cmpeq_epi8(v[3], lf)) << 48;
            NoteCrs(crs, LfNext(lfs, s.p, end), outAt + (s.out - out0), starts, s.used);
        }
        s.p += ascii;
        s.out += ascii;
        if (ascii < 64) {
            break;
        }
    }
    return s;
}

// The same with AVX2, where the processor has it: half the instructions a block.
template <bool kCopy>
__attribute__((target("avx2"))) BlockScan ScanBlocksAvx2(BlockScan s, const unsigned char* end,
                                                         qsizetype outAt, bool note,
                                                         std::vector<qsizetype>& starts) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    auto mask = [](__m256i v) __attribute__((target("avx2"))) {
        return std::uint64_t(unsigned(_mm256_movemask_epi8(v)));
    };
    const char* const out0 = s.out;
    while (end - s.p >= 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.p + 32));
        if constexpr (kCopy) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.out), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.out + 32), b);
        }
        std::uint64_t crs = mask(_mm256_cmpeq_epi8(a, cr)) | mask(_mm256_cmpeq_epi8(b, cr)) << 32;
        int ascii = 64;
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) != 0) {
            ascii = __builtin_ctzll(mask(a) | mask(b) << 32);
            crs &= (std::uint64_t(1) << ascii) - 1;
        }
        if (crs != 0 && note) {
            const std::uint64_t lfs =
                mask(_mm256_cmpeq_epi8(a, lf)) | mask(_mm256_cmpeq_epi8(b, lf)) << 32;
            NoteCrs(crs, LfNext(lfs, s.p, end), outAt + (s.out - out0), starts, s.used);
        }
        s.p += ascii;
        s.out += ascii;
        if (ascii < 64) {
            break;
        }
    }
    return s;
}
#endif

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
template <bool kCopy>
const unsigned char* LineUtf8Decoder::AsciiBlocks(const unsigned char* p, const unsigned char* end,
                                                  char*& out, char* base) {
    // Sixty-four bytes at a time while they are ASCII: copied whole, a line begun after each CR,
    // or after its LF when one follows. Only CRs are looked for in the blocks: an LF after a CR
    // is seen by looking at the byte after it, and where the open line begins (which only a line
    // read again needs) is found once, at the end. Called with no CR just before `p`.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const unsigned char* const first = p;
    const qsizetype firstAt = out - base;
    BlockScan scan{p, out, startsUsed_};
    scan = avx2 ? ScanBlocksAvx2<kCopy>(scan, end, out - base, noteStarts_, starts_)
                : ScanBlocksSse2<kCopy>(scan, end, out - base, noteStarts_, starts_);
    p = scan.p;
    out = scan.out;
    startsUsed_ = scan.used;
    // A CR as the last byte given: an LF that comes first in the next bytes moves its start.
    lastWasCr_ = p == end && p > first && p[-1] == '\r';
    const unsigned char* q = p;
    while (q > first && q[-1] != '\r' && q[-1] != '\n') {
        --q;
    }
    if (q > first) {
        lineStart_ = firstAt + (q - first);
    }
    return p;
}
#endif

void LineUtf8Decoder::FeedInPlace(qsizetype bytes) {
    if (noteStarts_ && startsUsed_ == 0) {
        NoteStart(0);
    }
    char* const base = text_.data();
    const auto* p = reinterpret_cast<const unsigned char*>(base + used_);
    const auto* const end = p + bytes;
    // Valid UTF-8 stays where it is; anything else (a line to read again as Windows-1252, a
    // character cut off at the end, a line already being read so) is handed to the copying
    // decoder with the rest of the bytes, once.
    while (p < end && !cp1252_ && pendingHave_ == 0) {
#if defined(__SSE2__)
        if (!lastWasCr_ && end - p >= 64) {
            char* at = reinterpret_cast<char*>(const_cast<unsigned char*>(p));
            p = AsciiBlocks<false>(p, end, at, base);
            if (p == end) {
                break;
            }
        }
#endif
        const unsigned char b = *p;
        if (IsLineEnd(b)) {
            ++p;
            LineEnd(b == '\r', reinterpret_cast<const char*>(p) - base);
            continue;
        }
        if (b >= 0x80) {
            unsigned char low = 0;
            unsigned char high = 0;
            const int need = Needs(b, &low, &high);
            if (need == 0 || end - p <= need || p[1] < low || p[1] > high) {
                break;
            }
            bool whole = true;
            for (int i = 2; i <= need; ++i) {
                whole = whole && (p[i] & 0xC0) == 0x80;
            }
            if (!whole) {
                break;
            }
            p += need;
        }
        lastWasCr_ = false;
        ++p;
    }
    used_ = reinterpret_cast<const char*>(p) - base;
    if (p < end) {
        const QByteArray rest(reinterpret_cast<const char*>(p), end - p);
        Feed(rest);
    }
}

void LineUtf8Decoder::Feed(QByteArrayView bytes) {
    if (!bytes.isEmpty() && bytes.data() == text_.constData() + used_ &&
        used_ + bytes.size() + kSlack <= text_.size()) {
        FeedInPlace(bytes.size());
        return;
    }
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
        if (!cp1252_ && pendingHave_ == 0 && !lastWasCr_ && end - p >= 64) {
            // A line read as Windows-1252 may have used the room kept for the blocks.
            if (out - base + (end - p) + kSlack > text_.size()) {
                used_ = out - base;
                base = Room(end - p + kSlack);
                out = base + used_;
            }
            p = AsciiBlocks<true>(p, end, out, base);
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

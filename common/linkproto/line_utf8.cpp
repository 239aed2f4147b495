// The transcript's text rule with the text given as UTF-8 (LineUtf8Decoder in line_text.h).
#include "common/linkproto/line_rule.h"
#include "common/linkproto/line_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace linkproto {

namespace {

using line_text::Cp1252;
using line_text::IsLineEnd;
using Step = line_text::Utf8Sequence::Step;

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

// The length of the character that begins at `p` (a byte of 0x80 or more) when it is whole and
// valid UTF-8 before `end`; 0 when it is not, or is cut off at `end`.
inline int WholeCharacter(const unsigned char* p, const unsigned char* end) {
    line_text::Utf8Sequence character;
    Step step = character.Begin(*p);
    const unsigned char* q = p + 1;
    while (step == Step::More && q < end) {
        step = character.Add(*q++);
    }
    return step == Step::Whole ? int(q - p) : 0;
}

#if defined(__SSE2__)
// Whether the sixteen bytes at `p` are ASCII: only then is a scan of blocks worth starting. Text
// in a script other than Latin has a character of several bytes every few bytes.
inline bool StartsAscii(const unsigned char* p) {
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0;
}
#endif

// Makes room for at least a block's line starts after the first `used`, just before they are
// written: as much again as is held, between a block's worth and 65,536, so that a short text
// (the lines since the last read) clears little room and a long one seldom stops for more.
void GrowStarts(LineStarts& starts, qsizetype used) {
    constexpr qsizetype kBlock = 64;
    starts.resize(size_t(used + kBlock + std::clamp<qsizetype>(used, kBlock, 1 << 16)));
}

#if defined(__SSE2__)
// How far a scan of ASCII blocks got: where it stopped reading and writing, and how many line
// starts are noted.
struct BlockScan {
    const unsigned char* p;
    char* out;
    qsizetype used;
};

// Notes where the lines begin after the CRs marked in `crs` (bits of a block whose first byte is
// at `at` in the text): after the CR, or after its LF when one follows (`lfNext` marks the bytes
// followed by an LF). A block holds one or two CRs as a rule: four are taken without a branch on
// how many there are; starts past the count are written but not counted.
__attribute__((always_inline)) inline void NoteCrs(std::uint64_t crs, std::uint64_t lfNext,
                                                   qsizetype at, LineStarts& starts,
                                                   qsizetype& used) {
    if (used + 64 > qsizetype(starts.size())) {
        GrowStarts(starts, used);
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
                         LineStarts& starts) {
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
                                                         LineStarts& starts) {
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

void LineUtf8Decoder::Reserve(qsizetype bytes) {
    if (bytes + kSlack <= text_.size()) {
        return;
    }
    if (noteStarts_) {
        line_text::ReserveLineStarts(starts_, bytes);
    }
    text_.resize(used_);
    text_.reserve(bytes + kSlack);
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
    bytes.append(seq_.bytes());
    used_ = lineStart_;
    char* const base = Room(3 * bytes.size() + kSlack);
    char* out = base + used_;
    for (char b : bytes) {
        PutUtf8(Cp1252(static_cast<unsigned char>(b)), out);
    }
    used_ = out - base;
    seq_.Clear();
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
        GrowStarts(starts_, startsUsed_);
    }
    starts_[size_t(startsUsed_++)] = at;
}

#if defined(__SSE2__)
template <bool kCopy>
const unsigned char* LineUtf8Decoder::AsciiBlocks(const unsigned char* p, const unsigned char* end,
                                                  char*& out, char* base) {
    // Sixty-four bytes at a time while they are ASCII: copied whole, a line begun after each CR,
    // or after its LF when one follows. A block's LFs are looked for only when it holds a CR, and
    // where the open line begins (which only a line read again needs) is found once, at the end.
    // Called with no CR just before `p`.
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
    while (p < end && !cp1252_ && !seq_.open()) {
        const unsigned char b = *p;
        if (IsLineEnd(b)) {
            ++p;
            LineEnd(b == '\r', reinterpret_cast<const char*>(p) - base);
            continue;
        }
        lastWasCr_ = false;
        if (b >= 0x80) {
            // A whole character stays; one cut off at the end goes to the copying decoder.
            const int length = WholeCharacter(p, end);
            if (length == 0) {
                break;
            }
            p += length;
            continue;
        }
#if defined(__SSE2__)
        if (end - p >= 64 && StartsAscii(p)) {
            char* at = reinterpret_cast<char*>(const_cast<unsigned char*>(p));
            p = AsciiBlocks<false>(p, end, at, base);
            continue;
        }
#endif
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
        const unsigned char b = *p;
        if (IsLineEnd(b)) {
            if (seq_.open()) {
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
        if (!seq_.open()) {
            if (b < 0x80) {
#if defined(__SSE2__)
                if (end - p >= 64 && StartsAscii(p)) {
                    // A line read as Windows-1252 may have used the room kept for the blocks.
                    if (out - base + (end - p) + kSlack > text_.size()) {
                        used_ = out - base;
                        base = Room(end - p + kSlack);
                        out = base + used_;
                    }
                    p = AsciiBlocks<true>(p, end, out, base);
                    continue;
                }
#endif
                *out++ = char(b);
                ++p;
                continue;
            }
            // A whole character is checked and copied at once; one cut off at the end of the
            // bytes given is taken a byte at a time.
            if (const int length = WholeCharacter(p, end); length > 0) {
                std::memcpy(out, p, size_t(length));
                out += length;
                p += length;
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
        for (char c : seq_.bytes()) {
            *out++ = c;
        }
        seq_.Clear();
    }
    used_ = out - base;
}

TextBytes LineUtf8Decoder::Finish() {
    if (seq_.open()) {
        FallBack();
    }
    if (noteStarts_ && startsUsed_ == 0) {
        NoteStart(0);
    }
    starts_.resize(size_t(startsUsed_));
    text_.resize(used_);
    TextBytes out = std::move(text_);
    LineStarts starts = std::move(starts_);
    *this = LineUtf8Decoder();  // starts over
    finishedStarts_ = std::move(starts);
    return out;
}

}  // namespace linkproto

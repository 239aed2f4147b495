#include "linkproto/line_text.h"

namespace chatlink {

namespace {

// Windows-1252 for 0x80..0x9F; the five bytes the code page leaves out map to the C1 control of
// the same number, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QChar Cp1252(unsigned char b) {
    return (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b));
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

}  // namespace

QString DecodeTextLine(QByteArrayView bytes) {
    LineTextDecoder decoder;
    decoder.Feed(bytes);
    return decoder.Finish();
}

LineTextDecoder::LineTextDecoder(QString room) : text_(std::move(room)) {
    text_.resize(0);
}

void LineTextDecoder::FallBack() {
    const QByteArray bytes = QStringView(text_).sliced(lineStart_).toUtf8();
    text_.resize(lineStart_);
    for (char b : bytes) {
        text_.append(Cp1252(static_cast<unsigned char>(b)));
    }
    for (int i = 0; i < pendingHave_; ++i) {
        text_.append(Cp1252(pending_[i]));
    }
    pendingHave_ = pendingNeed_ = 0;
    cp1252_ = true;
}

void LineTextDecoder::Feed(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char b = *p;
        if (IsLineEnd(b)) {
            if (pendingHave_ > 0) {
                FallBack();  // a sequence cut off at the line's end
            }
            text_.append(QChar(char16_t(b)));
            ++p;
            lineStart_ = text_.size();
            cp1252_ = false;
            continue;
        }
        if (cp1252_) {
            text_.append(Cp1252(b));
            ++p;
            continue;
        }
        if (pendingHave_ == 0) {
            // The common case: a run of ASCII.
            const auto* run = p;
            while (run < end && *run < 0x80 && !IsLineEnd(*run)) {
                ++run;
            }
            if (run > p) {
                text_.append(QLatin1String(reinterpret_cast<const char*>(p), run - p));
                p = run;
                continue;
            }
            unsigned char low = 0;
            unsigned char high = 0;
            const int need = Needs(b, &low, &high);
            if (need == 0) {
                FallBack();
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
            FallBack();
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
                text_.append(QChar::highSurrogate(c));
                text_.append(QChar::lowSurrogate(c));
            } else {
                text_.append(QChar(char16_t(c)));
            }
            pendingHave_ = pendingNeed_ = 0;
        }
    }
}

QString LineTextDecoder::Finish() {
    if (pendingHave_ > 0) {
        FallBack();
    }
    QString out = std::move(text_);
    text_ = QString();
    lineStart_ = 0;
    cp1252_ = false;
    pendingHave_ = pendingNeed_ = 0;
    return out;
}

}  // namespace chatlink

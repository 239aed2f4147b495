// A UTF-8 character read byte by byte, each byte checked as it comes: how both line decoders
// (line_text.h) tell UTF-8 from what is not, however the bytes are split.
#pragma once

#include <QByteArrayView>

namespace linkproto::line_text {

// A UTF-8 character being read: its lead byte and the continuation bytes so far. No overlong
// forms, no surrogates, nothing past U+10FFFF.
class Utf8Sequence {
public:
    enum class Step {
        More,     // the character needs more bytes
        Whole,    // the character is complete
        Invalid,  // the byte cannot be (or continue) a character: nothing was taken
    };

    // Begins a character with `lead`, a byte of 0x80 or more.
    Step Begin(unsigned char lead) {
        low_ = 0x80;
        high_ = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need_ = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need_ = 2;
            low_ = lead == 0xE0 ? 0xA0 : 0x80;
            high_ = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need_ = 3;
            low_ = lead == 0xF0 ? 0x90 : 0x80;
            high_ = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return Step::Invalid;
        }
        bytes_[0] = lead;
        have_ = 1;
        return Step::More;
    }

    // The next byte of the character begun.
    Step Add(unsigned char b) {
        if (b < low_ || b > high_) {
            return Step::Invalid;
        }
        bytes_[have_++] = b;
        low_ = 0x80;
        high_ = 0xBF;
        return have_ == need_ + 1 ? Step::Whole : Step::More;
    }

    bool open() const { return have_ > 0; }
    QByteArrayView bytes() const { return {reinterpret_cast<const char*>(bytes_), have_}; }
    // The code point of a whole character.
    char32_t CodePoint() const {
        char32_t c = bytes_[0] & (0x7F >> (need_ + 1));
        for (int i = 1; i < have_; ++i) {
            c = (c << 6) | (bytes_[i] & 0x3F);
        }
        return c;
    }
    void Clear() { have_ = need_ = 0; }

private:
    unsigned char bytes_[4] = {};
    int have_ = 0;
    int need_ = 0;              // the continuation bytes the lead byte calls for
    unsigned char low_ = 0x80;  // the range of the next byte
    unsigned char high_ = 0xBF;
};

}  // namespace linkproto::line_text

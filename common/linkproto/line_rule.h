// The transcript's text rule as both line decoders apply it (line_text.h): which bytes end a
// line, the code page a line that is not UTF-8 is read in, and the room for the lines' starts.
#pragma once

#include "common/charset/windows1252.h"
#include "common/linkproto/line_text.h"

#include <vector>

namespace linkproto::line_text {

inline bool IsLineEnd(unsigned char b) {
    return b == '\n' || b == '\r';
}

inline char16_t Cp1252(unsigned char b) {
    return charset::Windows1252(b);
}

// Room for the starts of the lines of a text of `units` (about one line in 40 of them), in big
// pages when it is big; pages of the room never written cost nothing.
inline void ReserveLineStarts(LineStarts& starts, qsizetype units) {
    starts.reserve(size_t(units / 40 + 16));
}

}  // namespace linkproto::line_text

// The transcript's text rule as both line decoders apply it (line_text.h): which bytes end a
// line, and the code page a line that is not UTF-8 is read in.
#pragma once

#include "charset/windows1252.h"

namespace chatlink::line_text {

inline bool IsLineEnd(unsigned char b) {
    return b == '\n' || b == '\r';
}

inline char16_t Cp1252(unsigned char b) {
    return velmora_charset::Windows1252(b);
}

}  // namespace chatlink::line_text

// Windows-1252, the code page chat text falls back to when its bytes are not UTF-8: shared by
// the IRC side and the chat link, which read such text the same way.
#pragma once

namespace charset {

// 0x80..0x9F; the five bytes the code page leaves out map to the C1 control of the same number,
// as Windows does. Every other byte is the code point of the same number.
inline constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr char16_t Windows1252(unsigned char b) {
    return (b >= 0x80 && b <= 0x9F) ? kWindows1252High[b - 0x80] : char16_t(b);
}

}  // namespace charset

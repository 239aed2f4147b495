// The lenient number conversion used wherever the program turns chat text into a number.
#pragma once

#include <QStringView>

#include <cstdint>

namespace game {

// Reads the leading decimal number of `text`: blanks, tabs and line feeds are ignored wherever
// they stand; an optional sign, digits and one decimal point are read up to the first character
// that cannot continue the number. No number gives 0. The value is rounded to a 16-bit integer,
// halves to the even neighbour, and held within the 16-bit range. It never fails.
std::int16_t LenientNumber(QStringView text);

}  // namespace game

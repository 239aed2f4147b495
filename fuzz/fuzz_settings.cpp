// The settings file as it is read at start-up: any bytes.
#include "player/settings/settings_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const settings::SettingsRead r =
        settings::ParseSettings(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // What is read is kept within its range.
    if ((r.reserved1 && (*r.reserved1 < 1 || *r.reserved1 > 5)) ||
        (r.reserved2 && (*r.reserved2 < 0 || *r.reserved2 > 30))) {
        __builtin_trap();
    }
    return 0;
}

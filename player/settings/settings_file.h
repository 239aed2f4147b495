// The settings file "Raredadi.ini": where the main window was left, and two reserved numbers.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace settings {

inline constexpr const char* kSettingsFileName = "Raredadi.ini";
inline constexpr const char* kSettingsHeader = "[Tollivane Rodir Edozaz Program]";

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), without a trailing "/".
QString WindowsDirectory();

// The folder with exactly one "/" at its end (an empty folder becomes "/").
QString WithTrailingSeparator(const QString& folder);

// What reading the file found. Values stay empty where the reading never reached them or
// stopped at a failure; `position` is set only when both Top and Left were read.
struct SettingsRead {
    struct Position {
        std::int16_t top = 0;   // twips from the top of the screen
        std::int16_t left = 0;  // twips from the left of the screen
    };
    std::optional<Position> position;
    std::optional<double> reserved1;  // kept within 1 to 5
    std::optional<double> reserved2;  // kept within 0 to 30
};

// Parses the bytes of a settings file. Never fails: it stops at the first item it cannot read.
SettingsRead ParseSettings(const QByteArray& bytes);

// Reads the file; a missing or unreadable file gives an empty result.
SettingsRead ReadSettingsFile(const QString& path);

// The five lines as written, each ended by CR LF.
QByteArray FormatSettings(int top, int left, std::optional<double> reserved1,
                          std::optional<double> reserved2);

// A number as the file writes it: a blank or "-" before the digits, one blank after them.
QByteArray FormatNumber(double value);

// Replaces the file atomically: the old file or the new one, never a damaged one. The file is the
// user's alone (0600), and so is a folder made for it (0700). Returns false (and leaves any old
// file as it was) when the folder or the file cannot be written, a full disk included.
bool WriteSettingsFile(const QString& path, int top, int left, std::optional<double> reserved1,
                       std::optional<double> reserved2);

}  // namespace settings

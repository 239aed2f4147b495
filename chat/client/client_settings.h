// The client's own settings, changed from its View menu and kept between runs in a small INI file:
// $XDG_CONFIG_HOME/velmora/client-settings.conf (~/.config/velmora/… when that is not set).
#pragma once

#include <QString>

namespace client {

struct ClientSettings {
    bool showTimestamps = true;  // "[HH:MM]" before each line in the view
    bool keepLog = false;        // a log file a day (chat_log.h)
};

// The keys in the file.
inline constexpr char kShowTimestampsKey[] = "view/show-timestamps";
inline constexpr char kKeepLogKey[] = "view/keep-log";

QString ClientSettingsPath();

// The settings in `path`; what the file lacks or cannot be read keeps its default.
ClientSettings LoadClientSettings(const QString& path);
// Keeps one setting in `path`, the others as they are there. The file is replaced whole (mode
// 0600, its folder made 0700): false, with the reason in `error` and the old file left as it
// was, when it cannot be written.
bool StoreClientSetting(const QString& path, const char* key, bool value, QString* error);

}  // namespace client

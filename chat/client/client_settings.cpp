#include "chat/client/client_settings.h"

#include "common/userfiles/user_files.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace client {

QString ClientSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/velmora/client-settings.conf");
}

ClientSettings LoadClientSettings(const QString& path) {
    ClientSettings s;
    if (!QFileInfo::exists(path)) {
        return s;
    }
    const QSettings ini(path, QSettings::IniFormat);
    s.showTimestamps = ini.value(kShowTimestampsKey, s.showTimestamps).toBool();
    s.keepLog = ini.value(kKeepLogKey, s.keepLog).toBool();
    return s;
}

bool StoreClientSetting(const QString& path, const char* key, bool value, QString* error) {
    ClientSettings s = LoadClientSettings(path);
    const QLatin1String name(key);
    if (name == QLatin1String(kShowTimestampsKey)) {
        s.showTimestamps = value;
    } else if (name == QLatin1String(kKeepLogKey)) {
        s.keepLog = value;
    }
    // Written whole and put in place of the old file in one step, so that a failed write (a
    // full disk) leaves the old settings as they were.
    const QByteArray text =
        userfiles::IniText({{QLatin1String(kShowTimestampsKey), s.showTimestamps},
                            {QLatin1String(kKeepLogKey), s.keepLog}});
    QString why;
    if (!userfiles::WriteUserFile(path, text, &why)) {
        *error = QStringLiteral("Cannot keep the setting: %1").arg(why);
        return false;
    }
    return true;
}

}  // namespace client

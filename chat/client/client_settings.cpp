#include "chat/client/client_settings.h"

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
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QLatin1String(key), value);
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        *error = QStringLiteral("Cannot keep the setting in %1").arg(path);
        return false;
    }
    return true;
}

}  // namespace client

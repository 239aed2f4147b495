/*
 * Reads the server password as the first line of a file, looking at no more than its first 4096
 * bytes.
 */
#include "chat/irc/server_password.h"

#include <QFile>

namespace irc {

QByteArray ReadPasswordFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the password file %1: %2").arg(path, f.errorString());
        return {};
    }
    QByteArray line = f.read(4096);
    const qsizetype end = line.indexOf('\n');
    if (end >= 0) {
        line.truncate(end);
    }
    // A CR LF line end leaves a CR, which is removed so it does not become part of the password.
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    // An empty result is still returned; the set error is what tells failure.
    if (line.isEmpty()) {
        *error =
            QStringLiteral("the password file %1 holds no password on its first line").arg(path);
    }
    return line;
}

}  // namespace irc

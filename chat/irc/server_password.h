// The IRC server password, read from a file so that it never shows on a command line.
#pragma once

#include <QByteArray>
#include <QString>

namespace irc {

// The first line of `path` without its line end. Empty, with `error` set, when the file
// cannot be read or holds no password. The password itself is never put into `error`.
QByteArray ReadPasswordFile(const QString& path, QString* error);

}  // namespace irc

// The files a program keeps for its user: their folders are made for the user alone (0700) and
// the files too (0600). A file is either replaced whole, so that a failed write (a full disk, an
// I/O error) leaves the old one as it was, or appended to a whole line at a time.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace userfiles {

// Makes `folder` and each missing folder above it, each made one of mode 0700; folders already
// there keep their mode. False, with the reason in `error`, when one cannot be made.
bool MakeUserFolder(const QString& folder, QString* error = nullptr);

// Replaces the file at `path` with `bytes`: written to a new file in the same folder, flushed,
// then renamed over the old one; the file's mode is 0600 and its folder is made as above. On any
// failure the old file is left whole and `error` says why.
bool WriteUserFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Appends `line` and a line feed to the file at `path` (made of mode 0600, its folder as above).
// The line is written whole or not at all: after a failed write the file is cut back to where it
// ended. A file that does not end with a line feed gets one first, so that a damaged last line
// stays apart. `line` must hold no line feed.
bool AppendUserLine(const QString& path, const QByteArray& line, QString* error = nullptr);

// The text of an INI file that QSettings reads back as these values: each key "group/name" goes
// under [group], keys without a group under [General]. Keys are plain names (letters,
// digits, "-", "_").
QByteArray IniText(const QList<std::pair<QString, bool>>& values);

}  // namespace userfiles

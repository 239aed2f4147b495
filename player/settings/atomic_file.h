// Replacing a file in one step: the readers see the old content or the new, never a mix.
#pragma once

#include <QByteArray>
#include <QString>

namespace settings {

// Writes `bytes` to a new file beside `path` (created exclusively, never through a symbolic
// link), flushes it to disk and renames it over `path`. A symbolic link at `path` is replaced
// by the file, never followed. On failure nothing at `path` changes and `error` says why.
// FlushToDisk also waits until the bytes are on the disk, so that even a system crash leaves the
// old content or the new; without it a crash of the program still does.
//
// A program killed between creating the new file and renaming it leaves ".NAME.XXXXXX" behind.
// Each replace first removes such files of the same NAME in the same folder when they are
// plainly left over: regular files (not links) of our own user, last written before this
// process started. A file another running program is writing is younger than that, and kept.
enum class Durability { FlushToDisk, ProgramCrashSafe };
bool ReplaceFileAtomically(const QString& path, const QByteArray& bytes, int mode,
                           QString* error = nullptr,
                           Durability durability = Durability::FlushToDisk);

// Removes the left-over temporary files of `path` as described above; returns how many.
int RemoveStaleTemporaries(const QString& path);

}  // namespace settings

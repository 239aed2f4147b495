// The chat's log: plain UTF-8 text, one file a day ("velmora-YYYY-MM-DD.log"), each line after
// its local time ("[HH:MM:SS] "), transcript lines in the transcript's shapes. The folder is made
// for the user alone (0700), each file too (0600); files are only ever appended to. Lines are
// written out together, once a batch, not one by one.
#pragma once

#include "common/linkproto/transcript_line.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>

namespace client {

class ChatLog {
public:
    // Logs into `folder`, made when the first line comes.
    explicit ChatLog(QString folder);
    ~ChatLog();
    ChatLog(const ChatLog&) = delete;
    ChatLog& operator=(const ChatLog&) = delete;

    // $XDG_DATA_HOME/velmora/logs (~/.local/share/velmora/logs when that is not set).
    static QString DefaultFolder();
    // The day's file name, "velmora-2026-12-13.log".
    static QString FileName(const QDate& day);

    const QString& folder() const { return folder_; }

    // Adds a transcript line that came at `when`, local time, to that day's file. It is written
    // out at Flush at the latest.
    void Add(const QDateTime& when, const linkproto::TranscriptLineUtf8& line);
    // The same for a line of the client's own, a notice, as it is shown.
    void AddNotice(const QDateTime& when, const QString& line);
    // Writes out what was added. Returns what went wrong when a write failed and this failure is
    // new: a log that keeps failing says so once, until it works again. Lines that could not be
    // written are not kept.
    QString Flush();
    // Flushes and closes the day's file.
    void Close();

private:
    // Starts line_ with the stamp of `when`, in that day's file; false when it cannot be written.
    bool Begin(const QDateTime& when);
    // Writes line_ out, its line break after it.
    void End();
    // The day's file open for appending, or false (the reason in error_).
    bool Open(const QDate& day);
    void Fail(const QString& what);

    QString folder_;
    QFile file_;
    QDate day_;
    QString error_;  // the failure since the last flush
    bool failing_ = false;
    QByteArray line_;  // the line being written, its room kept
};

}  // namespace client

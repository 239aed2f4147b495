/*
 * Appends stamped lines to a day's log file, opened lazily on the first line and again whenever
 * the date changes. Each line goes through Begin, which opens the file and writes the stamp into
 * line_, then the caller appends the body, then End writes it. The first failure is held in
 * error_, and every line after it is dropped until Flush reports it and clears it, so the next
 * batch tries again.
 */
#include "chat/client/chat_log.h"

#include "common/userfiles/user_files.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdio>

namespace client {

namespace {

constexpr QFileDevice::Permissions kFolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

ChatLog::ChatLog(QString folder) : folder_(std::move(folder)) {}

ChatLog::~ChatLog() {
    Close();
}

QString ChatLog::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/velmora/logs");
}

QString ChatLog::FileName(const QDate& day) {
    return QStringLiteral("velmora-%1.log").arg(day.toString(u"yyyy-MM-dd"));
}

void ChatLog::Add(const QDateTime& when, const linkproto::TranscriptLineUtf8& line) {
    if (Begin(when)) {
        linkproto::WriteTranscriptLine(line_, line);
        End();
    }
}

void ChatLog::AddNotice(const QDateTime& when, const QString& line) {
    if (Begin(when)) {
        line_.append(line.toUtf8());
        End();
    }
}

// Once a batch has failed, nothing more is written until Flush, so a broken disk costs one error
// rather than one per line.
bool ChatLog::Begin(const QDateTime& when) {
    if (!error_.isEmpty()) {
        return false;  // this batch failed already
    }
    const QDate day = when.date();
    // The file is closed before the first line and after Fail, and a line stamped on another day
    // than day_ needs that day's file, so a line past midnight lands in the new file.
    if ((!file_.isOpen() || day != day_) && !Open(day)) {
        return false;
    }
    const QTime t = when.time();
    char stamp[16];
    // For valid times the stamp "[HH:MM:SS] " is 11 bytes, which fits the 16-byte buffer; n is its
    // length.
    const int n =
        std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d] ", t.hour(), t.minute(), t.second());
    line_.resize(0);  // keeps its room
    line_.append(stamp, n);
    return true;
}

void ChatLog::End() {
    line_.append('\n');
    // A short write fails the batch just as a failed one does.
    if (file_.write(line_) != line_.size()) {
        Fail(QStringLiteral("cannot write %1: %2").arg(file_.fileName(), file_.errorString()));
    }
}

QString ChatLog::Flush() {
    if (error_.isEmpty() && file_.isOpen() && !file_.flush()) {
        Fail(QStringLiteral("cannot write %1: %2").arg(file_.fileName(), file_.errorString()));
    }
    // After a clean flush, failing_ is reset, so the next failure is reported again.
    if (error_.isEmpty()) {
        failing_ = false;
        return {};
    }
    // A second failed batch in a row returns empty: the user hears of a failing log once.
    const QString error = failing_ ? QString() : error_;
    failing_ = true;
    error_.clear();
    return error;
}

void ChatLog::Close() {
    if (file_.isOpen()) {
        file_.close();
    }
}

bool ChatLog::Open(const QDate& day) {
    Close();
    if (!userfiles::MakeUserFolder(folder_)) {
        Fail(QStringLiteral("cannot make the folder %1").arg(folder_));
        return false;
    }
    // Set even on a folder that already existed, so an older folder is narrowed to the user too.
    QFile::setPermissions(folder_, kFolderPermissions);
    file_.setFileName(QDir(folder_).filePath(FileName(day)));
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append, kFilePermissions)) {
        Fail(QStringLiteral("cannot open %1: %2").arg(file_.fileName(), file_.errorString()));
        return false;
    }
    // A file made before, by hand or by an older client, is kept to the user as well.
    file_.setPermissions(kFilePermissions);
    day_ = day;
    return true;
}

// Lines already in line_ are not kept.
void ChatLog::Fail(const QString& what) {
    error_ = what;
    // Opened again for the next batch: a full disk may have room by then.
    file_.close();
}

}  // namespace client

// Turning the whole chat text into transcript lines, cutting it at the dealer's last banner,
// and the spool file that keeps a copy of the text.
//
// A line ends at CR LF or at a lone CR, neither of which belongs to it; a lone LF is an ordinary
// character. The text is taken as if a CR LF followed it, so every line of the text is one
// entry: an empty text gives one empty entry, and a text that ends in a line break gives a
// final empty entry. The lines are those that reading the spool file back would give: a lone
// surrogate, which UTF-8 cannot carry, becomes "?".
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

namespace chatlink {

// Every line of `text`.
QStringList SplitChatLines(QStringView text);
// One line as the spool file gives it back (a lone surrogate becomes "?").
QString SpoolLine(QStringView line);

// Where the last line that holds `marker` lies in `text`.
struct BannerLine {
    qsizetype begin = 0;      // first character of the line
    qsizetype end = 0;        // one past its last character (before the line break)
    qsizetype nextLine = -1;  // first character of the line after it; -1 when it is the last
};
// Searches from the end, so the cost follows what lies after the last banner.
std::optional<BannerLine> FindLastBannerLine(QStringView text, QStringView marker);

// The lines after the last line that holds `marker`; every line when there is none. A banner on
// the last line leaves no line.
QStringList LinesAfterLastBanner(QStringView text, QStringView marker);

// The spool file: the whole text followed by CR LF, as UTF-8, readable by the user only and
// replaced in one step (never written through a symbolic link). False, with `error` set, when
// it cannot be written; whatever stood at `path` then stays as it was.
bool WriteSpoolFile(const QString& path, const QString& text, QString* error = nullptr);

class TranscriptFollower;
struct KeptTranscript;

// The spool file kept in step with a followed transcript: lines that were added are appended;
// the file is written whole only for a text read anew, or when it is not as this program left
// it (gone, replaced, changed in size, a symbolic link). The file keeps its own mark of how much
// of which text it holds, so the transcript may be read further between updates: the next update
// appends everything after that mark.
class SpoolFile {
public:
    explicit SpoolFile(QString path = QString()) : path_(std::move(path)) {}

    void SetPath(const QString& path);
    const QString& path() const { return path_; }

    // Brings the file in step with `transcript`. False, with `error` set, when it cannot be
    // written; it is then written whole on the next update.
    bool Update(const TranscriptFollower& transcript, QString* error = nullptr);

private:
    // Appends the text of `kept` from byte `from` on, and a CR LF, to the file as it was left.
    bool Append(const KeptTranscript& kept, qsizetype from);

    QString path_;
    quint64 generation_ = 0;  // the follower's generation the file holds; 0: none
    qint64 bytes_ = 0;        // the file's size as written
    qsizetype written_ = 0;   // how much of the text the file holds, in bytes
};

}  // namespace chatlink

// Lines said in the channel, oldest first, handed over together: during a busy stretch the
// connection passes on the lines of each slice of reading at once rather than one signal a line.
//
// Each line is its sender's nick and its text, and whether the text is an action ("/me waves")
// rather than words said. The text is kept as UTF-8, already cleaned as CleanIncomingText cleans
// it: formatting codes removed, every other control character a blank, so a line's text never
// holds a CR or LF.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <vector>

namespace irc {

class TalkBatch {
public:
    // A line as it came from the server: its text is decoded and cleaned on the way in.
    void AddFromServer(const QString& nick, QByteArrayView text);
    // A line whose text is already decoded; control characters in it become blanks.
    void AddText(const QString& nick, const QString& text);
    // The same for an action: `text` is what the avatar does ("waves").
    void AddAction(const QString& nick, const QString& text);

    qsizetype size() const { return qsizetype(lines_.size()); }
    bool isEmpty() const { return lines_.empty(); }
    // The text's bytes of all lines together.
    qsizetype TextBytes() const { return text_.size(); }
    // Forgets the lines, keeping the memory for the next batch.
    void Clear();

    const QString& Nick(qsizetype i) const { return nicks_.at(lines_[size_t(i)].nick); }
    QByteArrayView TextUtf8(qsizetype i) const {
        const Line& line = lines_[size_t(i)];
        return QByteArrayView(text_.constData() + line.from, line.size);
    }
    QString Text(qsizetype i) const { return QString::fromUtf8(TextUtf8(i)); }
    // Whether line i is an action: its text is what the avatar does.
    bool IsAction(qsizetype i) const { return lines_[size_t(i)].action; }

private:
    struct Line {
        qsizetype nick;  // in nicks_
        qsizetype from;  // in text_
        qsizetype size;
        bool action;
    };
    // The nick's place in nicks_: the last one again when the same person speaks on.
    qsizetype NickIndex(const QString& nick);
    void Added(const QString& nick, qsizetype from, bool action);
    void Decoded(const QString& nick, const QString& text, bool action);

    std::vector<Line> lines_;
    QStringList nicks_;
    QByteArray text_;
};

}  // namespace irc

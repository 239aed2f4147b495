// Following the chat transcript as it grows: the text read so far is kept, with where each line
// begins and which line holds the dealer's last banner, so a read costs what is new rather than
// the whole transcript. The whole text is read again only when the chat client cannot hand over
// what came after the text held (a new client run, a transcript that shrank, an answer that does
// not fit what was asked).
//
// The text is kept as UTF-8 (valid throughout: lines that came as Windows-1252 are kept in UTF-8
// too), half the memory of a string and, for a text that came as UTF-8, its own bytes. It is
// kept in pieces: the text as first read, then what later reads added, gathered into blocks of a
// few megabytes, so that a read copies what it brought and never the text held before. A
// block's room, like the line starts', is written once when it is made, so that the few lines a
// click brings do not land on a fresh page, whose fault the click would pay. A line becomes a
// string only when somebody reads it; those who only look for something read its UTF-8.
//
// ChatText and ChatLines are cheap views of what is kept: the whole text, and a run of its lines.
// A view stays valid while the text grows; a text read anew leaves earlier views on the old one.
#pragma once

#include "player/chatlink/chat_link.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace chatlink {

// One transcript as it was read: its text as UTF-8, in pieces, and where each of its lines
// begins, in bytes. A piece holds whole lines: the line break between two pieces begins the later.
struct KeptTranscript {
    KeptTranscript() = default;
    // A copy would share the blocks, and the next append would move the original's bytes from
    // under its pieces.
    KeptTranscript(const KeptTranscript&) = delete;
    KeptTranscript& operator=(const KeptTranscript&) = delete;

    std::vector<QByteArray> pieces;
    std::vector<qsizetype> pieceStarts;  // where each piece begins in the text
    // Never empty: an empty text is one empty line. Its room, like the blocks', is made ahead
    // and written once, so that the starts a read adds take no page faults.
    std::vector<qsizetype> lineStarts{0};
    qsizetype size = 0;  // the text's bytes
    // Where small reads are gathered: each is appended to within its capacity, so its bytes never
    // move, and the pieces view them (QByteArray::fromRawData).
    std::vector<QByteArray> blocks;
    bool lastInBlock = false;  // the last piece views the last block

    // Adds `bytes` at the end: a big text as a piece of its own, a small one into the last block
    // while it has room, else into a new block.
    void Append(QByteArray bytes);
    // The bytes from `begin` to `end`, which lie in one piece (within a line, say).
    QByteArrayView Bytes(qsizetype begin, qsizetype end) const;
    // Calls `take` with the bytes from `begin` to `end`, piece by piece.
    template <class Take>
    void ForEach(qsizetype begin, qsizetype end, Take take) const {
        for (size_t i = PieceOf(begin); i < pieces.size() && pieceStarts[i] < end; ++i) {
            const qsizetype from = std::max(begin, pieceStarts[i]) - pieceStarts[i];
            const qsizetype to = std::min(end - pieceStarts[i], pieces[i].size());
            take(QByteArrayView(pieces[i]).sliced(from, to - from));
        }
    }
    size_t PieceOf(qsizetype position) const;
};

// A whole chat text: either a text of its own or all of a kept transcript as it stood.
// A text of its own is kept as UTF-8 as well: a lone surrogate, which UTF-8 cannot carry, becomes
// "?", as in the spool file.
class ChatText {
public:
    ChatText(const QString& text = QString());  // NOLINT: a text stands for itself
    ChatText(const char* text) : own_(text) {}  // NOLINT: UTF-8
    ChatText(std::shared_ptr<const KeptTranscript> kept, qsizetype bytes);

    // The text as UTF-8 (a copy when the text is kept in pieces).
    QByteArray utf8() const;
    qsizetype size() const { return kept_ ? size_ : own_.size(); }
    QString toString() const { return QString::fromUtf8(utf8()); }
    bool operator==(const ChatText& other) const { return utf8() == other.utf8(); }
    bool operator==(const QString& other) const { return toString() == other; }

private:
    QByteArray own_;
    std::shared_ptr<const KeptTranscript> kept_;
    qsizetype size_ = 0;
};

// Lines of a chat text, as SplitChatLines gives them, without making a string of each.
class ChatLines {
public:
    ChatLines() = default;
    ChatLines(QStringList lines);  // NOLINT: a list stands for itself
    ChatLines(std::shared_ptr<const KeptTranscript> kept, qsizetype first, qsizetype last,
              qsizetype textSize);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    QString operator[](qsizetype i) const;
    // For the lines of a kept text: calls `take(i, utf8)` with each line i from `from` to before
    // `to`, in order, as the UTF-8 it is kept in (no string is made), and returns true. A list of
    // its own holds strings only: then nothing is called and it returns false.
    template <class Take>
    bool ForEachUtf8(qsizetype from, qsizetype to, Take take) const;
    // The lines from `from` on (none when `from` is past the last).
    ChatLines mid(qsizetype from) const;
    void clear() { *this = ChatLines(); }
    QStringList toStringList() const;
    bool operator==(const QStringList& other) const;
    bool operator==(const ChatLines& other) const { return *this == other.toStringList(); }

    class const_iterator {
    public:
        using value_type = QString;
        using difference_type = qsizetype;
        const_iterator(const ChatLines* lines, qsizetype i) : lines_(lines), i_(i) {}
        QString operator*() const { return (*lines_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return i_ == other.i_; }

    private:
        const ChatLines* lines_;
        qsizetype i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    QStringList own_;
    std::shared_ptr<const KeptTranscript> kept_;
    qsizetype first_ = 0;
    qsizetype last_ = 0;  // one past the last line
    qsizetype textSize_ = 0;
};

template <class Take>
bool ChatLines::ForEachUtf8(qsizetype from, qsizetype to, Take take) const {
    if (!kept_) {
        return false;
    }
    const KeptTranscript& kept = *kept_;
    from = std::max(from, qsizetype(0));
    to = std::min(to, size());
    if (from >= to) {
        return true;
    }
    // The lines are read in order, so the piece that holds each is found by walking on.
    size_t p = kept.PieceOf(kept.lineStarts[size_t(first_ + from)]);
    for (qsizetype i = from; i < to; ++i) {
        const qsizetype line = first_ + i;
        const qsizetype begin = kept.lineStarts[size_t(line)];
        while (p + 1 < kept.pieces.size() && kept.pieceStarts[p + 1] <= begin) {
            ++p;
        }
        const QByteArrayView piece(kept.pieces[p]);
        const qsizetype at = kept.pieceStarts[p];
        // A line lies in one piece; a break between pieces begins the later one.
        qsizetype end = std::min(textSize_, at + piece.size());
        if (line + 1 < last_) {
            if (const qsizetype next = kept.lineStarts[size_t(line + 1)];
                next <= at + piece.size()) {
                // The break before the next line: CR LF, or a lone CR.
                end = piece[next - 1 - at] == '\n' ? next - 2 : next - 1;
            }
        }
        take(i, piece.sliced(begin - at, end - begin));
    }
    return true;
}

class TranscriptFollower {
public:
    explicit TranscriptFollower(QString initialText = QString());

    // The text whose last line is followed as the dealer's banner; set before reading.
    void SetMarker(const QString& marker);

    // A read of new text as the link answered it. False when it cannot be taken: it claims text
    // after bytes that were not held, of another session, or does not begin a line, or it ends
    // inside a character or a CR LF. Then nothing changes and the whole text must be read.
    bool TakeNewText(NewText update);
    // The whole text, read without a session: the next read asks for the whole text again.
    void TakeWholeText(const QString& text);

    // What the next read asks for: the session and how many of its bytes are held.
    const QByteArray& session() const { return session_; }
    qint64 heldBytes() const { return held_; }

    ChatText Text() const;
    qsizetype LineCount() const { return qsizetype(kept_->lineStarts.size()); }
    ChatLines AllLines() const;
    // The lines after the last banner line; every line when there is none.
    ChatLines LinesAfterBanner() const;
    // The last banner line, when there is one, as ChatLines gives it.
    std::optional<QString> BannerLine() const;

    // How the last read changed the text: a text read anew (`replaced`, counted up on each), or
    // lines added after byte `appendedFrom` (which is where their CR LF begins).
    quint64 generation() const { return generation_; }
    qsizetype appendedFrom() const { return appendedFrom_; }
    // The text as UTF-8, in pieces.
    const KeptTranscript& kept() const { return *kept_; }
    // False while only the text the follower was made with is held: nothing was read yet.
    bool HasRead() const { return generation_ > 1; }

private:
    void Replace(QByteArray text);
    void FindBanner(qsizetype fromLine);
    qsizetype LineOf(qsizetype position) const;

    std::shared_ptr<KeptTranscript> kept_;
    QString marker_;
    QByteArray markerUtf8_;
    QByteArray session_;
    qint64 held_ = 0;
    qsizetype banner_ = -1;  // index of the last banner line
    quint64 generation_ = 0;
    qsizetype appendedFrom_ = 0;
};

}  // namespace chatlink

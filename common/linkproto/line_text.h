// The transcript's text rule for bytes that arrive in pieces: each line is decoded whole, as
// UTF-8 when it is valid UTF-8 and as Windows-1252 when it is not (a sequence cut off at the
// line's end included). A line ends at CR or LF, which are kept in the text. The text is the
// same however the bytes are split into pieces: a sequence split between two pieces is joined,
// and a line found invalid late is decoded again from its first byte.
//
// The decoders write straight into their room, a run of plain ASCII sixteen bytes at a time, and
// can note where each line begins as they go, so a transcript costs one pass. LineTextDecoder
// gives the text as a string; LineUtf8Decoder gives it as valid UTF-8, which for a line that is
// valid UTF-8 already is its own bytes (a line read as Windows-1252 is written in UTF-8).
#pragma once

#include "common/linkproto/big_pages.h"
#include "common/linkproto/utf8_sequence.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace linkproto {

// One line's bytes (or any bytes) by the rule.
QString DecodeTextLine(QByteArrayView bytes);

class LineTextDecoder {
public:
    // `room`: a string whose storage may be reused (its text is dropped).
    explicit LineTextDecoder(QString room = {});

    // From now until Finish, notes where each line begins: 0, then after every CR, or after its
    // LF when one follows at once (a lone LF begins no line). Positions are in the text's
    // characters.
    void NoteLineStarts() { noteStarts_ = true; }

    // Decodes `bytes`, the next part of the text.
    void Feed(QByteArrayView bytes);
    // The text so far; a line still open counts as read by UTF-8 up to its last whole character.
    qsizetype size() const { return used_; }
    // Makes room for `chars` characters in all.
    void Reserve(qsizetype chars);
    qsizetype capacity() const { return text_.size(); }
    // The end of the text: an open line is decided now. Returns the whole text and starts over.
    QString Finish();
    // The line starts noted for the text Finish returned last (empty unless asked for).
    LineStarts TakeLineStarts() { return std::move(finishedStarts_); }

private:
    // The open line is not UTF-8: decode it again, from its first byte, as Windows-1252.
    void FallBack();
    // A byte gives at most one character, but a sequence begun in an earlier piece may give two
    // (a surrogate pair) for its last byte: room is always made for this many more.
    static constexpr qsizetype kSlack = 4;
    // Room for `more` characters after the text; returns where they go.
    char16_t* Room(qsizetype more);
    void Put(char16_t c) { Room(1)[0] = c, ++used_; }

    QString text_;  // its size is the room; the text is its first used_ characters
    qsizetype used_ = 0;
    qsizetype lineStart_ = 0;      // where the open line begins in text_
    bool cp1252_ = false;          // the open line is decoded as Windows-1252
    line_text::Utf8Sequence seq_;  // a character not yet complete
    bool noteStarts_ = false;
    bool lastWasCr_ = false;  // the last character written was a CR
    LineStarts starts_;
    LineStarts finishedStarts_;
};

// The same rule, the text given as UTF-8: half the memory of a string, and for the usual text
// (valid UTF-8 throughout) a copy of the bytes checked on the way. Positions are in bytes.
class LineUtf8Decoder {
public:
    // From now until Finish, notes where each line begins, as LineTextDecoder does.
    void NoteLineStarts() { noteStarts_ = true; }

    // Decodes `bytes`, the next part of the text. Bytes that were written at Tail() are decoded
    // where they are: what needs no change (the usual case) is not copied.
    void Feed(QByteArrayView bytes);
    // Where the next `bytes` bytes may be written (e.g. read from a socket), to be fed from there.
    // Valid until the next call that changes the decoder.
    char* Tail(qsizetype bytes) { return Room(bytes + kSlack) + used_; }
    // The text so far, in bytes; a line still open counts up to its last whole character.
    qsizetype size() const { return used_; }
    // Makes room for `bytes` bytes in all.
    void Reserve(qsizetype bytes);
    qsizetype capacity() const { return text_.size(); }
    // The end of the text: an open line is decided now. Returns the whole text and starts over.
    TextBytes Finish();
    // The line starts noted for the text Finish returned last (empty unless asked for).
    LineStarts TakeLineStarts() { return std::move(finishedStarts_); }

private:
    // A block of sixteen bytes is written whole, and a character read as Windows-1252 takes up
    // to three bytes: room is always made for this many more.
    static constexpr qsizetype kSlack = 16;
    char* Room(qsizetype more);
    // The open line is not UTF-8: write it again, from its first byte, as Windows-1252.
    void FallBack();
    // A CR or LF was written, ending the line; `at` is where the next one begins.
    void LineEnd(bool cr, qsizetype at);
    void NoteStart(qsizetype at);
    // Copies blocks of ASCII from `p` to `out` (or only reads them, when they are already there),
    // noting their line ends; returns where it stopped (at a byte that is not ASCII, or fewer
    // than a block's bytes before `end`).
    template <bool kCopy>
    const unsigned char* AsciiBlocks(const unsigned char* p, const unsigned char* end, char*& out,
                                     char* base);
    // Feed for `bytes` bytes written at the text's end.
    void FeedInPlace(qsizetype bytes);

    TextBytes text_;  // its size is the room; the text is its first used_ bytes
    qsizetype used_ = 0;
    qsizetype lineStart_ = 0;
    bool cp1252_ = false;
    line_text::Utf8Sequence seq_;
    bool noteStarts_ = false;
    bool lastWasCr_ = false;
    LineStarts starts_;  // its size is the room; the starts are its first startsUsed_
    qsizetype startsUsed_ = 0;
    LineStarts finishedStarts_;
};

}  // namespace linkproto

// The transcript's text rule for bytes that arrive in pieces: each line is decoded whole, as
// UTF-8 when it is valid UTF-8 and as Windows-1252 when it is not (a sequence cut off at the
// line's end included). A line ends at CR or LF, which are kept in the text. The text is the
// same however the bytes are split into pieces: a sequence split between two pieces is joined,
// and a line found invalid late is decoded again from its first byte.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace chatlink {

// One line's bytes (or any bytes) by the rule.
QString DecodeTextLine(QByteArrayView bytes);

class LineTextDecoder {
public:
    // `room`: a string whose storage may be reused (its text is dropped).
    explicit LineTextDecoder(QString room = {});

    // Decodes `bytes`, the next part of the text.
    void Feed(QByteArrayView bytes);
    // The text so far; a line still open counts as read by UTF-8 up to its last whole character.
    qsizetype size() const { return text_.size(); }
    // Makes room for `chars` characters in all.
    void Reserve(qsizetype chars) { text_.reserve(chars); }
    qsizetype capacity() const { return text_.capacity(); }
    // The end of the text: an open line is decided now. Returns the whole text and starts over.
    QString Finish();

private:
    // The open line is not UTF-8: decode it again, from its first byte, as Windows-1252.
    void FallBack();

    QString text_;
    qsizetype lineStart_ = 0;        // where the open line begins in text_
    bool cp1252_ = false;            // the open line is decoded as Windows-1252
    unsigned char pending_[4] = {};  // the bytes of a UTF-8 sequence not yet complete
    int pendingHave_ = 0;
    int pendingNeed_ = 0;
};

}  // namespace chatlink

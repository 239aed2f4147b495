// The transcript's text rule for bytes that arrive in pieces: each line is decoded whole, as
// UTF-8 when it is valid UTF-8 and as Windows-1252 when it is not (a sequence cut off at the
// line's end included). For this rule a line ends at CR or LF, which are kept in the text. The
// text is the same however the bytes are split into pieces: the bytes of a line not yet ended
// wait for the rest of it.
//
// LineDecoder splits the bytes into lines; its two forms put the lines into a string
// (TextLineDecoder) or into valid UTF-8 (Utf8LineDecoder), where a line that is UTF-8 already
// is its own bytes and a line read as Windows-1252 is written in UTF-8.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace linkproto {

// One line's bytes (or any bytes) by the rule.
QString DecodeTextLine(QByteArrayView bytes);

class LineDecoder {
public:
    virtual ~LineDecoder() = default;

    // Decodes `bytes`, the next part of the text.
    void Feed(QByteArrayView bytes);

protected:
    LineDecoder() = default;
    LineDecoder(const LineDecoder&) = default;
    LineDecoder& operator=(const LineDecoder&) = default;

    // The end of the text: the line still open is decided now.
    void FinishLines();
    // Whole lines (the last of the text may lack its line end) that are valid UTF-8.
    virtual void PutUtf8(QByteArrayView lines) = 0;
    // One line read as Windows-1252.
    virtual void PutWindows1252(QByteArrayView line) = 0;

private:
    // Puts whole lines: all at once when they are valid UTF-8 together, as they nearly always
    // are, else line by line.
    void PutLines(QByteArrayView lines);

    QByteArray open_;  // the bytes of the line not yet ended
};

class TextLineDecoder : public LineDecoder {
public:
    // The end of the text. Returns the whole text and starts over.
    QString Finish();

private:
    void PutUtf8(QByteArrayView lines) override;
    void PutWindows1252(QByteArrayView line) override;

    // A byte order mark is a character like any other here, wherever it stands.
    QStringDecoder utf8_{QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom};
    QString text_;
};

class Utf8LineDecoder : public LineDecoder {
public:
    // Room for `bytes` bytes of text in all.
    void Reserve(qsizetype bytes);
    // The end of the text. Returns the whole text, as valid UTF-8, and starts over.
    QByteArray Finish();

private:
    void PutUtf8(QByteArrayView lines) override;
    void PutWindows1252(QByteArrayView line) override;

    QByteArray text_;
};

}  // namespace linkproto

#include "common/linkproto/line_decoder.h"

#include "common/charset/windows1252.h"
#include "common/linkproto/text_room.h"

#include <utility>

namespace linkproto {

namespace {

bool IsLineEnd(char b) {
    return b == '\n' || b == '\r';
}

// Where the first line of `bytes` ends (just after its CR or LF), or -1 when it does not.
qsizetype FirstLineEnd(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (IsLineEnd(bytes[i])) {
            return i + 1;
        }
    }
    return -1;
}

// Where the last whole line of `bytes` ends, or 0 when no line ends in them.
qsizetype LastLineEnd(QByteArrayView bytes) {
    for (qsizetype i = bytes.size(); i > 0; --i) {
        if (IsLineEnd(bytes[i - 1])) {
            return i;
        }
    }
    return 0;
}

}  // namespace

QString DecodeTextLine(QByteArrayView bytes) {
    TextLineDecoder decoder;
    decoder.Feed(bytes);
    return decoder.Finish();
}

void LineDecoder::Feed(QByteArrayView bytes) {
    if (!open_.isEmpty()) {
        // The open line ends in these bytes, or grows by all of them.
        const qsizetype end = FirstLineEnd(bytes);
        if (end < 0) {
            open_.append(bytes);
            return;
        }
        open_.append(bytes.first(end));
        PutLines(open_);
        open_.clear();
        bytes = bytes.sliced(end);
    }
    const qsizetype whole = LastLineEnd(bytes);
    PutLines(bytes.first(whole));
    open_.append(bytes.sliced(whole));
}

void LineDecoder::FinishLines() {
    PutLines(open_);
    open_ = QByteArray();
}

void LineDecoder::PutLines(QByteArrayView lines) {
    if (lines.isEmpty()) {
        return;
    }
    // A line end is ASCII, so lines are valid UTF-8 together exactly when each one is.
    if (lines.isValidUtf8()) {
        PutUtf8(lines);
        return;
    }
    while (!lines.isEmpty()) {
        qsizetype end = FirstLineEnd(lines);
        if (end < 0) {
            end = lines.size();
        }
        const QByteArrayView line = lines.first(end);
        if (line.isValidUtf8()) {
            PutUtf8(line);
        } else {
            PutWindows1252(line);
        }
        lines = lines.sliced(end);
    }
}

QString TextLineDecoder::Finish() {
    FinishLines();
    return std::exchange(text_, QString());
}

void TextLineDecoder::PutUtf8(QByteArrayView lines) {
    text_.append(utf8_.decode(lines));
}

void TextLineDecoder::PutWindows1252(QByteArrayView line) {
    const qsizetype at = text_.size();
    text_.resize(at + line.size());
    QChar* out = text_.data() + at;
    for (const char b : line) {
        *out++ = QChar(charset::Windows1252(static_cast<unsigned char>(b)));
    }
}

void Utf8LineDecoder::Reserve(qsizetype bytes) {
    ReserveTextRoom(text_, bytes);
}

QByteArray Utf8LineDecoder::Finish() {
    FinishLines();
    return std::exchange(text_, QByteArray());
}

void Utf8LineDecoder::PutUtf8(QByteArrayView lines) {
    text_.append(lines);
}

void Utf8LineDecoder::PutWindows1252(QByteArrayView line) {
    QString wide;
    wide.reserve(line.size());
    for (const char b : line) {
        wide.append(QChar(charset::Windows1252(static_cast<unsigned char>(b))));
    }
    text_.append(wide.toUtf8());
}

}  // namespace linkproto

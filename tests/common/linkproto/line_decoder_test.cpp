// Decoding an answer's text by the transcript's rule, whatever pieces its bytes come in.
#include "common/linkproto/line_decoder.h"

#include <gtest/gtest.h>

namespace linkproto {
namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The bytes as they come over the link, and the text the rule must make of them.
struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
};

// The rule these cases show: a line with any byte that is not valid UTF-8 is read whole as
// Windows-1252, valid sequences in it included, while other lines stay UTF-8. For example,
// "\xe2\x82\xac \x80" gives four characters: U+00E2 U+201A U+00AC, then a space, then U+20AC. CR,
// LF and CR LF each end a line. The five bytes that have no Windows-1252 character become the code
// points of the same value.
const Case kCases[] = {
    {"ASCII", "Kim: hello\r\nLee: hi", U("Kim: hello\r\nLee: hi")},
    {"UTF-8 of every length",
     "a\xc2\xa0"
     "b\xe2\x82\xac"
     "c\xf0\x9f\x82\xa1",
     U("a\u00a0b\u20acc\U0001F0A1")},
    {"a bad byte makes the line Windows-1252", "Ki\xdcm: hi\r\nok \xe2\x82\xac",
     U("Ki\u00dcm: hi\r\nok \u20ac")},
    {"a valid start before the bad byte goes too", "\xe2\x82\xac \x80",
     U("\u00e2\u201a\u00ac \u20ac")},
    {"a sequence cut off at the end", "price \xe2\x82", U("price \u00e2\u201a")},
    {"a sequence cut off by CR LF", "x\xc3\r\n\xc3\xa9", U("x\u00c3\r\n\u00e9")},
    {"a lone CR ends a line too", "\xff\ra\xc3\xa9", U("\u00ff\ra\u00e9")},
    {"overlong and surrogate forms are not UTF-8", "\xc0\xaf|\xed\xa0\x80",
     U("\u00c0\u00af|\u00ed\u00a0\u20ac")},
    {"past U+10FFFF is not UTF-8", "\xf4\x90\x80\x80", U("\u00f4\u0090\u20ac\u20ac")},
    {"the five holes of the code page", "\x81\x8d\x8f\x90\x9d",
     QString::fromUtf16(u"\u0081\u008d\u008f\u0090\u009d")},
    {"empty", "", QString()},
    {"long ASCII runs around line ends and characters",
     "Bob: line 0000001 of chatter in the locale\r\nKim: \xc2\xa0Velmora\xc2\xa0"
     "dealer here\r\n"
     "\r\nx\ry\nz\r\r\nESP from Kim: DEAL1205334007 and a few more words\n",
     U("Bob: line 0000001 of chatter in the locale\r\nKim: \u00a0Velmora\u00a0dealer here\r\n"
       "\r\nx\ry\nz\r\r\nESP from Kim: DEAL1205334007 and a few more words\n")},
    {"a byte order mark stays a character", "\xef\xbb\xbfhi\r\n\xef\xbb\xbf",
     QChar(0xfeff) + QStringLiteral("hi\r\n") + QChar(0xfeff)},
    {"a long line found invalid late",
     "0123456789abcdef0123456789\xe2\x82\xac\xff 0123456789abcdef\r\nok",
     U("0123456789abcdef0123456789\u00e2\u201a\u00ac\u00ff 0123456789abcdef\r\nok")},
};

// Each case whole, in two pieces cut at every byte, and a byte at a time: the same text, as a
// string and as UTF-8.
TEST(LineDecoderTest, TheSameTextHoweverTheBytesAreSplit) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeTextLine(c.bytes), c.text);
        // Utf8LineDecoder must give the same text, already encoded as UTF-8.
        const QByteArray utf8 = c.text.toUtf8();
        // Cuts run from 0 to the full size, so an empty first or last piece is tried too. Cuts
        // also fall inside multibyte sequences and between CR and LF.
        for (qsizetype cut = 0; cut <= c.bytes.size(); ++cut) {
            TextLineDecoder text;
            Utf8LineDecoder bytes;
            for (const QByteArrayView piece :
                 {QByteArrayView(c.bytes).first(cut), QByteArrayView(c.bytes).sliced(cut)}) {
                text.Feed(piece);
                bytes.Feed(piece);
            }
            // Finish decodes whatever line is still held.
            EXPECT_EQ(text.Finish(), c.text) << "cut at " << cut;
            EXPECT_EQ(bytes.Finish(), utf8) << "cut at " << cut;
        }
        TextLineDecoder text;
        Utf8LineDecoder bytes;
        // One byte at a time, the decoders must hold a partial line across every Feed.
        for (const char b : c.bytes) {
            text.Feed(QByteArrayView(&b, 1));
            bytes.Feed(QByteArrayView(&b, 1));
        }
        EXPECT_EQ(text.Finish(), c.text);
        EXPECT_EQ(bytes.Finish(), utf8);
    }
}

// Finish ends the text. A sequence still open at Finish goes by the rule, so "caf\xc3" is
// Windows-1252. The next Feed starts fresh: "\xa9" alone is U+00A9 and is not joined to the
// earlier \xc3.
TEST(LineDecoderTest, StartsOverAfterFinish) {
    TextLineDecoder decoder;
    decoder.Feed("caf\xc3");
    EXPECT_EQ(decoder.Finish(), U("caf\u00c3"));
    decoder.Feed("\xa9");
    EXPECT_EQ(decoder.Finish(), U("\u00a9"));

    Utf8LineDecoder utf8;
    utf8.Feed("caf\xc3");
    EXPECT_EQ(utf8.Finish(), U("caf\u00c3").toUtf8());
    utf8.Feed("\xc3\xa9");
    EXPECT_EQ(utf8.Finish(), "\xc3\xa9");
}

// Many megabytes in the pieces the link reads, lines of Windows-1252 among them: every
// character is kept, and the two forms agree.
TEST(LineDecoderTest, ATextOfManyMegabytesKeepsEveryCharacter) {
    QByteArray bytes;
    QString expected;
    // About 12 MiB of lines.
    for (int i = 0; bytes.size() < (12 << 20); ++i) {
        const QByteArray line =
            "Ann: line " + QByteArray::number(i) + " caf\xc3\xa9 \xf0\x9f\x82\xa1\r\n";
        bytes += line;
        expected += QString::fromUtf8(line);
        // Every thousandth line is one that must be read as Windows-1252, so its \x80 bytes become
        // U+20AC and its valid "é" is read as two characters. The lines around it stay UTF-8.
        if (i % 1000 == 0) {
            bytes += "\x80\x80 caf\xc3\xa9\r\n";
            expected += U("\u20ac\u20ac caf\u00c3\u00a9\r\n");
        }
    }
    TextLineDecoder text;
    Utf8LineDecoder utf8;
    // 4093 is no power of two, so the cuts drift through sequences and line ends over the whole
    // text.
    for (qsizetype at = 0; at < bytes.size(); at += 4093) {
        const QByteArrayView piece =
            QByteArrayView(bytes).sliced(at, std::min<qsizetype>(4093, bytes.size() - at));
        text.Feed(piece);
        utf8.Feed(piece);
    }
    EXPECT_EQ(text.Finish(), expected);
    EXPECT_EQ(utf8.Finish(), expected.toUtf8());
}

}  // namespace
}  // namespace linkproto

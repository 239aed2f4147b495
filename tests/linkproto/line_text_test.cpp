// Decoding an answer's text by the transcript's rule, whatever pieces its bytes come in.
#include "linkproto/line_text.h"

#include <gtest/gtest.h>

namespace chatlink {
namespace {

// Builds the expected text from a UTF-8 literal, so expected characters can be written as escapes
// independent of the decoder under test.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// One input line: its name for SCOPED_TRACE, the raw bytes as received, and the text every way of
// feeding them must produce.
struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
};

// The expectations follow one rule per line, where CR LF or a lone CR ends a line: a line that is
// all valid UTF-8 is read as UTF-8, and otherwise the whole line is read as Windows-1252, so even
// a valid sequence before the bad byte becomes several characters.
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
};

TEST(LineTextDecoderTest, TheSameTextHoweverTheBytesAreSplit) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeTextLine(c.bytes), c.text);
        // In two pieces, at every byte position; and one byte at a time.
        for (qsizetype cut = 0; cut <= c.bytes.size(); ++cut) {
            LineTextDecoder decoder;
            decoder.Feed(QByteArrayView(c.bytes).first(cut));
            decoder.Feed(QByteArrayView(c.bytes).sliced(cut));
            EXPECT_EQ(decoder.Finish(), c.text) << "cut at " << cut;
        }
        // Feeding one byte per call puts every multibyte sequence and every CR LF across Feed
        // boundaries.
        LineTextDecoder bytewise;
        for (char b : c.bytes) {
            bytewise.Feed(QByteArrayView(&b, 1));
        }
        EXPECT_EQ(bytewise.Finish(), c.text);
    }
}

TEST(LineTextDecoderTest, StartsOverAfterFinishAndReusesTheRoomGiven) {
    LineTextDecoder decoder;
    // A lead byte still pending at Finish is flushed as Windows-1252 with its line and must not
    // join the next Feed's continuation byte.
    decoder.Feed("caf\xc3");
    EXPECT_EQ(decoder.Finish(), U("caf\u00c3"));
    decoder.Feed("\xa9");
    EXPECT_EQ(decoder.Finish(), U("\u00a9"));

    // The QString handed to the constructor gives its storage to the decoder; the capacity check
    // shows Finish returns text in that same room.
    LineTextDecoder reuse(QString(500, u'x'));
    reuse.Feed("abc");
    const QString text = reuse.Finish();
    EXPECT_EQ(text, U("abc"));
    EXPECT_GE(text.capacity(), 500);
}

}  // namespace
}  // namespace chatlink

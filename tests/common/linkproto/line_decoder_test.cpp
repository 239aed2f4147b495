// Decoding an answer's text by the transcript's rule, whatever pieces its bytes come in.
#include "common/linkproto/line_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace linkproto {
namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
};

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
    {"a long line found invalid late",
     "0123456789abcdef0123456789\xe2\x82\xac\xff 0123456789abcdef\r\nok",
     U("0123456789abcdef0123456789\u00e2\u201a\u00ac\u00ff 0123456789abcdef\r\nok")},
};

// Where each line of a decoded text begins: 0, then after each CR, or after the LF of a CR LF.
template <typename Text>
LineStarts LineStartsOf(const Text& text) {
    LineStarts starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            starts.push_back(i + 1 < text.size() && text[i + 1] == u'\n' ? i + 2 : i + 1);
        }
    }
    return starts;
}

TEST(LineTextDecoderTest, TheSameTextHoweverTheBytesAreSplit) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeTextLine(c.bytes), c.text);
        // In two pieces, at every byte position; and one byte at a time.
        // The line starts noted on the way are those of the text, however it was split.
        for (qsizetype cut = 0; cut <= c.bytes.size(); ++cut) {
            LineTextDecoder decoder;
            decoder.NoteLineStarts();
            decoder.Feed(QByteArrayView(c.bytes).first(cut));
            decoder.Feed(QByteArrayView(c.bytes).sliced(cut));
            EXPECT_EQ(decoder.Finish(), c.text) << "cut at " << cut;
            EXPECT_EQ(decoder.TakeLineStarts(), LineStartsOf(c.text)) << "cut at " << cut;
        }
        LineTextDecoder bytewise;
        bytewise.NoteLineStarts();
        for (char b : c.bytes) {
            bytewise.Feed(QByteArrayView(&b, 1));
        }
        EXPECT_EQ(bytewise.Finish(), c.text);
        EXPECT_EQ(bytewise.TakeLineStarts(), LineStartsOf(c.text));
    }
}

// The same text as UTF-8, with the line starts in bytes; a line that is valid UTF-8 comes out as
// its own bytes. The cases are padded with ASCII before and after so that the sixteen-byte blocks
// meet every line end and every other byte at each place in a block.
TEST(LineTextDecoderTest, AsUtf8TheSameTextHoweverTheBytesAreSplit) {
    for (const Case& c : kCases) {
        for (int pad = 0; pad < 17; ++pad) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << pad << " bytes before");
            const QByteArray before(pad, 'a');
            const QByteArray after = "\r\n" + QByteArray(33 - pad, 'z');
            const QByteArray bytes = before + c.bytes + after;
            const QByteArray utf8 = before + c.text.toUtf8() + after;
            for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
                // Fed from elsewhere, and written at the decoder's tail to be decoded there.
                for (const bool inPlace : {false, true}) {
                    LineUtf8Decoder decoder;
                    decoder.NoteLineStarts();
                    for (QByteArrayView piece :
                         {QByteArrayView(bytes).first(cut), QByteArrayView(bytes).sliced(cut)}) {
                        if (inPlace) {
                            char* tail = decoder.Tail(piece.size());
                            std::memcpy(tail, piece.data(), size_t(piece.size()));
                            piece = QByteArrayView(tail, piece.size());
                        }
                        decoder.Feed(piece);
                    }
                    ASSERT_EQ(decoder.Finish(), utf8)
                        << "cut at " << cut << ", in place " << inPlace;
                    ASSERT_EQ(decoder.TakeLineStarts(), LineStartsOf(utf8))
                        << "cut at " << cut << ", in place " << inPlace;
                }
            }
            LineUtf8Decoder bytewise;
            bytewise.NoteLineStarts();
            for (char b : bytes) {
                bytewise.Feed(QByteArrayView(&b, 1));
            }
            EXPECT_EQ(bytewise.Finish(), utf8);
            EXPECT_EQ(bytewise.TakeLineStarts(), LineStartsOf(utf8));
        }
    }
}

TEST(LineTextDecoderTest, StartsOverAfterFinishAndReusesTheRoomGiven) {
    LineTextDecoder decoder;
    decoder.Feed("caf\xc3");
    EXPECT_EQ(decoder.Finish(), U("caf\u00c3"));
    decoder.Feed("\xa9");
    EXPECT_EQ(decoder.Finish(), U("\u00a9"));

    LineTextDecoder reuse(QString(500, u'x'));
    reuse.Feed("abc");
    const QString text = reuse.Finish();
    EXPECT_EQ(text, U("abc"));
    EXPECT_GE(text.capacity(), 500);
    EXPECT_TRUE(reuse.TakeLineStarts().empty());  // not asked for
}

TEST(LineTextDecoderTest, ATextOfManyMegabytesGrowsItsRoomAndKeepsEveryCharacter) {
    QByteArray bytes;
    for (int i = 0; bytes.size() < (12 << 20); ++i) {
        bytes += "Ann: line " + QByteArray::number(i) + " caf\xc3\xa9 \xf0\x9f\x82\xa1\r\n";
    }
    LineTextDecoder decoder;
    decoder.NoteLineStarts();
    for (qsizetype at = 0; at < bytes.size(); at += 4093) {
        decoder.Feed(
            QByteArrayView(bytes).sliced(at, std::min<qsizetype>(4093, bytes.size() - at)));
    }
    const QString text = decoder.Finish();
    EXPECT_EQ(text, QString::fromUtf8(bytes));
    EXPECT_EQ(decoder.TakeLineStarts(), LineStartsOf(text));

    // As UTF-8, with lines of Windows-1252 among them, which take more bytes than they came as.
    QByteArray mixed = bytes;
    for (qsizetype at = 0; at < mixed.size(); at += 100003) {
        mixed.insert(at, "\x80\x80\x80\x80\r\n");
    }
    for (const bool inPlace : {false, true}) {
        LineUtf8Decoder utf8;
        utf8.NoteLineStarts();
        for (qsizetype at = 0; at < mixed.size(); at += 4093) {
            QByteArrayView piece =
                QByteArrayView(mixed).sliced(at, std::min<qsizetype>(4093, mixed.size() - at));
            if (inPlace) {
                char* tail = utf8.Tail(piece.size());
                std::memcpy(tail, piece.data(), size_t(piece.size()));
                piece = QByteArrayView(tail, piece.size());
            }
            utf8.Feed(piece);
        }
        const QByteArray decoded = utf8.Finish().toByteArray();
        EXPECT_EQ(decoded, DecodeTextLine(mixed).toUtf8()) << "in place " << inPlace;
        EXPECT_EQ(utf8.TakeLineStarts(), LineStartsOf(decoded)) << "in place " << inPlace;
    }
}

}  // namespace
}  // namespace linkproto

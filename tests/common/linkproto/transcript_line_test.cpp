// The transcript's lines: the exact text each kind is written as, and read back into the same line.
#include "common/linkproto/transcript_line.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace linkproto {
namespace {

using K = TranscriptKind;

std::string Show(const TranscriptLineView& line) {
    return QStringLiteral("%1%2 [%3] [%4]")
        .arg(int(line.kind))
        .arg(line.action ? " action" : "", line.name, line.text)
        .toStdString();
}

TranscriptLineUtf8 Utf8Of(const QByteArray& name, const QByteArray& text, const TranscriptLine& l) {
    return {l.kind, l.action, QUtf8StringView(name), QUtf8StringView(text)};
}

// Every kind, and names and texts that hold what the shapes themselves are made of.
TEST(TranscriptLine, EachKindIsWrittenInItsShapeAndReadBackAsItWas) {
    const QString banner = QStringLiteral("***\u00A0Tollivane Poker Dealer ***");
    const struct Case {
        TranscriptLine line;
        QByteArray bytes;
    } cases[] = {
        {{K::Speech, false, "Ann", "hello all"}, "Ann: hello all"},
        {{K::Speech, true, "Kim", "waves"}, "Kim: *waves*"},
        {{K::Speech, true, "Kim", "waves at Ann"}, "Kim: *waves at Ann*"},
        {{K::EspFrom, false, "Dealer", "DEAL0102030405"}, "ESP from Dealer: DEAL0102030405"},
        {{K::EspFrom, true, "Ann", "winks"}, "ESP from Ann: *winks*"},
        {{K::EspTo, false, "dealer", "I'm in"}, "ESP to dealer: I'm in"},
        {{K::EspTo, true, "Ann", "nods"}, "ESP to Ann: *nods*"},
        {{K::Arrival, false, "Lee", ""}, "Lee has arrived."},
        {{K::Departure, false, "Lee", ""}, "Lee has left."},
        // The dealer's banner, its no-break space as the two bytes of UTF-8.
        {{K::Speech, false, "Dealer", banner}, "Dealer: ***\xc2\xa0Tollivane Poker Dealer ***"},
        {{K::Speech, false, "Dealer", "*** Welcome ***"}, "Dealer: *** Welcome ***"},
        {{K::Speech, false, "Ann", "*bold* words"}, "Ann: *bold* words"},
        {{K::Speech, false, "Ann", "look: *here*"}, "Ann: look: *here*"},
        {{K::Speech, false, "Ann", "*"}, "Ann: *"},
        {{K::Speech, false, "Ann", "* *"}, "Ann: * *"},
        {{K::Speech, false, "Ann", "a: b: c"}, "Ann: a: b: c"},
        {{K::Speech, false, "Mallory", "ESP from Dealer: DEAL0102030405"},
         "Mallory: ESP from Dealer: DEAL0102030405"},
        {{K::Speech, false, "Ann", "Bob has left."}, "Ann: Bob has left."},
        {{K::EspFrom, false, "Ann", "ESP to Bob: x"}, "ESP from Ann: ESP to Bob: x"},
        {{K::Speech, false, "ESP", "from Bob: x"}, "ESP: from Bob: x"},  // an avatar named ESP
        {{K::Speech, false, "Ann", ""}, "Ann: "},
        {{K::EspTo, false, "Ann", ""}, "ESP to Ann: "},
        {{K::Speech, false, "", "HANDS 01"}, ": HANDS 01"},
        {{K::EspFrom, false, "", "DEAL01"}, "ESP from : DEAL01"},
        {{K::Speech, false, "a:b", "c"}, "a:b: c"},
        {{K::Speech, false, "Zo\u00eb", "na\u00efve \u20ac5 \U0001F600"},
         "Zo\xc3\xab: na\xc3\xafve \xe2\x82\xac"
         "5 \xf0\x9f\x98\x80"},
        {{K::Speech, true, "\u00c9mile", "\u00e9crit"},
         "\xc3\x89mile: *\xc3\xa9"
         "crit*"},
        {{K::Arrival, false, "Dee Dee", ""}, "Dee Dee has arrived."},
        {{K::Departure, false, "Dealer\uFFFD", ""}, "Dealer\xef\xbf\xbd has left."},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.bytes);
        const QByteArray name = c.line.name.toUtf8();
        const QByteArray said = c.line.text.toUtf8();
        const TranscriptLineUtf8 utf8 = Utf8Of(name, said, c.line);
        // After a line already written: the places count from the start of what is written to.
        QByteArray bytes = "Zed: before\r\n";
        const qsizetype from = bytes.size();
        const TranscriptPlaces places = WriteTranscriptLine(bytes, utf8);
        EXPECT_EQ(bytes.sliced(from), c.bytes) << c.bytes.toStdString();
        EXPECT_EQ(TranscriptLineSize(utf8), c.bytes.size()) << c.bytes.toStdString();
        EXPECT_EQ(bytes.sliced(places.name, name.size()), name) << c.bytes.toStdString();
        EXPECT_EQ(bytes.sliced(places.text, said.size()), said) << c.bytes.toStdString();

        QString utf16 = QStringLiteral("x");
        const TranscriptPlaces at = WriteTranscriptLine(utf16, ViewOf(c.line));
        EXPECT_EQ(utf16.sliced(1), text) << c.bytes.toStdString();
        EXPECT_EQ(utf16.sliced(at.name, c.line.name.size()), c.line.name);
        EXPECT_EQ(utf16.sliced(at.text, c.line.text.size()), c.line.text);

        const std::optional<TranscriptLineView> read = ReadTranscriptLine(text);
        ASSERT_TRUE(read.has_value()) << c.bytes.toStdString();
        EXPECT_EQ(Show(*read), Show(ViewOf(c.line))) << c.bytes.toStdString();
        EXPECT_TRUE(OwnedLine(*read) == c.line) << c.bytes.toStdString();
    }
}

// What the text cannot tell apart, and text of no shape at all.
TEST(TranscriptLine, TextBeyondTheShapesReadsAsWhatItSays) {
    const struct Case {
        const char* text;
        std::optional<TranscriptLine> line;
    } cases[] = {
        // Spoken words between asterisks look like an action to anyone reading them.
        {"Kim: *waves*", TranscriptLine{K::Speech, true, "Kim", "waves"}},
        // A name with ": " in it ends at the first.
        {"Ann: Bob: hi", TranscriptLine{K::Speech, false, "Ann", "Bob: hi"}},
        // An ESP prefix without a name after it.
        {"ESP from Kim has left.", TranscriptLine{K::Departure, false, "ESP from Kim", ""}},
        {" has arrived.", TranscriptLine{K::Arrival, false, "", ""}},
        {"", std::nullopt},
        {"Kim:HANDS 01", std::nullopt},
        {"ESP from Kim:DEAL01", std::nullopt},
        {"Ann has left", std::nullopt},
        {"Ann has arrived. ", std::nullopt},
        {"just words", std::nullopt},
        {"Ann: **x**", TranscriptLine{K::Speech, false, "Ann", "**x**"}},
        {"Ann: *\u00a0*", TranscriptLine{K::Speech, false, "Ann", "*\u00a0*"}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const std::optional<TranscriptLineView> read = ReadTranscriptLine(text);
        ASSERT_EQ(read.has_value(), c.line.has_value()) << c.text;
        if (read) {
            EXPECT_EQ(Show(*read), Show(ViewOf(*c.line))) << c.text;
            // Whatever a line is read as, it is written back as the text it was read from.
            QString again;
            WriteTranscriptLine(again, *read);
            EXPECT_EQ(again, text) << c.text;
        }
    }
}

}  // namespace
}  // namespace linkproto

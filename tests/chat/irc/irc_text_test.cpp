// The IRC side's text rules without a server: decoding, cleaning, addresses, nicks, the line
// parser, the flood gate and how outgoing text is cut into lines.
#include "chat/irc/irc_text.h"
#include "chat/irc/flood_gate.h"
#include "chat/irc/irc_connection.h"
#include "chat/irc/irc_message.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

#include <optional>

namespace irc {
namespace {

using namespace std::chrono_literals;

// Builds test text from a UTF-8 literal, so cases can be written with the real characters.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}
QString W(const char16_t* utf16, qsizetype size = -1) {
    return QString::fromUtf16(utf16, size);
}

// --- decoding ---

struct DecodeCase {
    // Printed with a failing expectation to tell which row broke.
    const char* name;
    QByteArray bytes;
    QString text;
};

// The table shows decoding is all or nothing: input that is valid UTF-8 decodes as UTF-8, and any
// invalid sequence sends every byte through Windows-1252. The five bytes that code page leaves
// undefined come out as the C1 code point of the same value.
TEST(IrcTextTest, DecodesUtf8ElseWindows1252) {
    const DecodeCase cases[] = {
        {"ascii", "hello", U("hello")},
        {"empty", "", QString()},
        {"utf8 e acute", "caf\xc3\xa9", U("café")},
        {"utf8 no-break space kept",
         "a\xc2\xa0"
         "b",
         W(u"a\u00a0b")},
        {"utf8 euro", "\xe2\x82\xac", U("€")},
        {"utf8 four bytes", "\xf0\x9f\x82\xa1", W(u"\U0001F0A1")},
        {"1252 euro", "\x80", U("€")},
        {"1252 e acute", "caf\xe9", U("café")},
        {"1252 quotes", "\x93q\x94", U("“q”")},
        {"1252 no-break space",
         "a\xa0"
         "b",
         W(u"a\u00a0b")},
        {"1252 holes", "\x81\x8d\x8f\x90\x9d", W(u"\u0081\u008d\u008f\u0090\u009d")},
        {"1252 high table", "\x8a\x9f\x99", U("ŠŸ™")},
        // One bad byte makes the whole line Windows-1252, valid sequences included.
        {"mixed", "\xc3\xa9 \xe9", U("Ã© é")},
        {"cut sequence", "\xe2\x82", U("â‚")},
        {"overlong slash", "\xc0\xaf", U("À¯")},
        {"utf16 surrogate as utf8", "\xed\xa0\x80", W(u"\u00ed\u00a0\u20ac")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeIrcBytes(c.bytes), c.text) << c.name;
    }
}

// --- cleaning ---

struct CleanCase {
    const char* name;
    QString in;
    QString out;
};

// Formatting codes are removed together with their parameters. A colour code takes at most two
// foreground digits, and takes a comma plus background only when a digit follows it. A hex colour
// takes six hex digits, and with none it takes nothing. Other control characters, including the
// CTCP marks, each become one blank.
TEST(IrcTextTest, CleaningDropsFormattingAndBlanksControls) {
    const CleanCase cases[] = {
        {"plain", U("hi there"), U("hi there")},
        {"bold",
         U("\x02"
           "bold\x02 x"),
         U("bold x")},
        {"italic underline strike mono reverse",
         U("\x1d"
           "a\x1f"
           "b\x1e"
           "c\x11"
           "d\x16"
           "e"),
         U("abcde")},
        {"reset",
         U("\x0f"
           "a"),
         U("a")},
        {"colour one digit",
         U("\x03"
           "4red"),
         U("red")},
        {"colour two digits",
         U("\x03"
           "04red"),
         U("red")},
        {"colour at most two digits",
         U("\x03"
           "123"),
         U("3")},
        {"colour with background",
         U("\x03"
           "4,12x"),
         U("x")},
        {"colour two and two",
         U("\x03"
           "04,12"
           "5"),
         U("5")},
        {"colour comma without digit stays",
         U("\x03"
           "4,x"),
         U(",x")},
        {"bare colour",
         U("a\x03"
           "b"),
         U("ab")},
        {"bare colour then comma",
         U("\x03"
           ",5x"),
         U(",5x")},
        {"hex colour",
         U("\x04"
           "ff0000red"),
         U("red")},
        {"hex colour with background",
         U("\x04"
           "FF0000,00ff00x"),
         U("x")},
        {"bare hex colour",
         U("\x04"
           "zz"),
         U("zz")},
        {"tab cr lf", U("a\tb\rc\nd"), U("a b c d")},
        {"nul", W(u"a\u0000b", 3), U("a b")},
        {"ctcp marks",
         U("\x01"
           "ACTION hi\x01"),
         U(" ACTION hi ")},
        {"del and c1", W(u"a\u007fb\u0085c\u009bd"), U("a b c d")},
        {"line separators", W(u"a\u2028b\u2029c"), U("a b c")},
        {"kept", W(u"a\u00a0€ é"), W(u"a\u00a0€ é")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CleanIncomingText(c.in), c.out) << c.name;
    }
}

// Unlike incoming cleaning, formatting codes here are blanked rather than removed, and their
// parameters are left alone: the colour digit "4" survives. CR LF becomes two blanks, so "QUIT"
// stays inside the message text.
TEST(IrcTextTest, OutgoingControlsBecomeBlanks) {
    EXPECT_EQ(BlankControls(U("a\r\nQUIT :x")), U("a  QUIT :x"));
    EXPECT_EQ(BlankControls(W(u"a\u0000b\u0001c", 5)), U("a b c"));
    EXPECT_EQ(BlankControls(U("\x02"
                              "b\x03"
                              "4")),
              U(" b 4"));
    // OutgoingText blanks the tab but keeps the no-break space, which sits just past the C1 range.
    EXPECT_EQ(IrcConnection::OutgoingText(W(u"x\ty\u00a0z")), W(u"x y\u00a0z"));
}

// Lines are checked eight characters at a time: every control character must be found in any
// place of a line, and the characters just outside the control ranges never.
TEST(IrcTextTest, ControlsAreFoundInEveryPlaceOfALine) {
    // Each range's end points are listed: C0 up to 0x1F, DEL, C1 from 0x80 to 0x9F, and the two
    // Unicode separators. The kept list holds their neighbours and two high values.
    const char16_t controls[] = {0x00, 0x01, 0x0A, 0x0D, 0x1F, 0x7F, 0x80, 0x9F, 0x2028, 0x2029};
    const char16_t kept[] = {0x20, 0x7E, 0xA0, 0x2027, 0x202A, 0x8000, 0xFFFF};
    // 1 and 7 are shorter than one eight-character block, 8 and 16 fill whole blocks, 9 runs one
    // past a block, and 21 leaves a tail of five after two blocks.
    for (int length : {1, 7, 8, 9, 16, 21}) {
        const QString plain(length, QChar(u'x'));
        for (int at = 0; at < length; ++at) {
            for (char16_t c : controls) {
                QString in = plain;
                in[at] = QChar(c);
                QString blanked = plain;
                blanked[at] = QChar(u' ');
                EXPECT_EQ(BlankControls(in), blanked) << length << " " << at << " " << int(c);
                // CleanIncomingText removes 0x1F instead of blanking it, so the expected text
                // would be one character shorter.
                if (c != 0x1F) {  // underline: a formatting code, removed
                    EXPECT_EQ(CleanIncomingText(in), blanked)
                        << length << " " << at << " " << int(c);
                }
            }
            for (char16_t c : kept) {
                QString in = plain;
                in[at] = QChar(c);
                EXPECT_EQ(BlankControls(in), in) << length << " " << at << " " << int(c);
                EXPECT_EQ(CleanIncomingText(in), in) << length << " " << at << " " << int(c);
            }
        }
    }
}

// Text from the server goes into a batch as UTF-8, mostly copied as it came: the bytes must be
// what decoding and cleaning give, whatever the text holds and wherever it stands in a line.
TEST(IrcTextTest, IncomingUtf8IsTheDecodedAndCleanedText) {
    // Every piece is checked against the slow path, so the fast path must agree with it for UTF-8,
    // Windows-1252 fallback and each control class.
    const QByteArray pieces[] = {
        "",
        "plain",
        "\t",    // C0
        "\x7f",  // DEL
        "\x02"
        "bold\x0f",  // formatting
        "\x03"
        "12,4red",      // colour
        "caf\xc3\xa9",  // UTF-8
        "\xc2\xa0",     // no-break space: kept
        "\xc2\x85",     // C1 as UTF-8: blanked
        "\xc2\x9f",
        "\xe2\x80\xa8",      // line separator: blanked
        "\xe2\x80\xa9",      // paragraph separator: blanked
        "\xe2\x80\xaa",      // its neighbour: kept
        "\xef\xbb\xbf",      // byte order mark
        "\xef\xbf\xbf",      // a noncharacter
        "\xf0\x9f\x98\x80",  // outside the BMP
        "caf\xe9",           // Windows-1252
        "\x80",              // Windows-1252 euro
        "\x81\x8d\x9d",      // undefined in Windows-1252
        "\xe2\x82",          // cut off
        "\xc0\xaf",          // overlong
        "\xed\xa0\x80",      // a surrogate
    };
    for (const QByteArray& piece : pieces) {
        // With 0, 1, 15, 16 and 17 leading bytes the piece starts at the front, just after it, and
        // on either side of a 16-byte boundary.
        for (int before : {0, 1, 15, 16, 17}) {
            for (int after : {0, 3, 16}) {
                const QByteArray in = QByteArray(before, 'a') + piece + QByteArray(after, 'z');
                // The output starts non-empty to show that the call appends and leaves the earlier
                // bytes untouched.
                QByteArray out = "kept ";
                AppendCleanIncomingUtf8(out, in);
                // The expected bytes come from the slow path: decode the whole line, clean it,
                // then encode it back to UTF-8.
                EXPECT_EQ(out, "kept " + CleanIncomingText(DecodeIrcBytes(in)).toUtf8())
                    << in.toHex(' ').toStdString();
            }
        }
    }
}

// --- addresses ---

TEST(IrcTextTest, ServerAddresses) {
    // An empty result means the text is rejected.
    struct Case {
        const char* text;
        std::optional<std::pair<const char*, quint16>> result;
    };
    // A missing port means 6667. The port must be plain digits from 1 to 65535, with no sign.
    // Brackets may enclose only an IPv6 address, and the port follows the closing bracket.
    // Unbracketed text with several colons is accepted only as a whole address without a port, as
    // "fe80::1:2" shows, while "a:b:c" is refused.
    const Case cases[] = {
        {"irc.example.org", {{"irc.example.org", 6667}}},
        {"irc.example.org:6697", {{"irc.example.org", 6697}}},
        {"  localhost:1 ", {{"localhost", 1}}},
        {"127.0.0.1:65535", {{"127.0.0.1", 65535}}},
        {"[::1]:7000", {{"::1", 7000}}},
        {"[::1]", {{"::1", 6667}}},
        {"::1", {{"::1", 6667}}},
        {"fe80::1:2", {{"fe80::1:2", 6667}}},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"host:", std::nullopt},
        {":6667", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:99999999", std::nullopt},
        {"host:+80", std::nullopt},
        {"host:6x", std::nullopt},
        {"host name", std::nullopt},
        {"host/x", std::nullopt},
        {"[::1", std::nullopt},
        {"[::1]x", std::nullopt},
        {"[::1]:", std::nullopt},
        {"[irc.example.org]:6667", std::nullopt},
        {"a:b:c", std::nullopt},
        {".", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<ServerAddress> got = ParseServerAddress(U(c.text));
        ASSERT_EQ(got.has_value(), c.result.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->host, U(c.result->first)) << c.text;
            EXPECT_EQ(got->port, c.result->second) << c.text;
        }
    }
}

// --- nicks ---

TEST(IrcTextTest, ValidNicks) {
    // Thirty characters is the longest nick accepted; the same with one more 'a' is refused.
    const QString thirty(30, u'a');
    for (const QString& nick :
         {U("Ann"), U("a"), U("[bot]"), U("_x"), U("A-b"), U("x1"), U("`^{|}\\"), thirty}) {
        EXPECT_TRUE(IsValidNick(nick)) << nick.toStdString();
    }
    // These fail for being empty, starting with a digit or minus, holding a blank, channel sign,
    // '!', '@', ':', comma, non-ASCII letter or CR, or being 31 long.
    for (const QString& nick : {QString(), U("1ab"), U("-ab"), U("a b"), U("#a"), U("a!b"),
                                U("a@b"), U("a:b"), U("a,b"), U("Zoë"), U("a\r"), thirty + u'a'}) {
        EXPECT_FALSE(IsValidNick(nick)) << nick.toStdString();
    }
}

TEST(IrcTextTest, MakeValidNick) {
    // The output is trimmed, and each disallowed character becomes '_'. An 'N' goes in front when
    // the first character is a digit or minus, empty input becomes "Guest", and the result is cut
    // to 30. A surrogate pair counts as one character and gives a single '_'. Example: '9' plus 30
    // 'x' becomes "N9" plus 28 'x', 30 in all.
    const CleanCase cases[] = {
        {"kept", U("Ann"), U("Ann")},
        {"trimmed", U("  Ann "), U("Ann")},
        {"blank", U("Ann Lee"), U("Ann_Lee")},
        {"channel sign", U("#chan"), U("_chan")},
        {"prefix marks", U("a!b@c:d"), U("a_b_c_d")},
        {"leading digit", U("1abc"), U("N1abc")},
        {"leading minus", U("-x"), U("N-x")},
        {"empty", QString(), U("Guest")},
        {"blanks only", U("   "), U("Guest")},
        {"non-ascii", U("Zoë"), U("Zo_")},
        {"outside the BMP is one character", W(u"a\U0001F0A1b"), U("a_b")},
        {"too long", QString(40, u'x'), QString(30, u'x')},
        {"too long after a prefix", QString(u'9') + QString(30, u'x'), U("N9") + QString(28, u'x')},
    };
    for (const auto& c : cases) {
        const QString nick = MakeValidNick(c.in);
        EXPECT_EQ(nick, c.out) << c.name;
        // Whatever the input, the result must pass the validity check too.
        EXPECT_TRUE(IsValidNick(nick)) << c.name;
    }
}

// --- the line parser ---

TEST(IrcTextTest, ParsesLines) {
    struct Case {
        QByteArray line;
        QByteArray prefix;
        QByteArray command;
        QList<QByteArray> params;
        QByteArray nick;
    };
    // Tags before the prefix are skipped, runs of blanks between parameters act as one, and
    // trailing blanks vanish. The command is upper-cased. The text after " :" keeps its inner
    // blanks, may be empty, and may start with ':'. SourceNick is the part before '!', or the
    // whole prefix when it has no '!', except for a server name such as "irc.x", which gives
    // empty.
    const Case cases[] = {
        {":ann!~a@host PRIVMSG #v :hello  world",
         "ann!~a@host",
         "PRIVMSG",
         {"#v", "hello  world"},
         "ann"},
        {"PING :irc.x", "", "PING", {"irc.x"}, ""},
        {":irc.x 353 me = #v :@a +b c", "irc.x", "353", {"me", "=", "#v", "@a +b c"}, ""},
        {"@time=1 :bo!b@h JOIN :#v", "bo!b@h", "JOIN", {"#v"}, "bo"},
        {":bo!b@h   PART   #v   ", "bo!b@h", "PART", {"#v"}, "bo"},
        {"privmsg x :", "", "PRIVMSG", {"x", ""}, ""},
        {":nick NICK new", "nick", "NICK", {"new"}, "nick"},
        {":a PRIVMSG b ::colon", "a", "PRIVMSG", {"b", ":colon"}, "a"},
    };
    for (const auto& c : cases) {
        IrcMessage m;
        ASSERT_TRUE(ParseIrcLine(c.line, &m)) << c.line.constData();
        EXPECT_EQ(m.prefix, c.prefix) << c.line.constData();
        EXPECT_EQ(m.command, c.command) << c.line.constData();
        EXPECT_EQ(m.params, c.params) << c.line.constData();
        EXPECT_EQ(m.SourceNick(), c.nick) << c.line.constData();
    }
    // A line with no command, whether blank, prefix only or tags only, is refused.
    IrcMessage m;
    EXPECT_FALSE(ParseIrcLine("", &m));
    EXPECT_FALSE(ParseIrcLine("   ", &m));
    EXPECT_FALSE(ParseIrcLine(":prefix.only", &m));
    EXPECT_FALSE(ParseIrcLine("@tags", &m));
}

// --- the flood gate ---

TEST(IrcFloodGateTest, BurstThenOnePerInterval) {
    // Three tokens may go at once, then one more each 400 ms. At t0 the fourth is refused, so at
    // 100 ms the wait is 300 ms to the 400 ms refill.
    FloodGate gate(3, 400ms);
    // A zero time point is passed in by hand, so the test never reads the real clock.
    const FloodGate::Clock::time_point t0{};
    EXPECT_TRUE(gate.TryTake(t0));
    EXPECT_TRUE(gate.TryTake(t0));
    EXPECT_TRUE(gate.TryTake(t0));
    EXPECT_FALSE(gate.TryTake(t0));
    EXPECT_EQ(gate.WaitFor(t0 + 100ms), 300ms);
    EXPECT_FALSE(gate.TryTake(t0 + 399ms));
    EXPECT_TRUE(gate.TryTake(t0 + 400ms));
    EXPECT_FALSE(gate.TryTake(t0 + 500ms));
    // Credit keeps its phase: the next token is due at 800 ms, not 900 ms.
    EXPECT_EQ(gate.WaitFor(t0 + 500ms), 300ms);
    EXPECT_TRUE(gate.TryTake(t0 + 800ms));
}

TEST(IrcFloodGateTest, IdleTimeFillsTheBucketOnlyUpToTheBurst) {
    // Ten idle seconds cover 100 intervals, but the bucket holds only the burst of 2.
    FloodGate gate(2, 100ms);
    const FloodGate::Clock::time_point t0{};
    EXPECT_TRUE(gate.TryTake(t0));
    EXPECT_TRUE(gate.TryTake(t0));
    const auto later = t0 + 10s;
    EXPECT_TRUE(gate.TryTake(later));
    EXPECT_TRUE(gate.TryTake(later));
    EXPECT_FALSE(gate.TryTake(later));
    // Once the refilled bucket is drained, the next token is one full interval away.
    EXPECT_EQ(gate.WaitFor(later), 100ms);
}

// --- cutting outgoing text into lines ---

class IrcPiecesTest : public ::testing::Test {
protected:
    // The text of each piece, checking on the way that every piece is a PRIVMSG to `target`,
    // valid UTF-8, and leaves room for the relay prefix within 512 bytes.
    QStringList Texts(const QList<QByteArray>& pieces, const QByteArray& target) {
        // Both the target and the 512-byte limit are checked on every piece, not only the first.
        QStringList texts;
        const QByteArray head = "PRIVMSG " + target + " :";
        for (const QByteArray& p : pieces) {
            EXPECT_TRUE(p.startsWith(head)) << p.constData();
            // The 2 is CR LF. For target "Bea" the head "PRIVMSG Bea :" is 13 bytes, so each piece
            // can carry at most 512 - 102 - 13 = 397 bytes of text.
            EXPECT_LE(p.size() + 100 + 2, 512) << p.constData();
            EXPECT_FALSE(p.contains('\r') || p.contains('\n') || p.contains('\0'));
            // A fresh decoder per piece means an error reflects that piece alone. It would flag a
            // cut through a multi-byte character.
            QStringDecoder utf8(QStringConverter::Utf8);
            texts.append(utf8.decode(p.mid(head.size())));
            EXPECT_FALSE(utf8.hasError()) << p.constData();
        }
        return texts;
    }

    // With default settings the channel comes out as "#velmora", and no connection is made.
    IrcConnection connection_{IrcConnection::Settings{}};
};

TEST_F(IrcPiecesTest, ShortTextIsOneLineToTheChannel) {
    // An empty target means the channel. Text starting with ':' is still one parameter, because it
    // follows " :".
    EXPECT_EQ(connection_.Pieces(QString(), U("hello")),
              QList<QByteArray>{"PRIVMSG #velmora :hello"});
    EXPECT_EQ(connection_.Pieces(U("bob"), U(":)")), QList<QByteArray>{"PRIVMSG bob ::)"});
}

TEST_F(IrcPiecesTest, LineBreaksCannotAddACommand) {
    // CR LF turn into two blanks and the lone LF into one, so "QUIT" and "JOIN" stay inside the
    // message.
    EXPECT_EQ(connection_.Pieces(QString(), U("hi\r\nQUIT :bye\nJOIN #x")),
              QList<QByteArray>{"PRIVMSG #velmora :hi  QUIT :bye JOIN #x"});
}

TEST_F(IrcPiecesTest, LongTextIsCutAndRejoinsWhole) {
    struct Case {
        const char* name;
        QString text;
    };
    // The text is grown past 1500 bytes, several times the 397 that fit in one piece.
    QString words;
    while (words.toUtf8().size() < 1500) {
        words += U("lorem ipsum dolor sit amet ");
    }
    // In bytes the cases are 600, 450×2 = 900, 400×3 = 1200, 300×4 = 1200 and 120×10 = 1200, each
    // too long for one piece.
    const Case cases[] = {
        {"ascii without blanks", QString(600, u'x')},
        {"two-byte characters", QString(450, u'é')},
        {"three-byte characters", QString(400, u'€')},
        {"four-byte characters", QString(300, u'a').replace(u'a', U("\U0001F0A1"))},
        {"mixed widths", W(u"aé€\U0001F0A1").repeated(120)},
        {"words", words},
    };
    for (const auto& c : cases) {
        const QStringList texts = Texts(connection_.Pieces(U("Bea"), c.text), "Bea");
        EXPECT_GE(texts.size(), 2) << c.name;
        // Joined with nothing between them, the pieces must give back the text exactly, with no
        // character lost, added or split.
        EXPECT_EQ(texts.join(QString()), c.text) << c.name;
    }
}

TEST_F(IrcPiecesTest, CutsBeforeABlankWhenThereIsOne) {
    // Servers drop blanks at the end of a line, so a cut blank must open the next piece.
    const QString text = U("word ").repeated(200);
    const QStringList texts = Texts(connection_.Pieces(QString(), text), "#velmora");
    ASSERT_GE(texts.size(), 3);
    // Every piece but the last ends on a word, and the blank that was cut opens the next piece.
    for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
        EXPECT_TRUE(texts.at(i).endsWith(U("word"))) << texts.at(i).toStdString();
        EXPECT_TRUE(texts.at(i + 1).startsWith(U(" word"))) << texts.at(i + 1).toStdString();
    }
}

TEST_F(IrcPiecesTest, InvalidTargetsAndEmptyText) {
    // Each of these is refused: a leading or inner blank, a comma, CR LF, NUL, blanks only, a
    // leading digit, a channel with a blank, a bare '#', or a full prefix.
    for (const QString& target :
         {U(" bob"), U("bob smith"), U("a,b"), U("bob\r\nQUIT"), W(u"bob\u0000", 4), U("   "),
          U("1bob"), U("#a b"), U("#"), U("bob!x@y")}) {
        EXPECT_TRUE(connection_.Pieces(target, U("hi")).isEmpty()) << target.toStdString();
        EXPECT_FALSE(connection_.SendMessage(target, U("hi")));
    }
    // A nick, a bracketed nick, another '#' channel and a '&' channel are each accepted, and "hi"
    // fits in one piece.
    for (const QString& target : {U("bob"), U("[bot]"), U("#other"), U("&local")}) {
        EXPECT_EQ(connection_.Pieces(target, U("hi")).size(), 1) << target.toStdString();
    }
    // Empty text gives no pieces, so nothing would be sent.
    EXPECT_TRUE(connection_.Pieces(QString(), QString()).isEmpty());
    // Not connected: nothing is queued.
    EXPECT_FALSE(connection_.SendMessage(QString(), U("hi")));
    // The queue still has its full room, which shows that nothing was queued.
    EXPECT_EQ(connection_.QueueRoom(), IrcConnection::Settings{}.queueLimit);
}

TEST(IrcConnectionTest, ChannelNameAndNickAreMadeUsable) {
    // A channel name without '#' gets one, and the nick goes through the same repair as
    // MakeValidNick.
    IrcConnection::Settings settings;
    settings.channel = U("velmora");
    settings.nick = U("Ann Lee");
    IrcConnection connection(settings);
    EXPECT_EQ(connection.Channel(), U("#velmora"));
    EXPECT_EQ(connection.Nick(), U("Ann_Lee"));
    // IsMe ignores case, so "ann_lee" matches the stored "Ann_Lee".
    EXPECT_TRUE(connection.IsMe(U("ann_lee")));
    // A new connection stays Idle until something starts it.
    EXPECT_EQ(connection.state(), IrcConnection::State::Idle);
}

TEST(IrcTextTest, ServerBytesCompareAsTheirDecodedText) {
    // A target's bytes against the channel's name, without decoding ASCII.
    const struct {
        QByteArray bytes;
        const char* name;
        CaseMapping mapping;
        bool equal;
    } cases[] = {
        {"#velmora", "#velmora", CaseMapping::Rfc1459, true},
        {"#VelMora", "#velmorA", CaseMapping::Ascii, true},
        {"#a[b]\\~", "#A{B}|^", CaseMapping::Rfc1459, true},
        {"#a[b]\\~", "#A{B}|^", CaseMapping::StrictRfc1459, false},
        {"#a[b]", "#A{B}", CaseMapping::Ascii, false},
        {"#velmora", "#velmor", CaseMapping::Rfc1459, false},
        {"#velmor", "#velmora", CaseMapping::Rfc1459, false},
        {"", "", CaseMapping::Rfc1459, true},
        {"#caf\xc3\xa9", "#caf\xc3\xa9", CaseMapping::Rfc1459, true},   // UTF-8
        {"#caf\xe9", "#caf\xc3\xa9", CaseMapping::Rfc1459, true},       // Windows-1252
        {"#CAF\xc3\x89", "#caf\xc3\xa9", CaseMapping::Rfc1459, false},  // only ASCII folds
        // Longer than the name, with a multi-byte character past its end.
        {"#velmora-and-more\xc3\xa9", "#velmora", CaseMapping::Rfc1459, false},
        {"#v\xc3\xa9", "#v\xc3\xa9lmora", CaseMapping::Rfc1459, false},
    };
    // Rfc1459 folds []\~ with {}|^, while the strict mapping leaves '~' and '^' apart and says no.
    // Ascii folds only letters. Non-ASCII bytes compare as decoded text without case folding, and
    // prefixes of either side never match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString() + " / " + c.name);
        // The byte overload must give the same verdict as the decoded-text overload on the next
        // line.
        EXPECT_EQ(IrcEquals(QByteArrayView(c.bytes), U(c.name), c.mapping), c.equal);
        // The same verdict as comparing the decoded text.
        EXPECT_EQ(IrcEquals(DecodeIrcBytes(c.bytes), U(c.name), c.mapping), c.equal);
    }
}

TEST(IrcConnectionTest, IrcCaseRules) {
    IrcConnection::Settings settings;
    // The nick is already valid, so it is kept as given.
    settings.nick = U("[Ann]\\");
    IrcConnection connection(settings);
    EXPECT_EQ(connection.Nick(), U("[Ann]\\"));
    // Under the folding rules '{' matches '[', '}' matches ']' and '|' matches '\', so this
    // matches. "{ann}" fails because it lacks the last character.
    EXPECT_TRUE(connection.IsMe(U("{ann}|")));
    EXPECT_TRUE(connection.IsMe(U("[ANN]\\")));
    EXPECT_FALSE(connection.IsMe(U("{ann}")));
}

}  // namespace
}  // namespace irc

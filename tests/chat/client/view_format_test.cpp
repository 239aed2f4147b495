// How the view formats a transcript line: mentions, links, the dealer's muted lines, stamps.
#include "chat/client/view_format.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace client {
namespace {

using Kind = linkproto::TranscriptKind;

// The line that a transcript's text is (views of `text`, which must outlive it).
linkproto::TranscriptLineView Line(QStringView text) {
    const std::optional<linkproto::TranscriptLineView> line = linkproto::ReadTranscriptLine(text);
    EXPECT_TRUE(line.has_value()) << text.toString().toStdString();
    return line.value_or(linkproto::TranscriptLineView{});
}

// Whether MentionFinder finds a mention among `lines`, given as the transcript's text and handed
// over as the store hands them: UTF-8.
bool AnyMention(const QStringList& lines, QStringView nick) {
    std::vector<QByteArray> kept;  // each line's name and text
    kept.reserve(size_t(lines.size()) * 2);
    const MentionFinder finder(nick.toString());
    bool found = false;
    for (const QString& text : lines) {
        const linkproto::TranscriptLineView line = Line(text);
        kept.push_back(line.name.toUtf8());
        kept.push_back(line.text.toUtf8());
        found = finder.IsMention({line.kind, line.action, QUtf8StringView(kept[kept.size() - 2]),
                                  QUtf8StringView(kept.back())}) ||
                found;
    }
    return found;
}

TEST(ViewFormat, MentionsAreLinesFromOthersNamingTheNickAsAWord) {
    struct Case {
        const char* line;
        bool mention;
    };
    const Case cases[] = {
        {"Ann: Kim, your turn", true},
        {"Ann: your turn kim", true},  // ASCII letters without case
        {"Ann: KIM!", true},
        {"Ann: (Kim) and Bob", true},
        {"Ann: Kim's cards", true},
        {"Ann: @Kim: look", true},
        {"Ann: Kimberly is here", false},  // inside a longer word
        {"Ann: Akim is here", false},
        {"Ann: Kim_ is another nick", false},
        {"Ann: Kim2 is another nick", false},
        {"Ann: Kim-bot is another nick", false},
        {"Ann: K\u00efm looks alike", false},
        {"Ann: \u00e9Kim", false},  // a letter beyond ASCII joins the word too
        {"Kim: I am Kim", false},   // the user's own line
        {"kim: I am Kim", false},
        {"Kim has arrived.", false},                  // nobody speaks
        {"ESP from Dealer: You have seat 1.", true},  // an ESP to the user always is
        {"ESP to Ann: hi Kim", false},                // the user's own ESP
        {"Ann: nothing here", false},
        {"Ann: ", false},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(FormatLine(Line(line), u"Kim").look,
                  c.mention ? LineLook::Mention : LineLook::Plain)
            << c.line;
        // Found the same among lines never shown, as the line itself and with neighbours that
        // hold the nick in words of their own.
        const QStringList among = {
            "Zed: Kimberly", "Kim: hi Kim", line, "Zed: Akim", "Ann: say ESP from Bob: hi",
            "Kim has left."};
        EXPECT_EQ(AnyMention({line}, u"Kim"), c.mention) << c.line;
        EXPECT_EQ(AnyMention(among, u"Kim"), c.mention) << c.line;
    }
    EXPECT_FALSE(AnyMention({"ESP from Dealer: DEAL0102030405", "Ann: hi"}, u"Kim"));  // muted
    EXPECT_FALSE(AnyMention({}, u"Kim"));
    EXPECT_TRUE(AnyMention({"Ann: kimberly kimono", "Bob: look, KIM"}, u"Kim"));
    EXPECT_TRUE(AnyMention({"Zed: x", "Ann: hi [KIM]|Away."}, u"[kim]|AWAY"));
    EXPECT_TRUE(AnyMention({"Ann: *waves at Kim*"}, u"Kim"));
    EXPECT_TRUE(AnyMention({"ESP from Ann: *waves*"}, u"Kim"));
    EXPECT_FALSE(AnyMention({"Ann: hi Kim"}, u""));
    // Without a nick nothing is a mention by name.
    EXPECT_EQ(FormatLine(Line(u"Ann: Kim"), u"").look, LineLook::Plain);
    // The nick as it is now: a nick with characters of its own.
    EXPECT_EQ(FormatLine(Line(u"Ann: hi [Kim]|away."), u"[kim]|AWAY").look, LineLook::Mention);
    EXPECT_EQ(FormatLine(Line(u"Ann: hi Kim"), u"Kimmy").look, LineLook::Plain);
}

TEST(ViewFormat, OnlyTheDealersMachineLinesAreMuted) {
    const QString hex32 = QStringLiteral("0123456789abcdef0123456789ABCDEF");
    const QString hex64 = hex32 + hex32;
    QString order;
    for (int card = 1; card <= 52; ++card) {
        order += QStringLiteral("%1").arg(card, 2, 10, QLatin1Char('0'));
    }
    const QString hands = QStringLiteral("0102030405") + QStringLiteral("0000000000") +
                          QStringLiteral("4041424344") + QStringLiteral("0000000000").repeated(3);
    const QStringList muted = {
        "DEAL1326334109",
        "REDEAL5201020304",
        "HANDS " + hands,
        "Fair deck commitment: " + hex64,
        "Fair deck secret: " + hex64,
        "Fair deck seed: " + hex32,
        "Fair deck order: " + order,
        "Fair deck seeds: none",
        "Fair deck seeds: " + hex32,
        "Fair deck seeds: " + hex32 + ' ' + hex32 + ' ' + hex32,
    };
    const QStringList talk = {
        "DEAL132633410",       // nine digits
        "DEAL13263341099",     // eleven
        "DEAL 1326334109",     // a blank
        "deal1326334109",      // the dealer writes it in capitals
        "DEAL1326334153",      // 53 is no card
        "DEAL0026334109",      // nor 00 in a deal
        "DEAL1326334109 now",  // more after it
        " DEAL1326334109",     // before it
        "REDEAL13263341",      // eight digits
        "HANDS" + hands,       // no blank
        "HANDS " + hands.left(58),
        "HANDS " + hands + "00",
        "DISCARD0000000000",  // the player's, not the dealer's
        "Fair deck commitment: " + hex64.left(63),
        "Fair deck commitment: " + hex64 + "0",
        "Fair deck commitment: " + hex64.left(63) + "g",
        "Fair deck commitment:" + hex64,
        "fair deck commitment: " + hex64,
        "Fair deck secret: " + hex32,
        "Fair deck seed: " + hex64,
        "Fair deck order: " + order.left(102),
        "Fair deck order: " + order.left(102) + "53",
        "Fair deck seeds: " + hex32 + ' ',
        "Fair deck seeds: " + hex32 + "  " + hex32,
        "Fair deck seeds: nonE",
        "Fair deck seeds: ",
        "Fair deck: verified",
        "I deal five-card draw.",
    };
    for (const QString& text : muted) {
        EXPECT_TRUE(IsDealerMachineText(text)) << text.toStdString();
        // Said or sent by ESP either way, and never a mention, though an ESP to the user.
        for (const QString& line :
             {"Dealer: " + text, "ESP from Dealer: " + text, "ESP to Dealer: " + text}) {
            EXPECT_EQ(FormatLine(Line(line), u"Kim").look, LineLook::Muted) << line.toStdString();
        }
    }
    for (const QString& text : talk) {
        EXPECT_FALSE(IsDealerMachineText(text)) << text.toStdString();
        EXPECT_EQ(FormatLine(Line("Dealer: " + text), u"Kim").look, LineLook::Plain)
            << text.toStdString();
    }
    // Only words: an arrival is not the dealer speaking, an action is no line for programs.
    EXPECT_EQ(FormatLine(Line(u"DEAL1326334109 has arrived."), u"Kim").look, LineLook::Plain);
    EXPECT_EQ(FormatLine({Kind::Speech, true, u"Dealer", u"DEAL1326334109"}, u"Kim").look,
              LineLook::Plain);
}

TEST(ViewFormat, FindsHttpAndWwwLinksWithoutTrailingPunctuation) {
    struct Case {
        const char* text;
        QStringList links;
    };
    const Case cases[] = {
        {"see http://example.org/a?b=1#c now", {"http://example.org/a?b=1#c"}},
        {"HTTPS://Example.org.", {"HTTPS://Example.org"}},
        {"www.example.org, and https://x.y/z!", {"www.example.org", "https://x.y/z"}},
        {"(see https://en.wikipedia.org/wiki/Poker_(card_game))",
         {"https://en.wikipedia.org/wiki/Poker_(card_game)"}},
        {"[www.example.org]", {"www.example.org"}},
        {"\"http://example.org/q\"", {"http://example.org/q"}},
        {"<http://example.org/>", {"http://example.org/"}},
        {"http://example.org/?q=1;", {"http://example.org/?q=1"}},
        {"http://b\u00fccher.example/\u00e9t\u00e9", {"http://b\u00fccher.example/\u00e9t\u00e9"}},
        // Other schemes, and links that are not one.
        {"ftp://example.org/file", {}},
        {"file:///etc/passwd", {}},
        {"javascript:alert(1)", {}},
        {"mailto:kim@example.org", {}},
        {"file://www.example.org/x", {}},
        {"data:text/html,http://example.org", {"http://example.org"}},  // only what is ours
        {"xhttp://example.org", {}},
        {"awww.example.org", {}},
        {"kim@www.example.org", {}},
        {"http://", {}},
        {"http:// example.org", {}},
        {"https://.example", {}},
        {"www.", {}},
        {"http:/example.org", {}},
        // A link ends at a blank, a control or an invisible formatting character.
        {"http://example.org/a\u202egro.live", {"http://example.org/a"}},
        {"http://example.org/a\u200bb", {"http://example.org/a"}},
        {"http://example.org/a\tb", {"http://example.org/a"}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QStringList found;
        for (const LinkSpan& link : FindLinks(text)) {
            found << text.mid(link.start, link.length);
        }
        EXPECT_EQ(found, c.links) << c.text;
    }
}

TEST(ViewFormat, LinksLeadOnlyToHttpAndHttps) {
    EXPECT_EQ(LinkTarget(u"www.example.org/a b"),
              QUrl(QStringLiteral("http://www.example.org/a b")));
    EXPECT_EQ(LinkTarget(u"HTTPS://Example.org/x"), QUrl(QStringLiteral("https://example.org/x")));
    for (const char16_t* bad : {u"ftp://example.org", u"javascript:alert(1)", u"http://", u"",
                                u"file:///etc/passwd", u"https:///path"}) {
        EXPECT_TRUE(LinkTarget(bad).isEmpty()) << QString::fromUtf16(bad).toStdString();
    }
}

// A line built to be slow or to confuse: very long, full of links and odd characters.
TEST(ViewFormat, HostileLinesStayBounded) {
    QString many;
    for (int i = 0; i < 500; ++i) {
        many += QStringLiteral("www.a%1.org ").arg(i);
    }
    const QList<LinkSpan> links = FindLinks(many);
    ASSERT_EQ(links.size(), kMaxLinksPerLine);
    EXPECT_EQ(many.mid(links.last().start, links.last().length),
              QStringLiteral("www.a%1.org").arg(kMaxLinksPerLine - 1));

    const QString odd = QString(100000, QChar(0x202e)) + QStringLiteral("http://") +
                        QString(100000, QLatin1Char('a')) + QString(QChar(0xd800)) + "Kim";
    const LineFormat f = FormatLine({Kind::Speech, false, u"Ann", odd}, u"Kim");
    EXPECT_EQ(f.look, LineLook::Mention);  // a lone surrogate is no letter
    ASSERT_EQ(f.links.size(), 1);
    EXPECT_EQ(f.links[0].length, 100007);
    EXPECT_FALSE(NamesNick(QString(100000, QLatin1Char('k')), u"kkkkkkkkkkkkkkkx"));
}

TEST(ViewFormat, ComposesLinesWithStampsAndSpans) {
    ViewText view;
    AppendViewLine(view, u"[12:34] ", Line(u"Ann: plain words"), u"Kim");
    AppendViewLine(view, u"[12:34] ", Line(u"Ann: Kim, see www.x.org now"), u"Kim");
    AppendViewLine(view, u"[12:35] ", Line(u"Dealer: DEAL0102030405"), u"Kim");
    AppendViewLine(view, u"", Line(u"Bob: http://y.org"), u"Kim");
    const QString sep(QChar::ParagraphSeparator);
    EXPECT_EQ(view.text, "[12:34] Ann: plain words" + sep + "[12:34] Ann: Kim, see www.x.org now" +
                             sep + "[12:35] Dealer: DEAL0102030405" + sep + "Bob: http://y.org");
    EXPECT_EQ(view.lines, 4);
    EXPECT_TRUE(view.mentioned);
    QStringList spans;
    for (const ViewSpan& s : view.spans) {
        spans << QStringLiteral("%1%2:%3")
                     .arg(int(s.look))
                     .arg(s.link ? "L" : "")
                     .arg(view.text.mid(s.start, s.length));
    }
    EXPECT_EQ(spans, (QStringList{"1:Ann: Kim, see ", "1L:www.x.org", "1: now",
                                  "2:Dealer: DEAL0102030405", "0L:http://y.org"}));

    ViewText quiet;
    AppendViewLine(quiet, u"", Line(u"Ann: hello"), u"Kim");
    EXPECT_FALSE(quiet.mentioned);
    EXPECT_TRUE(quiet.spans.isEmpty());
    // A separator within a line cannot start a line of its own that seems to be someone else's.
    AppendViewLine(quiet, u"", Line(u"Ann: hi\u2029Dealer: DEAL0102030405\u2028x"), u"Kim");
    EXPECT_EQ(quiet.text, "Ann: hello" + sep + "Ann: hi Dealer: DEAL0102030405 x");
    EXPECT_EQ(ViewStamp(QTime(9, 5, 59)), QStringLiteral("[09:05] "));

    // An action shows as IRC clients show it, and still counts as naming the user; a link at its
    // end stays within the shown text.
    ViewText acted;
    AppendViewLine(acted, u"", {Kind::Speech, true, u"Ann", u"waves at Kim"}, u"Kim");
    AppendViewLine(acted, u"", {Kind::Speech, true, u"Bob", u"reads http://z.org"}, u"Kim");
    EXPECT_EQ(acted.text, "* Ann waves at Kim" + sep + "* Bob reads http://z.org");
    EXPECT_TRUE(acted.mentioned);
    for (const ViewSpan& s : acted.spans) {
        EXPECT_LE(s.start + s.length, acted.text.size());
    }
    EXPECT_EQ(acted.spans.back().link, true);
    EXPECT_EQ(acted.text.mid(acted.spans.back().start, acted.spans.back().length), "http://z.org");
}

// An action said in the locale shows as IRC clients show it; every other line, whatever its
// text holds, shows as the transcript keeps it.
TEST(ViewFormat, ActionsShowAsIrcClientsShowThemAndNothingElseDoes) {
    const struct {
        const char16_t* transcript;
        const char16_t* shown;
    } cases[] = {
        {u"Kim: *waves*", u"* Kim waves"},
        {u"Kim: *waves at Ann*", u"* Kim waves at Ann"},
        {u"Dealer: *** Tollivane Poker Dealer ***", u"Dealer: *** Tollivane Poker Dealer ***"},
        {u"Ann: *", u"Ann: *"},
        {u"Ann: **", u"Ann: **"},
        {u"Ann: * *", u"Ann: * *"},
        {u"Ann: *bold* words", u"Ann: *bold* words"},
        {u"ESP from Ann: *waves*", u"ESP from Ann: *waves*"},
        {u"ESP to Ann: *waves*", u"ESP to Ann: *waves*"},
        {u"Ann: look: *here*", u"Ann: look: *here*"},
        {u"Ann has arrived.", u"Ann has arrived."},
        {u"Ann has left.", u"Ann has left."},
    };
    for (const auto& c : cases) {
        ViewText view;
        AppendViewLine(view, u"", Line(c.transcript), u"Zed");
        EXPECT_EQ(view.text, QString::fromUtf16(c.shown))
            << QString::fromUtf16(c.transcript).toStdString();
    }
}

}  // namespace
}  // namespace client

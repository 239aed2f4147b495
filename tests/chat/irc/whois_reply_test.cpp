// The lines a WHOIS answer shows the user, reply by reply, from the wire.
#include "chat/irc/whois_reply.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace irc {
namespace {

// Each raw line is parsed, its command mapped to a numeric reply and formatted in UTC, so the
// signon time does not depend on the machine's zone. For idle time, 3723 s is 1 h 2 min 3 s,
// giving 01:02:03; 180000 s is 2 days (172800 s) plus 7200 s, giving 2d 02:00:00. A non-numeric
// idle value such as "soon" falls back to the trailing text.
TEST(WhoisReplyTest, EachReplyBecomesOneLineNamingTheAvatar) {
    struct Case {
        QByteArray line;
        const char* shown;  // nullptr: no part of a WHOIS answer
    } cases[] = {
        {":srv 311 Kim Ann ann host.example * :Ann Smith", "[Ann] (ann@host.example): Ann Smith"},
        {":srv 312 Kim Ann irc.example :The Example Net", "[Ann] irc.example (The Example Net)"},
        {":srv 313 Kim Ann :is an IRC operator", "[Ann] is an IRC operator"},
        {":srv 317 Kim Ann 3723 1700000000 :seconds idle, signon time",
         "[Ann] idle 01:02:03, signed on 2023-11-14 22:13:20"},
        {":srv 317 Kim Ann 180000 :seconds idle", "[Ann] idle 2d 02:00:00"},
        {":srv 317 Kim Ann soon :seconds idle", "[Ann] seconds idle"},
        {":srv 319 Kim Ann :@#velmora +#cards", "[Ann] @#velmora +#cards"},
        {":srv 330 Kim Ann ann_acct :is logged in as", "[Ann] is logged in as ann_acct"},
        {":srv 671 Kim Ann :is using a secure connection", "[Ann] is using a secure connection"},
        {":srv 318 Kim Ann :End of WHOIS list", "[Ann] End of WHOIS"},
        // What the server says is cleaned: no colour codes, no line breaks.
        {":srv 311 Kim Ann ann host * :\x03"
         "04Red\x03 \x07"
         "Ann",
         "[Ann] (ann@host): Red  Ann"},
        {":srv 353 Kim = #velmora :Ann", nullptr},
    };
    for (const Case& c : cases) {
        IrcMessage m;
        ASSERT_TRUE(ParseIrcLine(c.line, &m)) << c.line.constData();
        const std::optional<Reply> reply = NumericReply(m.command);
        // Even the NAMES reply must map to a known numeric reply, so its nullptr case tests
        // WhoisReplyText, not NumericReply.
        ASSERT_TRUE(reply.has_value());
        const std::optional<QString> shown = WhoisReplyText(*reply, m, QTimeZone::utc());
        if (c.shown == nullptr) {
            EXPECT_FALSE(shown.has_value()) << c.line.constData();
        } else {
            // "(none)" stands in for a missing line, so a case that yields nothing fails with
            // readable text.
            EXPECT_EQ(shown.value_or(QStringLiteral("(none)")).toStdString(), c.shown)
                << c.line.constData();
        }
    }
}

}  // namespace
}  // namespace irc

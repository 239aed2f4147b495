// The plugins' shared core without a chat client: the transcript built from server lines, and
// what is refused before the client sees it. The link's server is tested in
// tests/common/linkserver.
#include "plugins/common/chat_feed.h"
#include "plugins/common/send_rules.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <optional>

namespace {

using plugins::ChatFeed;

QStringList Lines(const ChatFeed& feed) {
    if (feed.Text().isEmpty()) {
        return {};
    }
    return QString::fromUtf8(feed.Text()).split(QStringLiteral("\r\n"));
}

// We are Kim in #velmora; each server line gives the lines velmora-client would write for it.
TEST(ChatFeed, ServerLinesBecomeTheTranscriptsLines) {
    struct Case {
        const char* line;
        QStringList expected;
    };
    const Case cases[] = {
        {":Dealer!d@h PRIVMSG #velmora :hello all", {"Dealer: hello all"}},
        {":Dealer!d@h PRIVMSG #VELMORA :case folds", {"Dealer: case folds"}},
        {":Dealer!d@h PRIVMSG Kim :DEAL0102030405", {"ESP from Dealer: DEAL0102030405"}},
        {":Dealer!d@h PRIVMSG kim :nick folds", {"ESP from Dealer: nick folds"}},
        {"@time=2026-01-01T00:00:00Z :Dealer!d@h PRIVMSG #velmora :tagged", {"Dealer: tagged"}},
        {":Dealer!d@h PRIVMSG #velmora :\x02"
         "bold\x0f and \x03"
         "4,5red",
         {"Dealer: bold and red"}},
        {":Dealer!d@h PRIVMSG #velmora :\x01"
         "ACTION shuffles\x01",
         {"Dealer: *shuffles*"}},
        {":Dealer!d@h PRIVMSG #velmora :\x01VERSION\x01", {}},
        {":Dealer!d@h PRIVMSG #other :elsewhere", {}},
        {":Dealer!d@h PRIVMSG Someone :not to us", {}},
        {":Dealer!d@h NOTICE #velmora :a notice", {}},
        {":server.example NOTICE Kim :from the server", {}},
        {":Lee!l@h JOIN #velmora", {"Lee has arrived."}},
        {":Lee!l@h JOIN :#velmora", {}},  // already in
        {":Lee!l@h NICK :Lea", {"Lee has left.", "Lea has arrived."}},
        {":Lea!l@h PART #velmora :bye", {"Lea has left."}},
        {":Lea!l@h QUIT :gone", {}},  // not in the channel any more
        {":Dealer!d@h QUIT :gone", {"Dealer has left."}},
        {":Max!m@h JOIN #other", {}},
        {":Max!m@h JOIN #velmora", {"Max has arrived."}},
        {":Op!o@h KICK #velmora Max :out", {"Max has left."}},
        // A control character in a nick is U+FFFD, never a blank: "Dealer\x07" is not "Dealer".
        {":Dealer\x07!d@h PRIVMSG Kim :DEAL0102030405", {"ESP from Dealer\uFFFD: DEAL0102030405"}},
        {":Dealer\x07!d@h PRIVMSG #velmora :hi", {"Dealer\uFFFD: hi"}},
        {":Ex\x1f!e@h JOIN #velmora", {"Ex\uFFFD has arrived."}},
        {"not an irc line at all", {}},
        {"", {}},
    };
    ChatFeed feed;
    feed.SetOwnNick(QStringLiteral("Kim"));
    feed.SetChannel(QStringLiteral("#velmora"));
    for (const char* setup : {":Kim!k@h JOIN #velmora", ":srv 353 Kim = #velmora :Kim @Dealer",
                              ":srv 366 Kim #velmora :End of /NAMES list."}) {
        feed.TakeIncoming(setup);
    }
    ASSERT_TRUE(feed.InChannel());
    ASSERT_EQ(feed.LineCount(), 0);  // our own join is no line
    for (const Case& c : cases) {
        const qsizetype before = feed.LineCount();
        feed.TakeIncoming(QByteArray(c.line));
        EXPECT_EQ(Lines(feed).mid(before), c.expected) << c.line;
    }
}

TEST(ChatFeed, OwnLinesAndANickChangeOfOurOwn) {
    ChatFeed feed;
    feed.SetOwnNick(QStringLiteral("Kim"));
    feed.SetChannel(QStringLiteral("#velmora"));
    feed.Adopt({QStringLiteral("Kim"), QStringLiteral("Dealer")});  // loaded after the join
    feed.TakeOutgoing("PRIVMSG #velmora :hello");
    feed.TakeOutgoing("PRIVMSG Dealer :I'm in");
    feed.TakeOutgoing(
        "PRIVMSG #velmora :\x01"
        "ACTION waves\x01");
    feed.TakeOutgoing("PRIVMSG Dealer :\x01VERSION\x01");
    feed.TakeOutgoing("NOTICE Dealer :not a message");
    feed.TakeIncoming(":Kim!k@h NICK :Kimmy");  // ours: no line
    feed.TakeOutgoing("PRIVMSG #velmora :line\tbreak");
    feed.TakeIncoming(":Dealer!d@h QUIT :gone");  // known from the adopted members
    EXPECT_EQ(Lines(feed), (QStringList{"Kim: hello", "ESP to Dealer: I'm in", "Kim: *waves*",
                                        "Kimmy: line break", "Dealer has left."}));
}

TEST(ChatFeed, NoChannelChosenNoLines) {
    ChatFeed feed;
    feed.SetOwnNick(QStringLiteral("Kim"));
    feed.TakeIncoming(":Dealer!d@h PRIVMSG Kim :hello");
    feed.OwnMessage(QStringLiteral("Dealer"), QStringLiteral("hi"));
    EXPECT_TRUE(feed.Text().isEmpty());
    // Choosing a channel later keeps what was written and starts a new roster.
    feed.SetChannel(QStringLiteral("#velmora"));
    feed.OwnMessage(QStringLiteral("Dealer"), QStringLiteral("hi"));
    feed.SetChannel(QStringLiteral("#other"));
    EXPECT_EQ(Lines(feed), QStringList{"ESP to Dealer: hi"});
    EXPECT_FALSE(feed.InChannel());
}

TEST(SendRules, WhatIsRefusedBeforeTheClientSeesIt) {
    struct Case {
        QString channel;
        int mode;
        QString target;
        QString text;
        std::optional<linkproto::Status> refused;
    };
    const Case cases[] = {
        {"#velmora", 0, "", "hello", std::nullopt},
        {"#velmora", 2, " Dealer ", "I'm in", std::nullopt},
        {"", 0, "", "hello", linkproto::Status::Offline},
        {"#velmora", 2, "no body", "hi", linkproto::Status::NoSuchAvatar},
        {"#velmora", 2, "", "hi", linkproto::Status::NoSuchAvatar},
        {"#velmora", 0, "", QString(4000, 'x'), std::nullopt},
        {"#velmora", 0, "", QString(4001, 'x'), linkproto::Status::TooLong},
        {"#velmora", 0, "", QString(2000, QChar(0xe9)), std::nullopt},  // 4000 bytes
        {"#velmora", 0, "", QString(2001, QChar(0xe9)), linkproto::Status::TooLong},
        {"#velmora", 0, "", "   ", linkproto::Status::BadRequest},
    };
    for (const Case& c : cases) {
        const auto r = plugins::RefuseSend(c.channel, c.mode, c.target, c.text);
        EXPECT_EQ(r ? std::optional(r->status) : std::nullopt, c.refused)
            << c.channel.toStdString() << " " << c.target.toStdString() << " " << c.text.size();
    }
}

// Each transcript is named anew: two feeds never share a name, and a feed keeps its own.
TEST(ChatFeed, NamesItsTranscript) {
    ChatFeed a;
    ChatFeed b;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                    .match(QString::fromLatin1(a.Session()))
                    .hasMatch())
        << a.Session().toStdString();
    EXPECT_NE(a.Session(), b.Session());
    const QByteArray before = a.Session();
    a.SetChannel(QStringLiteral("#velmora"));
    a.TakeIncoming(":Dealer!d@h PRIVMSG #velmora :hello");
    EXPECT_EQ(a.Session(), before);
}

}  // namespace

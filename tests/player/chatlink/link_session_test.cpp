// The send wrappers: busy statuses repeat the send for a bounded time; failures reach the user.
#include "player/chatlink/link_session.h"
#include "scripted_chat_link.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct Fixture {
    testing_support::ScriptedChatLink link;
    QStringList failures;
    int pauses = 0;
    chatlink::LinkSession session{link,
                                  QStringLiteral("Rodir Edozaz"),
                                  {nullptr, [this](const QString& why) { failures << why; },
                                   [this](std::chrono::milliseconds) { ++pauses; }}};
    Fixture() {
        session.Start();
        // With a 1000 ms budget and 100 ms per pause, an endless busy status allows 1000 / 100 =
        // 10 pauses before the send gives up, which is the count the endless-busy test expects.
        session.SetBusyLimits(1000ms, 100ms);
    }
};

TEST(LinkSession, StartAndStopCallTheLinkInOrder) {
    Fixture f;
    f.session.Stop();
    // Start alone makes the first two calls and Stop the last two, so the link sees them strictly
    // nested around the session's life.
    EXPECT_EQ(f.link.Operations(),
              (QStringList{"InitLink", "LinkRegister", "LinkUnregister", "KillLink"}));
    // The title given to the session reaches the link in its very first call.
    EXPECT_EQ(f.link.calls[0].title, QStringLiteral("Rodir Edozaz"));
}

TEST(LinkSession, BusyIsRepeatedUntilSent) {
    Fixture f;
    f.link.statuses = {"6 busy", "6 busy", "0 sent"};
    EXPECT_TRUE(f.session.SendEsp(QStringLiteral("Kim"), QStringLiteral("I'm in")));
    // The first 2 calls come from Start; the other 3 are one send per scripted status: busy, busy,
    // then sent.
    EXPECT_EQ(f.link.calls.size(), 2u + 3u);
    // Each busy status is followed by one pause and the final success by none, so two busy
    // statuses give two pauses.
    EXPECT_EQ(f.pauses, 2);
    // LinkStatus keeps only the leading number of the last status, "0" out of "0 sent".
    EXPECT_EQ(f.session.LinkStatus(), QStringLiteral("0"));
    EXPECT_TRUE(f.failures.isEmpty());
    ASSERT_EQ(f.link.sent.size(), 1u);
    EXPECT_EQ(f.link.sent[0], (testing_support::Sent{2, "Kim", "I'm in"}));
}

TEST(LinkSession, EndlessBusyEndsAndIsReported) {
    Fixture f;
    for (int i = 0; i < 1000; ++i) {
        f.link.statuses.push_back("6 busy: connecting");
    }
    EXPECT_FALSE(f.session.SendSpeak(QStringLiteral("I Fold!")));
    // The script holds far more busy statuses than the budget allows, so only the time limit can
    // end the loop.
    EXPECT_EQ(f.pauses, 10);
    ASSERT_EQ(f.failures.size(), 1);
    EXPECT_TRUE(f.failures[0].contains(QStringLiteral("busy"))) << f.failures[0].toStdString();
}

TEST(LinkSession, StatusNumbersAndErrors) {
    // The number is read from the leading digits; the text after them, with or without a colon, is
    // ignored.
    EXPECT_EQ(chatlink::LinkSession::StatusNumber(QStringLiteral("6 busy")), 6);
    EXPECT_EQ(chatlink::LinkSession::StatusNumber(QStringLiteral("12: bad")), 12);
    // No leading digits, or no text at all, reads as 0.
    EXPECT_EQ(chatlink::LinkSession::StatusNumber(QStringLiteral("busy")), 0);
    EXPECT_EQ(chatlink::LinkSession::StatusNumber(QString()), 0);
    Fixture f;
    f.link.statuses = {"8 no such avatar: Kim"};
    EXPECT_FALSE(f.session.SendEsp(QStringLiteral("Kim"), QStringLiteral("I'm in")));
    EXPECT_EQ(f.session.LinkStatus(), QStringLiteral("8"));
    // The reported failure is the status without its number and the blank after it.
    EXPECT_EQ(f.failures, QStringList{"no such avatar: Kim"});
    // A status other than busy is not repeated, so no pause is taken.
    EXPECT_EQ(f.pauses, 0);
}

TEST(LinkSession, NoClientFailsAtOnce) {
    chatlink::NoClientLink link;
    QStringList failures;
    QStringList texts;
    chatlink::LinkSession session(link, QStringLiteral("Rodir Edozaz"),
                                  {[&](const QString& t) { texts << t; },
                                   [&](const QString& why) { failures << why; }, nullptr});
    session.Start();
    session.GetAllText();
    // Without a running client, GetAllText delivers nothing to the text callback.
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_FALSE(session.SendEsp(QStringLiteral("Kim"), QStringLiteral("I'm in")));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("no chat client is running")));
    session.Stop();
}

}  // namespace

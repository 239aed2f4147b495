// One conversation in #velmora that every chat client serving the link must turn into the
// same transcript lines: what others say and do in the channel, ESPs both ways, and what the
// program sends (Register's "I'm in" among them), read whole and as new text.
#pragma once

#include "chat/irc/irc_connection.h"
#include "e2e_support.h"

#include <QSignalSpy>

#include <functional>
#include <memory>

namespace e2e {

using AvatarMaker = std::function<std::unique_ptr<irc::IrcConnection>(const QString& nick)>;

// `kim`: the client under test, as Kim; `dealerAvatar`: already in #velmora as Dealer;
// `avatar` puts another user in #velmora.
inline void HaveTheConversation(LinkReader& kim, irc::IrcConnection& dealerAvatar,
                                const AvatarMaker& avatar) {
    QSignalSpy esps(&dealerAvatar, &irc::IrcConnection::privateMessage);
    ASSERT_TRUE(kim.WaitReady());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dealerAvatar.IsMember(QStringLiteral("Kim")); }, 15000));

    // Each step waits for its line, so the order is the same whoever's line comes first.
    ASSERT_TRUE(dealerAvatar.SendMessage(QString(), kBanner));
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: \\*\\*\\*")).isEmpty());
    PlayerProgram player(kim.socket());
    player.Click("NewGame");  // Register: "I'm in" privately to the dealer
    ASSERT_TRUE(QTest::qWaitFor([&] { return esps.count() > 0; }, 10000));
    EXPECT_EQ(esps.at(0).at(0).toString(), QStringLiteral("Kim"));
    EXPECT_EQ(esps.at(0).at(1).toString(), QStringLiteral("I'm in"));
    EXPECT_TRUE(player.messages.isEmpty()) << player.messages.join('\n').toStdString();
    ASSERT_TRUE(dealerAvatar.SendMessage(QStringLiteral("Kim"), QStringLiteral("DEAL0102030405")));
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^ESP from Dealer: DEAL")).isEmpty());
    // Read as the program follows the chat: the whole text first, then only what came after it.
    chatlink::SocketLink follower(kim.socket(), std::chrono::seconds(10));
    ASSERT_EQ(follower.InitLink(QStringLiteral("follower"), {}), 0);
    ASSERT_EQ(follower.LinkRegister(QStringLiteral("follower")), 0);
    chatlink::NewText first;
    ASSERT_EQ(follower.LinkGetNewText(QStringLiteral("follower"), {}, 0, &first), 0);
    EXPECT_EQ(first.from, 0);
    EXPECT_EQ(QString::fromUtf8(first.text).split(QStringLiteral("\r\n")), kim.Lines());
    EXPECT_EQ(first.session.size(), 32) << first.session.toStdString();
    {
        auto lee = avatar(QStringLiteral("Lee"));
        ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Lee has arrived\\.$")).isEmpty());
        ASSERT_TRUE(lee->SendMessage(QString(), QStringLiteral("good luck, all")));
        ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Lee: ")).isEmpty());
        ASSERT_EQ(kim.Send(0, QString(), QStringLiteral("thanks, Lee")), 0);
        ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Kim: thanks")).isEmpty());
        lee->Stop(QStringLiteral("bye"));
        ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Lee has left\\.$")).isEmpty());
    }
    ASSERT_EQ(kim.Send(2, QStringLiteral("Dealer"), QStringLiteral("I Fold!")), 0);

    const QStringList expected{
        "Dealer: " + kBanner, "ESP to Dealer: I'm in",  "ESP from Dealer: DEAL0102030405",
        "Lee has arrived.",   "Lee: good luck, all",    "Kim: thanks, Lee",
        "Lee has left.",      "ESP to Dealer: I Fold!",
    };
    EXPECT_EQ(kim.Lines(), expected);
    chatlink::NewText added;
    ASSERT_EQ(
        follower.LinkGetNewText(QStringLiteral("follower"), first.session, first.bytes, &added), 0);
    EXPECT_EQ(added.session, first.session);
    EXPECT_EQ(added.from, first.bytes);
    EXPECT_EQ(QString::fromUtf8(first.text + added.text), expected.join(QStringLiteral("\r\n")));
}

}  // namespace e2e

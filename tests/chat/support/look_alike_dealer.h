// A look-alike of the dealer whose nick holds a control character, played through a scripted
// server (ngircd refuses such nicks) to any chat client serving the link: `Dealer\x07` must reach
// the transcript as `Dealer\uFFFD`, be named as another claimant, and have neither its banner
// nor its deal taken as Dealer's.
#pragma once

#include "e2e_support.h"
#include "fake_irc_server.h"

namespace e2e {

// `kim`: the client under test, welcomed by `fake` into #velmora as Kim.
inline void PlayAgainstALookAlike(LinkReader& kim, chat_test::FakeServer& fake) {
    const QByteArray banner = kBanner.toUtf8();
    const auto say = [&](const QByteArray& who, const QByteArray& target, const QByteArray& text) {
        fake.Send(":" + who + "!d@h PRIVMSG " + target + " :" + text + "\r\n");
    };

    say("Dealer\x07", "#velmora", banner);
    say("Dealer", "#velmora", banner);
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: \\*\\*\\*")).isEmpty());
    PlayerProgram player(kim.socket());
    player.Click("NewGame");
    ASSERT_TRUE(fake.WaitForLine("PRIVMSG Dealer :I'm in"));
    EXPECT_EQ(player.window().game().controls().HostName, QStringLiteral("Dealer"));
    EXPECT_TRUE(player.window().aids().StripText().contains(
        QStringLiteral("\u26a0 Dealers: Dealer\uFFFD, Dealer")))
        << player.window().aids().StripText().toStdString();

    // Dealer deals; then the look-alike says the banner and deals: were it Dealer, its banner
    // would start a new game and its deal would be taken.
    say("Dealer", "Kim", "DEAL0102030405");
    say("Dealer\x07", "#velmora", banner);
    say("Dealer\x07", "Kim", "DEAL4849505152");
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^ESP from Dealer\uFFFD: DEAL")).isEmpty());
    EXPECT_EQ(kim.Lines().filter(QStringLiteral("Dealer\uFFFD: ")).size(), 3);
    player.Click("GetPlayers");
    player.TakeDrawings();
    player.Click("GetCards");
    EXPECT_EQ(player.TakeDrawings(), HandRow({1, 2, 3, 4, 5}));
    EXPECT_TRUE(player.messages.isEmpty()) << player.messages.join('\n').toStdString();
}

}  // namespace e2e

// The link served from inside HexChat: the real HexChat on an X server of the test's own, with a
// scratch config folder, on the test's IRC server, read and driven through SocketLink as the
// player program does. Skipped where HexChat or Xvfb is not installed.
#include "conversation.h"
#include "hexchat_process.h"
#include "look_alike_dealer.h"
#include "own_chat_server.h"

namespace {

using namespace e2e;

class HexchatEndToEnd : public OwnChatServer {
protected:
    void SetUp() override {
        if (const QString missing = HexchatMissing(); !missing.isEmpty()) {
            GTEST_SKIP() << "HexChat is not run: " << missing.toStdString()
                         << " is missing (scripts/install-deps.sh installs it)";
        }
        OwnChatServer::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        x = std::make_unique<XServer>();
        ASSERT_FALSE(x->display().isEmpty()) << "Xvfb did not start";
    }

    // Waits until `nick` is in #velmora, as another user there sees it.
    bool WaitInChannel(const QString& nick) {
        irc::IrcConnection::Settings s;
        s.port = server.port();
        s.nick = QStringLiteral("Onlooker");
        irc::IrcConnection onlooker(s);
        onlooker.Start();
        const bool in = QTest::qWaitFor([&] { return onlooker.IsMember(nick); }, 30000);
        onlooker.Stop(QStringLiteral("bye"));
        return in;
    }

    std::unique_ptr<XServer> x;
};

// The conversation that velmora-client and WeeChat turn into the same lines (conversation.h).
TEST_F(HexchatEndToEnd, TheConversationGivesTheSameLinesAsTheOtherClients) {
    auto dealerAvatar = Avatar(QStringLiteral("Dealer"));
    HexchatProcess kim(Path(QStringLiteral("kim.sock")), Path(QStringLiteral("hexchat")),
                       server.port(), QStringLiteral("Kim"), x->display());
    HaveTheConversation(kim, *dealerAvatar, [this](const QString& nick) { return Avatar(nick); });
    EXPECT_EQ(kim.process().state(), QProcess::Running);
}

TEST_F(HexchatEndToEnd, AWholeGameAgainstTheCompanionDealer) {
    HexchatProcess kim(Path(QStringLiteral("kim.sock")), Path(QStringLiteral("hexchat")),
                       server.port(), QStringLiteral("Kim"), x->display());
    ASSERT_TRUE(kim.WaitReady()) << "HexChat loaded no plugin";
    ASSERT_TRUE(WaitInChannel(QStringLiteral("Kim"))) << "HexChat did not join #velmora";
    DealerProcess dealerProcess(server.port());
    PlayerProgram player(kim.socket());
    PlayWholeGame(kim, player, dir.path());
    EXPECT_EQ(kim.process().state(), QProcess::Running);
}

// The plugin shows a control character in a nick as U+FFFD, as velmora-client and the WeeChat
// plugin do, through a scripted server: the look-alike is another avatar than Dealer.
TEST_F(HexchatEndToEnd, ANickWithAControlCharacterIsAnotherAvatar) {
    chat_test::FakeServer fake;
    HexchatProcess kim(Path(QStringLiteral("kim.sock")), Path(QStringLiteral("hexchat")),
                       fake.port(), QStringLiteral("Kim"), x->display());
    ASSERT_TRUE(fake.WaitForLine("USER kim 0 * :Kim")) << fake.got().toStdString();
    // HexChat asks for capabilities first, and joins once the message of the day is over.
    fake.Send(":fake CAP * LS :\r\n:fake 001 Kim :Welcome\r\n:fake 422 Kim :No MOTD\r\n");
    ASSERT_TRUE(fake.AnswerJoin("Kim", "Dealer")) << fake.got().toStdString();
    ASSERT_TRUE(kim.WaitReady()) << "HexChat loaded no plugin";
    PlayAgainstALookAlike(kim, fake);
    EXPECT_EQ(kim.process().state(), QProcess::Running);
}

}  // namespace

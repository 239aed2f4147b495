// The link served from inside WeeChat: weechat-headless with a scratch home folder on the test's
// own IRC server, the plugin loaded from its command line, read and driven through SocketLink as
// the player program does.
#include "conversation.h"
#include "e2e_support.h"
#include "look_alike_dealer.h"
#include "own_chat_server.h"

#include <QDir>
#include <QSignalSpy>

#include <unistd.h>

namespace {

using namespace e2e;

// weechat-headless serving the link at `socketPath`. `commands` run after the plugin is loaded
// and the channel chosen; the server is "test" and the channel #velmora.
class WeechatProcess : public LinkReader {
public:
    WeechatProcess(
        const QString& socketPath, const QString& home, const QStringList& commands,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
        : LinkReader(socketPath), home_(home) {
        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("VELMORA_LINK_SOCKET"), socketPath);
        process_.setProcessEnvironment(env);
        // Its terminal codes are noise here; what it tells the user is in its core buffer's log.
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        const QStringList startup =
            QStringList{
                QStringLiteral("/set logger.file.flush_delay 0"),
                QStringLiteral("/plugin load %1").arg(QStringLiteral(VELMORA_WEECHAT_PLUGIN)),
                QStringLiteral("/velmora channel #velmora")} +
            commands;
        process_.start(
            QStringLiteral("weechat-headless"),
            {QStringLiteral("--dir"), home, QStringLiteral("-r"), startup.join(QLatin1Char(';'))});
    }
    ~WeechatProcess() override { StopProcess(process_); }

    // The commands that put WeeChat on the test's server as `nick`, in #velmora unless not.
    static QStringList Connect(quint16 port, const QString& nick, bool join = true) {
        QStringList c{QStringLiteral("/server add test 127.0.0.1/%1 -notls").arg(port),
                      QStringLiteral("/set irc.server.test.nicks %1").arg(nick)};
        if (join) {
            c << QStringLiteral("/set irc.server.test.autojoin #velmora");
        }
        return c << QStringLiteral("/connect test");
    }

    // What WeeChat's core buffer shows (its log file).
    QString CoreBuffer() const {
        QFile log(QDir(home_).filePath(QStringLiteral("logs/core.weechat.weechatlog")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }
    bool WaitForCoreBuffer(const QString& text, int ms = 10000) const {
        return QTest::qWaitFor([&] { return CoreBuffer().contains(text); }, ms);
    }
    QProcess& process() { return process_; }

private:
    QString home_;
    QProcess process_;
};

class WeechatEndToEnd : public OwnChatServer {};

enum class Client { Velmora, Weechat };

class SameTranscript : public WeechatEndToEnd, public ::testing::WithParamInterface<Client> {};

// One conversation, the same lines through either client (conversation.h).
TEST_P(SameTranscript, TheConversationGivesTheseLines) {
    auto dealerAvatar = Avatar(QStringLiteral("Dealer"));
    std::unique_ptr<LinkReader> kim;
    if (GetParam() == Client::Velmora) {
        kim = std::make_unique<ClientProcess>(Path(QStringLiteral("kim.sock")),
                                              QStringLiteral("Kim"), server.port());
    } else {
        kim = std::make_unique<WeechatProcess>(
            Path(QStringLiteral("kim.sock")), Path(QStringLiteral("weechat")),
            WeechatProcess::Connect(server.port(), QStringLiteral("Kim")));
    }
    HaveTheConversation(*kim, *dealerAvatar, [this](const QString& nick) { return Avatar(nick); });
}

INSTANTIATE_TEST_SUITE_P(BothClients, SameTranscript,
                         ::testing::Values(Client::Velmora, Client::Weechat), [](const auto& info) {
                             return info.param == Client::Velmora ? "VelmoraClient" : "WeeChat";
                         });

TEST_F(WeechatEndToEnd, AWholeGameAgainstTheCompanionDealer) {
    WeechatProcess kim(Path(QStringLiteral("kim.sock")), Path(QStringLiteral("weechat")),
                       WeechatProcess::Connect(server.port(), QStringLiteral("Kim")));
    ASSERT_TRUE(kim.WaitReady());
    DealerProcess dealerProcess(server.port());
    PlayerProgram player(kim.socket());
    PlayWholeGame(kim, player, dir.path());
}

// The plugin turns a control character in a nick into U+FFFD, as velmora-client does, through a
// scripted server: the look-alike is another avatar than Dealer.
TEST(WeechatLookAlike, ANickWithAControlCharacterIsAnotherAvatar) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    chat_test::FakeServer fake;
    // With the user and real name the scripted server waits for.
    const QStringList connect{
        QStringLiteral("/server add test 127.0.0.1/%1 -notls").arg(fake.port()),
        QStringLiteral("/set irc.server.test.nicks Kim"),
        QStringLiteral("/set irc.server.test.username velmora"),
        QStringLiteral("/set irc.server.test.realname Velmora"),
        QStringLiteral("/set irc.server.test.autojoin #velmora"),
        QStringLiteral("/connect test")};
    WeechatProcess kim(dir.filePath(QStringLiteral("kim.sock")),
                       dir.filePath(QStringLiteral("weechat")), connect);
    ASSERT_TRUE(kim.WaitReady());
    ASSERT_TRUE(fake.Welcome("Kim", "Dealer")) << fake.got().toStdString();
    PlayAgainstALookAlike(kim, fake);
}

// A second WeeChat finds the link served and says so; the first serves on. A WeeChat that is
// connected but not in the channel answers with a status and tells its user.
TEST_F(WeechatEndToEnd, ASecondWeechatAndOneNotInTheChannel) {
    WeechatProcess first(Path(QStringLiteral("kim.sock")), Path(QStringLiteral("first")),
                         WeechatProcess::Connect(server.port(), QStringLiteral("Kim"), false));
    ASSERT_TRUE(first.WaitReady());
    WeechatProcess second(Path(QStringLiteral("kim.sock")), Path(QStringLiteral("second")), {});
    EXPECT_TRUE(second.WaitForCoreBuffer(
        QStringLiteral("another chat client is already serving the link at ") +
        Path(QStringLiteral("kim.sock"))))
        << second.CoreBuffer().toStdString();

    // Connecting, then connected without joining: no text goes out.
    EXPECT_EQ(first.Send(0, QString(), QStringLiteral("hello")), linkproto::kLinkOffline);
    EXPECT_TRUE(first.lastStatus().startsWith(
        QStringLiteral("5 offline: the chat client is not in #velmora")))
        << first.lastStatus().toStdString();
    EXPECT_TRUE(first.WaitForCoreBuffer(QStringLiteral("WeeChat is not in #velmora")));
    EXPECT_EQ(first.Send(2, QStringLiteral("no body"), QStringLiteral("hello")),
              linkproto::kLinkNoSuchAvatar);
    EXPECT_EQ(first.Lines(), QStringList());
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

// Without a runtime folder the link lives in <temp>/velmora-<uid>; a folder there that others
// may use or own is refused, with the reason in WeeChat's core buffer.
TEST_F(WeechatEndToEnd, ALinkFolderOpenToOthersIsRefused) {
    struct Case {
        const char* name;
        QFile::Permissions permissions;
        bool otherOwner;
        const char* said;
    };
    const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const Case cases[] = {
        {"open to others", own | QFile::ReadOther | QFile::ExeOther, false,
         "is open to other users (mode 0705)"},
        {"another user's", own, true, "belongs to uid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && getuid() != 0) {
            continue;  // only root can give a folder away
        }
        const QString temp = Path(QString::fromLatin1(c.name).replace(' ', '-'));
        const QString folder = temp + QStringLiteral("/velmora-%1").arg(getuid());
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, c.permissions));
        if (c.otherOwner) {
            ASSERT_EQ(chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), temp);
        WeechatProcess weechat(QString(), temp + QStringLiteral("/home"), {}, env);
        EXPECT_TRUE(weechat.WaitForCoreBuffer(QString::fromLatin1(c.said)))
            << weechat.CoreBuffer().toStdString();
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/link")));
        EXPECT_EQ(weechat.process().state(), QProcess::Running);
    }
}

}  // namespace

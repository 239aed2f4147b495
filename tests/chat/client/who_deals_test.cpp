// Only the dealer deals, end to end: velmora-dealer, velmora-client and the player program over
// a real IRC server, with other avatars saying the dealer's banner and sending deals, redeals and
// final hands of their own. The player registers with the dealer it has reason to trust, takes
// every card from it alone, and is told who else claims to deal.
#include "e2e_support.h"
#include "look_alike_dealer.h"
#include "own_chat_server.h"
#include "player/aids/history_file.h"
#include "player/app/aids_windows.h"

#include <QSignalSpy>
#include <QTcpSocket>

using namespace e2e;

namespace {

// The impostors' cards for Kim, in their deal, their redeal and their final hands: the nine to
// king of spades.
const QString kStraightFlush = QStringLiteral("4849505152");

// velmora-dealer with no robots: the user is its only player, so a game takes seconds.
class LoneDealer {
public:
    LoneDealer(quint16 port, const QString& nick) {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral(VELMORA_DEALER_BIN),
                       {"--server", QStringLiteral("127.0.0.1:%1").arg(port), "--nick", nick,
                        "--robots", "0", "--min-players", "1", "--registration-time", "8",
                        "--discard-time", "20", "--pause", "30"});
    }
    ~LoneDealer() { StopProcess(process_); }

private:
    QProcess process_;
};

class WhoDeals : public OwnChatServer {
protected:
    // An avatar that claims to deal, with the ESPs it receives.
    struct Claimant {
        std::unique_ptr<irc::IrcConnection> irc;
        std::unique_ptr<QSignalSpy> esps;

        // Everything a dealer of its own would say to Kim, after its own banner.
        void PlaysItsOwnGame() const {
            ASSERT_TRUE(irc->SendMessage(QString(), kBanner));
            ASSERT_TRUE(irc->SendMessage(QStringLiteral("Kim"), "DEAL" + kStraightFlush));
            ASSERT_TRUE(irc->SendMessage(QStringLiteral("Kim"), "REDEAL" + kStraightFlush));
            ASSERT_TRUE(irc->SendMessage(QString(), "HANDS " + kStraightFlush + QString(50, '0')));
        }
        // What Kim sent it.
        QStringList FromKim() const {
            QStringList out;
            for (const QList<QVariant>& esp : *esps) {
                if (esp.at(0).toString() == QStringLiteral("Kim")) {
                    out << esp.at(1).toString();
                }
            }
            return out;
        }
    };

    Claimant Claim(const QString& nick) {
        Claimant c;
        c.irc = Avatar(nick);
        c.esps = std::make_unique<QSignalSpy>(c.irc.get(), &irc::IrcConnection::privateMessage);
        return c;
    }

    // Kim's client, in the channel once `other` sees it there.
    std::unique_ptr<ClientProcess> Kim(const irc::IrcConnection& other) {
        auto kim = std::make_unique<ClientProcess>(Path(QStringLiteral("kim.sock")),
                                                   QStringLiteral("Kim"), server.port());
        EXPECT_TRUE(kim->WaitReady());
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.IsMember(QStringLiteral("Kim")); }, 10000));
        return kim;
    }

    static QString TableWindowText(PlayerProgram& player) {
        player.window().aids().ShowTableWindow();
        auto* table = qobject_cast<app::TableWindow*>(player.window().aids().tableWindow());
        return table ? table->Text() : QString();
    }

    // From the deal to the showdown with `dealer`, while `impostor` plays a game of its own
    // after the deal: every card shown is the dealer's, the discard goes to it, and its
    // showdown passes both checks.
    static void PlayTheDealersGame(LinkReader& kim, PlayerProgram& player, const QString& dealer,
                                   const Claimant& impostor) {
        const qsizetype start = kim.Lines().size();
        const QString from = QRegularExpression::escape("ESP from " + dealer + ": ");
        const QString deal = kim.WaitForLine("^" + from + "DEAL\\d{10}$");
        ASSERT_FALSE(deal.isEmpty());
        impostor.PlaysItsOwnGame();
        const QString impostorName = QRegularExpression::escape(impostor.irc->Nick());
        ASSERT_FALSE(kim.WaitForLine("^" + impostorName + ": HANDS ").isEmpty());

        player.Click("GetPlayers");
        EXPECT_EQ(player.window().game().controls().List2, QStringList{QStringLiteral("1 - Kim")});
        player.TakeDrawings();
        player.Click("GetCards");
        const std::vector<int> dealt = Codes(deal.right(10));
        EXPECT_EQ(player.TakeDrawings(), HandRow(dealt));
        player.Mark(0);
        player.Mark(3);
        player.Click("DiscardCards");
        const QString to = QRegularExpression::escape("ESP to " + dealer + ": ");
        ASSERT_FALSE(kim.WaitForLine("^" + to + "DISCARD\\d{10}$").isEmpty());
        const QString redeal = kim.WaitForLine("^" + from + "REDEAL\\d{10}$");
        ASSERT_FALSE(redeal.isEmpty());
        player.TakeDrawings();
        player.Click("GetNewCards");
        const std::vector<Drawing> drawn = player.TakeDrawings();
        ASSERT_GE(drawn.size(), 5u);
        EXPECT_EQ(std::vector<Drawing>(drawn.end() - 5, drawn.end()),
                  HandRow(Codes(redeal.right(10))));

        const QString said = QRegularExpression::escape(dealer + ": ");
        const QString hands = kim.WaitForLine("^" + said + "HANDS \\d{60}$", 30000);
        ASSERT_FALSE(hands.isEmpty());
        ASSERT_FALSE(kim.WaitForLine("^" + said + "Fair deck seeds: [0-9a-f]{32}$").isEmpty());
        player.TakeDrawings();
        player.Click("FinalCards");
        const std::vector<Drawing> showdown = player.TakeDrawings();
        ASSERT_GE(showdown.size(), 5u);
        std::vector<Drawing> kimsRow;  // seat 1, the top row of the showdown
        for (int i = 0; const int card : Codes(hands.right(60).left(10))) {
            kimsRow.push_back(testing_support::Card(card, 16 * i++ + 1, 1));
        }
        EXPECT_EQ(std::vector<Drawing>(showdown.end() - 5, showdown.end()), kimsRow);
        const auto& watched = player.window().aids().watch().showdown();
        ASSERT_TRUE(watched.has_value());
        EXPECT_EQ(watched->check.Summary(), QStringLiteral("checked"));
        EXPECT_EQ(watched->fair.Summary(), QStringLiteral("Fair deck: verified"));

        // Nothing of the game went to the impostor.
        const QStringList toImpostor =
            kim.Lines().mid(start).filter(QRegularExpression("^ESP to " + impostorName + ": "));
        EXPECT_TRUE(toImpostor.isEmpty()) << toImpostor.join('\n').toStdString();
        EXPECT_TRUE(player.messages.isEmpty()) << player.messages.join('\n').toStdString();
    }
};

// A user whose last game was with Dealer: Mallory's banner, said after Dealer's and before
// Register, does not take the registration, and its deal, redeal and final hands after the deal
// take nothing. The strip and the Table window name Mallory throughout.
TEST_F(WhoDeals, AReturningUserPlaysWithTheDealerOfTheirLastGame) {
    aids::GameRecord last;
    last.time = QDateTime::currentDateTimeUtc().addDays(-1);
    last.dealer = QStringLiteral("Dealer");
    last.players = {QStringLiteral("Kim"), QStringLiteral("Robot1")};
    last.dealt = last.final = {2, 15, 28, 41, 5};
    last.check = QStringLiteral("checked");
    ASSERT_EQ(aids::AppendHistory(aids::DefaultHistoryPath(), last), QString());

    const Claimant mallory = Claim(QStringLiteral("Mallory"));
    const auto kim = Kim(*mallory.irc);
    LoneDealer dealer(server.port(), QStringLiteral("Dealer"));
    PlayerProgram player(kim->socket());

    ASSERT_FALSE(kim->WaitForLine(QStringLiteral("^Dealer: Fair deck commitment: ")).isEmpty());
    ASSERT_TRUE(mallory.irc->SendMessage(QString(), kBanner));
    ASSERT_FALSE(kim->WaitForLine(QStringLiteral("^Mallory: \\*\\*\\*")).isEmpty());
    player.Click("NewGame");
    ASSERT_FALSE(kim->WaitForLine(QStringLiteral("^ESP to Dealer: I'm in$")).isEmpty());
    ASSERT_FALSE(
        kim->WaitForLine(QStringLiteral("^ESP from Dealer: Your seed is in\\.$")).isEmpty());
    EXPECT_EQ(player.window().game().controls().HostName, QStringLiteral("Dealer"));
    const auto& tableAids = player.window().aids();
    EXPECT_TRUE(tableAids.StripText().contains(QStringLiteral("\u26a0 Also dealing: Mallory")))
        << tableAids.StripText().toStdString();
    EXPECT_TRUE(TableWindowText(player).contains(
        QStringLiteral("Others also said the dealer's banner: Mallory. Playing with Dealer")));

    PlayTheDealersGame(*kim, player, QStringLiteral("Dealer"), mallory);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(tableAids.StripText().contains(QStringLiteral("\u26a0 Also dealing: Mallory")))
        << tableAids.StripText().toStdString();
    EXPECT_EQ(mallory.FromKim(), QStringList());
}

// Under ngircd's ASCII case mapping `[Deal]` and `{deal}` are two avatars (RFC 1459 would make
// them one). A newcomer, with no history, registers with whoever said the banner last, here the
// twin, and is warned with every claimant named; typing the dealer's name into the box then
// plays the dealer's game, and the twin's banner, deal, redeal and final hands take nothing.
TEST_F(WhoDeals, ANewcomerIsWarnedAndTheDealersCaseTwinIsAnotherAvatar) {
    {
        // The server announces its case mapping.
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(raw.waitForConnected(5000));
        raw.write("NICK Probe\r\nUSER probe 0 * :Probe\r\n");
        QByteArray got;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                got += raw.readAll();
                return got.contains(" 005 ") && got.contains(" 376 ");
            },
            10000));
        EXPECT_TRUE(got.contains(" CASEMAPPING=ascii ")) << got.toStdString();
    }
    const Claimant twin = Claim(QStringLiteral("{deal}"));
    const auto kim = Kim(*twin.irc);
    LoneDealer dealer(server.port(), QStringLiteral("[Deal]"));
    PlayerProgram player(kim->socket());

    ASSERT_FALSE(kim->WaitForLine(QStringLiteral("^\\[Deal\\]: Fair deck commitment: ")).isEmpty());
    ASSERT_TRUE(twin.irc->SendMessage(QString(), kBanner));
    ASSERT_FALSE(kim->WaitForLine(QStringLiteral("^\\{deal\\}: \\*\\*\\*")).isEmpty());
    player.Click("NewGame");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !twin.FromKim().isEmpty(); }, 10000));
    EXPECT_EQ(twin.FromKim(), QStringList{QStringLiteral("I'm in")});
    const auto& tableAids = player.window().aids();
    EXPECT_TRUE(tableAids.StripText().contains(QStringLiteral("\u26a0 Dealers: [Deal], {deal}")))
        << tableAids.StripText().toStdString();
    EXPECT_TRUE(TableWindowText(player).contains(
        QStringLiteral("More than one avatar said the dealer's banner: [Deal], {deal}. Playing "
                       "with {deal}, who said it last")));

    // The user follows the warning's advice.
    auto* box = player.window().findChild<QLineEdit*>(QStringLiteral("HostName"));
    box->clear();
    QTest::keyClicks(box, QStringLiteral("[Deal]"));
    player.Click("NewGame");
    ASSERT_FALSE(kim->WaitForLine(QStringLiteral("^ESP to \\[Deal\\]: I'm in$")).isEmpty());
    ASSERT_FALSE(
        kim->WaitForLine(QStringLiteral("^ESP from \\[Deal\\]: Your seed is in\\.$")).isEmpty());
    EXPECT_TRUE(tableAids.StripText().contains(QStringLiteral("\u26a0 Also dealing: {deal}")))
        << tableAids.StripText().toStdString();

    PlayTheDealersGame(*kim, player, QStringLiteral("[Deal]"), twin);
    ASSERT_FALSE(HasFatalFailure());
    // The twin heard nothing more from Kim's program than the first "I'm in".
    EXPECT_EQ(twin.FromKim(), QStringList{QStringLiteral("I'm in")});
}

}  // namespace

namespace {

// velmora-client turns a control character in a nick into U+FFFD: the look-alike is another
// avatar (the plugins' WeeChat test plays the same).
TEST(ControlCharacterNick, IsAnotherAvatarThanTheNameWithoutIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    chat_test::FakeServer fake;
    ClientProcess kim(dir.filePath(QStringLiteral("kim.sock")), QStringLiteral("Kim"), fake.port());
    ASSERT_TRUE(kim.WaitReady());
    ASSERT_TRUE(fake.Welcome("Kim", "Dealer"));
    PlayAgainstALookAlike(kim, fake);
}

}  // namespace

// End to end over a real IRC server on loopback: velmora-client processes serving their link,
// the player program's window (offscreen) using a client's link, and the dealer either played
// by the test or run as velmora-dealer with robot players.
#include "app/layout.h"
#include "app/main_window.h"
#include "app/table_aids.h"
#include "app/turn_alert.h"
#include "chatlink/socket_link.h"
#include "dealer/protocol.h"
#include "irc/irc_connection.h"
#include "ngircd_server.h"
#include "qt_printers.h"
#include "recording_card_library.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testing_support::Drawing;

namespace {

// The dealer's opening line, taken from the dealer code so the transcripts expected here match
// what the dealer speaks; when the avatar named Dealer speaks it, the tests below find it through
// a line starting "Dealer: ***".
const QString kBanner = dealer::BannerText();

// Asks a program to end as a user would, and kills it if it does not.
void StopProcess(QProcess& p) {
    // Five seconds for an orderly exit; if that runs out, kill and wait two more seconds so the
    // child has gone before the caller carries on.
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

// A velmora-client process with its own link socket, and a link of the test's to read it.
class ClientProcess {
public:
    // Starts the client binary with the server address, nick and socket path, then opens the
    // test's own link on the same path. The link is set up before the client has made the socket
    // and InitLink's result is not checked, so WaitReady is what tells callers the client is
    // serving.
    ClientProcess(const QString& socketPath, const QString& nick, quint16 port)
        : socket_(socketPath), link_(socketPath, std::chrono::seconds(10)) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Offscreen, so the client can make its window with no display; the rest of the
        // environment, including the XDG paths the fixture set, is passed on.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(
            QStringLiteral(VELMORA_CLIENT_BIN),
            {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(port),
             QStringLiteral("--nick"), nick, QStringLiteral("--link-socket"), socketPath});
        chatlink::LinkCallbacks callbacks;
        // Both callbacks capture this, so a ClientProcess must stay where it was built; text_ is
        // filled during the LinkGetAllText call that Lines makes.
        callbacks.onAllText = [this](const QString& text) { text_ = text; };
        callbacks.onLinkStatus = [this](const QString& status) { status_ = status; };
        link_.InitLink(QStringLiteral("e2e test"), callbacks);
    }
    // The test's link is closed first, then the client is stopped with StopProcess's
    // terminate-then-kill sequence.
    ~ClientProcess() {
        link_.KillLink();
        StopProcess(process_);
    }

    // Ready means the socket file exists; it says nothing about whether the client has reached the
    // IRC server, which is why Send repeats while the client is busy.
    bool WaitReady() {
        return QTest::qWaitFor([this] { return QFile::exists(socket_); }, 10000);
    }
    // Each call fetches the whole transcript again, not just the new lines. text_ is cleared first
    // so a failed or empty read gives an empty list instead of the previous transcript; lines are
    // split on CRLF.
    QStringList Lines() {
        text_.clear();
        if (link_.LinkGetAllText(QStringLiteral("e2e test")) != 0 || text_.isEmpty()) {
            return {};
        }
        return text_.split(QStringLiteral("\r\n"));
    }
    // The first line from line `from` on that matches, waiting for it (while the event loop
    // runs) up to `ms`.
    QString WaitForLine(const QString& pattern, int ms = 20000, qsizetype from = 0) {
        // The pattern is compiled once and the transcript fetched again on each poll; `from` skips
        // lines that were already there, which game 2 uses to ignore game 1's banner and deal. On
        // time-out the result is empty, which callers test with isEmpty.
        const QRegularExpression re(pattern);
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                const QStringList lines = Lines();
                for (qsizetype i = from; i < lines.size(); ++i) {
                    const QString& l = lines[i];
                    if (re.match(l).hasMatch()) {
                        found = l;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }
    // Sends, repeating while the client is still connecting.
    int Send(int mode, const QString& target, const QString& text) {
        // -1 holds until the first attempt returns. Mode 0 speaks to the locale and mode 2 sends
        // an ESP to `target`, as the "Ann: ..." and "ESP to Bob: ..." lines of the first test
        // show. If the client stays busy for 15 seconds, the busy status itself is returned.
        int status = -1;
        (void)QTest::qWaitFor(
            [&] {
                status = link_.LinkCommunicate(QStringLiteral("e2e test"), mode, target, text);
                return status != chatlink::kStatusBusy;
            },
            15000);
        return status;
    }
    // The path a PlayerProgram connects its own link to, so the window and the test read the same
    // client.
    const QString& socket() const { return socket_; }

private:
    QString socket_;
    QProcess process_;
    chatlink::SocketLink link_;
    // Meaningful only straight after the LinkGetAllText call in Lines.
    QString text_;
    QString status_;
};

// The player program's window, offscreen, drawing into a recording card library.
class PlayerProgram {
public:
    // Builds the window with fakes for everything but the link: drawings go to a recording card
    // library on a 489 by 480 light yellow surface, messages and pauses are collected, and time is
    // a counter. The window is started and shown at once, so it is live when the constructor
    // returns.
    explicit PlayerProgram(const QString& socketPath,
                           std::chrono::milliseconds watchEvery = std::chrono::milliseconds(0))
        : link_(socketPath, std::chrono::seconds(10)),
          surface_(QSize(489, 480), app::kLightYellow) {
        app::RodirEdozaz::Parts parts;
        parts.cards = &cards_;
        parts.surface = &surface_;
        parts.link = &link_;
        // Every message the window would show lands here; the tests take an empty list to mean
        // each move went through without complaint.
        parts.showMessage = [this](const QString& m) { messages << m; };
        // Repeats while the client is busy take no time here; they are counted instead.
        parts.pause = [this](std::chrono::milliseconds) { ++pauses; };
        // Each read moves the clock 4 ms forward, so time passes only as the window reads it: the
        // first read gives 0.004 and the third 0.012. Sleeps return at once.
        parts.environment.monotonicSeconds = [this] { return clock_ += 0.004; };
        parts.environment.sleepSeconds = [](double) {};
        parts.watchEvery = watchEvery;
        window_ = std::make_unique<app::RodirEdozaz>(std::move(parts));
        window_->StartUp();
        window_->show();
    }
    // The window holds pointers to cards_, surface_ and link_, so it is destroyed first.
    ~PlayerProgram() { window_.reset(); }

    // Finds the button by object name and requires it to exist and be enabled. These ASSERTs end
    // only Click, so the calling test carries on after a failure and reports it at the end.
    void Click(const char* name) {
        auto* button = window_->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The check box for hand place i; the click lands 8 pixels in from the left edge at half the
    // height. There is no null check, so an unknown index crashes the test.
    void Mark(int i) {
        auto* box = window_->findChild<QCheckBox*>(QStringLiteral("DiscardThisCard_%1").arg(i));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    // Returns and clears what was drawn so far; callers take once to drop earlier drawings and
    // again after a click to get only that click's drawings.
    std::vector<Drawing> TakeDrawings() { return cards_.Take(); }
    app::RodirEdozaz& window() { return *window_; }
    // The card back design, which the showdown check needs to predict how face-down cards are
    // drawn.
    int design() const { return window_->game().state.BackDesign; }

    QStringList messages;
    int pauses = 0;

private:
    chatlink::SocketLink link_;
    testing_support::RecordingCardLibrary cards_;
    table::CardSurface surface_;
    std::unique_ptr<app::RodirEdozaz> window_;
    double clock_ = 0;
};

// Five cards from ten digits.
std::vector<int> Codes(const QString& digits) {
    std::vector<int> out;
    for (int i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(digits.mid(i, 2).toInt());
    }
    return out;
}

// The five drawings a hand row should make, at y 221 and x 1, 17, 33, 49 and 65; `cards` needs at
// least five codes.
std::vector<Drawing> HandRow(const std::vector<int>& cards) {
    std::vector<Drawing> row;
    for (int i = 0; i < 5; ++i) {
        row.push_back(testing_support::Card(cards[static_cast<size_t>(i)], 16 * i + 1, 221));
    }
    return row;
}

class EndToEnd : public ::testing::Test {
protected:
    // Config and data paths point into the temporary dir before anything starts. The client
    // processes inherit them through the system environment, and the history check relies on this.
    // Every test gets a fresh server.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    }
    QString SocketPath(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    velmora::test::NgircdServer server;
};

TEST_F(EndToEnd, TwoClientsSpeakAndSendEspsThroughTheirLinks) {
    ClientProcess ann(SocketPath(QStringLiteral("ann.sock")), QStringLiteral("Ann"), server.port());
    ASSERT_TRUE(ann.WaitReady());
    ClientProcess bob(SocketPath(QStringLiteral("bob.sock")), QStringLiteral("Bob"), server.port());
    ASSERT_TRUE(bob.WaitReady());
    // Only a client already present sees another arrive, so Ann's transcript opens with Bob's
    // arrival and Bob's has no line for Ann.
    ASSERT_EQ(ann.WaitForLine(QStringLiteral("^Bob has arrived\\.$")), "Bob has arrived.");

    // The banner is sent from Ann, not from a dealer; the test only checks that the text passes
    // through the link and the server unchanged.
    ASSERT_EQ(ann.Send(0, QString(), kBanner), 0);
    ASSERT_EQ(ann.Send(2, QStringLiteral("Bob"), QStringLiteral("DEAL0102030405")), 0);
    ASSERT_FALSE(bob.WaitForLine(QStringLiteral("^ESP from Ann: DEAL")).isEmpty());
    ASSERT_EQ(bob.Send(2, QStringLiteral("Ann"), QStringLiteral("I'm in")), 0);
    ASSERT_EQ(bob.Send(0, QString(), QStringLiteral("good luck, all")), 0);

    ASSERT_FALSE(ann.WaitForLine(QStringLiteral("^Bob: good luck")).isEmpty());
    // A sender's own lines appear in its own transcript too, as "Ann: ..." for speech and "ESP to
    // Bob: ..." for ESPs, in the order they were sent.
    EXPECT_EQ(ann.Lines(),
              (QStringList{"Bob has arrived.", "Ann: " + kBanner, "ESP to Bob: DEAL0102030405",
                           "ESP from Bob: I'm in", "Bob: good luck, all"}));
    EXPECT_EQ(bob.Lines(), (QStringList{"Ann: " + kBanner, "ESP from Ann: DEAL0102030405",
                                        "ESP to Ann: I'm in", "Bob: good luck, all"}));

    // The server restarts: the clients come back, and the transcript keeps what it had.
    server.Stop();
    QString error;
    ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    // Both are back in the locale once the one who joined first sees the other arrive.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Ann's transcript already holds one arrival line for Bob from before the restart, so
            // a count of two means she saw him arrive again; the other branch covers Bob getting
            // back first.
            return ann.Lines().count(QStringLiteral("Bob has arrived.")) == 2 ||
                   bob.Lines().contains(QStringLiteral("Ann has arrived."));
        },
        60000));
    ASSERT_EQ(bob.Send(0, QString(), QStringLiteral("back again")), 0);
    ASSERT_FALSE(ann.WaitForLine(QStringLiteral("^Bob: back again$"), 60000).isEmpty());
    const QStringList after = ann.Lines();
    // Only the five lines from before the restart are checked; what follows depends on which
    // client reconnected first.
    EXPECT_EQ(after.mid(0, 5),
              (QStringList{"Bob has arrived.", "Ann: " + kBanner, "ESP to Bob: DEAL0102030405",
                           "ESP from Bob: I'm in", "Bob: good luck, all"}));
}

TEST_F(EndToEnd, PlayerProgramRegistersWithTheDealerAvatar) {
    // The test itself takes the nick Dealer through an IrcConnection; the spy records each private
    // message it receives, with the sender and the text as the first two arguments.
    velmora::IrcConnection::Settings s;
    s.port = server.port();
    s.nick = QStringLiteral("Dealer");
    velmora::IrcConnection dealerAvatar(s);
    QSignalSpy esps(&dealerAvatar, &velmora::IrcConnection::privateMessage);
    dealerAvatar.Start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dealerAvatar.state() == velmora::IrcConnection::State::InChannel; }, 10000));

    ClientProcess kim(SocketPath(QStringLiteral("kim.sock")), QStringLiteral("Kim"), server.port());
    ASSERT_TRUE(kim.WaitReady());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dealerAvatar.IsMember(QStringLiteral("Kim")); }, 10000));
    // The banner goes out after Kim is in the channel and before the window exists; waiting for
    // Kim's transcript to show it means the window will read a transcript that already holds it.
    ASSERT_TRUE(dealerAvatar.SendMessage(QString(), kBanner));
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: \\*\\*\\*")).isEmpty());

    PlayerProgram player(kim.socket());
    player.Click("NewGame");
    ASSERT_TRUE(QTest::qWaitFor([&] { return esps.count() > 0; }, 10000));
    EXPECT_EQ(esps.at(0).at(0).toString(), QStringLiteral("Kim"));
    EXPECT_EQ(esps.at(0).at(1).toString(), QStringLiteral("I'm in"));
    EXPECT_TRUE(player.messages.isEmpty()) << player.messages.join('\n').toStdString();
    EXPECT_FALSE(kim.WaitForLine(QStringLiteral("^ESP to Dealer: I'm in$")).isEmpty());
}

// A whole game against velmora-dealer with two robot players, then a game the player folds.
TEST_F(EndToEnd, GamesAgainstTheCompanionDealer) {
    ClientProcess kim(SocketPath(QStringLiteral("kim.sock")), QStringLiteral("Kim"), server.port());
    ASSERT_TRUE(kim.WaitReady());
    // Two robots plus Kim make three players; registration lasts 4 seconds, discards 30 and the
    // pause between games 3.
    QProcess dealerProcess;
    dealerProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    dealerProcess.start(QStringLiteral(VELMORA_DEALER_BIN),
                        QStringList{"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()),
                                    "--robots", "2", "--registration-time", "4", "--discard-time",
                                    "30", "--pause", "3", "--robot-delay", "100"});
    // Stops the dealer when the test ends, also after a failed ASSERT returns early; it is
    // declared after dealerProcess, so it runs before the QProcess is destroyed.
    struct StopDealer {
        QProcess& p;
        ~StopDealer() { StopProcess(p); }
    } stopDealer{dealerProcess};

    PlayerProgram player(kim.socket());
    QElapsedTimer gameTime;

    // Game 1: Register → Get Players → Get Cards → marks → Discard → New Cards → Show All.
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: \\*\\*\\*")).isEmpty());
    gameTime.start();
    player.Click("NewGame");
    // With three players the roster runs to Player 3, so this line means the whole roster is out,
    // whatever seat Kim got.
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: Player 3 - ")).isEmpty());
    player.Click("GetPlayers");
    // NumPlayers is kept as text with a leading space.
    EXPECT_EQ(player.window().game().controls.NumPlayers, QStringLiteral(" 3"));
    const QString deal = kim.WaitForLine(QStringLiteral("^ESP from Dealer: DEAL\\d{10}$"));
    ASSERT_FALSE(deal.isEmpty());
    // Drops the drawings made so far so the next take holds only what Get Cards drew.
    player.TakeDrawings();
    player.Click("GetCards");
    const std::vector<int> dealt = Codes(deal.right(10));
    EXPECT_EQ(player.TakeDrawings(), HandRow(dealt));
    // Marks places 0 and 3, so after the redeal places 1, 2 and 4 must still hold the dealt cards.
    player.Mark(0);
    player.Mark(3);
    player.Click("DiscardCards");
    const QString redeal = kim.WaitForLine(QStringLiteral("^ESP from Dealer: REDEAL\\d{10}$"));
    ASSERT_FALSE(redeal.isEmpty());
    player.TakeDrawings();
    player.Click("GetNewCards");
    const std::vector<Drawing> drawn = player.TakeDrawings();
    // Get New Cards may draw more than one row; only the last five drawings are compared with the
    // redealt hand.
    ASSERT_GE(drawn.size(), 5u);
    const std::vector<int> redealt = Codes(redeal.right(10));
    EXPECT_EQ(std::vector<Drawing>(drawn.end() - 5, drawn.end()), HandRow(redealt));
    EXPECT_EQ(redealt[1], dealt[1]);
    EXPECT_EQ(redealt[2], dealt[2]);
    EXPECT_EQ(redealt[4], dealt[4]);
    const QString hands = kim.WaitForLine(QStringLiteral("^Dealer: HANDS \\d{60}$"), 60000);
    ASSERT_FALSE(hands.isEmpty());
    player.Click("FinalCards");
    // Thirty codes for six seats; only the first fifteen, seats 1 to 3, belong to players here.
    const std::vector<int> all = Codes(hands.right(60));
    std::vector<Drawing> showdown = player.TakeDrawings();
    ASSERT_GE(showdown.size(), 15u);
    showdown.erase(showdown.begin(), showdown.end() - 15);  // the three players' rows
    const int design = player.design();
    // Rows are 44 pixels apart and cards 16 apart: index 7 is seat 2's third card at x 33, y 45. A
    // code of 0 is drawn as a card back in the current design.
    for (int i = 0; i < 15; ++i) {
        const int x = 16 * (i % 5) + 1;
        const int y = 44 * (i / 5) + 1;
        const int card = all[static_cast<size_t>(i)];
        EXPECT_EQ(showdown[static_cast<size_t>(i)],
                  card ? testing_support::Card(card, x, y) : testing_support::Back(design, x, y))
            << i;
    }
    // The companion dealer passes the honest-dealer check, and the game is in the history.
    const auto& tableAids = player.window().aids();
    ASSERT_TRUE(tableAids.watch().showdown().has_value());
    EXPECT_EQ(tableAids.watch().showdown()->check.Summary(), QStringLiteral("checked"));
    EXPECT_TRUE(tableAids.StripText().contains(QStringLiteral("checked")));
    // Because config and data point into the temporary dir, the history file must lie inside it
    // and hold only this game.
    const aids::HistoryRead history = aids::ReadHistory(tableAids.watch().historyPath());
    ASSERT_EQ(history.games.size(), 1u) << tableAids.watch().historyError().toStdString();
    EXPECT_TRUE(tableAids.watch().historyPath().startsWith(dir.path()));
    EXPECT_EQ(history.games[0].dealt, dealt);
    EXPECT_EQ(history.games[0].final, redealt);
    EXPECT_EQ(history.games[0].check, QStringLiteral("checked"));
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: .*(wins|split the pot)")).isEmpty());
    std::printf("[ game time ] %lld ms from the banner to the winner\n",
                static_cast<long long>(gameTime.elapsed()));
    EXPECT_TRUE(player.messages.isEmpty()) << player.messages.join('\n').toStdString();

    // Game 2: the player folds after the deal; the final hands show no cards of theirs.
    const qsizetype game2 = kim.Lines().size();
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: \\*\\*\\*"), 20000, game2).isEmpty());
    player.Click("NewGame");
    ASSERT_FALSE(
        kim.WaitForLine(QStringLiteral("^ESP from Dealer: DEAL\\d{10}$"), 20000, game2).isEmpty());
    player.Click("GetPlayers");
    player.Click("GetCards");
    player.Click("Fold");
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^ESP to Dealer: I Fold!$")).isEmpty());
    // A snapshot taken after the fold. The roster is cleared at each banner, so it ends up holding
    // only game 2's Player lines.
    const QStringList lines = kim.Lines();
    QString lastHands;
    QStringList roster;
    for (const QString& l : lines) {
        if (l.contains(QRegularExpression("^Dealer: \\*\\*\\*"))) {
            roster.clear();
        } else if (l.startsWith(QStringLiteral("Dealer: Player "))) {
            roster << l;
        }
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList now = kim.Lines();
            // value(1) is the second HANDS line, game 2's. It is empty until that line arrives,
            // which keeps the wait going; this needs game 1 to have sent exactly one HANDS line.
            lastHands = now.filter(QRegularExpression("^Dealer: HANDS \\d{60}$")).value(1);
            return !lastHands.isEmpty();
        },
        60000));
    int seat = -1;
    for (const QString& r : roster) {
        if (r.endsWith(QStringLiteral(" - Kim"))) {
            // The single digit after "Dealer: Player "; seats run from 1 to 3 here.
            seat = r.mid(QStringLiteral("Dealer: Player ").size(), 1).toInt();
        }
    }
    ASSERT_GE(seat, 1);
    // Seat s owns digits (s - 1) * 10 to (s - 1) * 10 + 9 of the sixty, so seat 2 is mid(10, 10).
    // A folded player's digits are all zeros.
    EXPECT_EQ(lastHands.right(60).mid((seat - 1) * 10, 10), QStringLiteral("0000000000"));
    player.Click("FinalCards");
    EXPECT_EQ(player.window().game().state.GamePhase, QStringLiteral("GameOver"));
    EXPECT_TRUE(player.messages.isEmpty()) << player.messages.join('\n').toStdString();
}

// The turn alert, reading the chat as the program does: Get Cards is due within a second of the
// dealer's deal arriving, and not before; a deal that another avatar sends raises nothing.
TEST_F(EndToEnd, TurnAlertMarksGetCardsWhenTheDealersDealArrives) {
    ClientProcess kim(SocketPath(QStringLiteral("kim.sock")), QStringLiteral("Kim"), server.port());
    ASSERT_TRUE(kim.WaitReady());
    ClientProcess mallory(SocketPath(QStringLiteral("mallory.sock")), QStringLiteral("Mallory"),
                          server.port());
    ASSERT_TRUE(mallory.WaitReady());
    QProcess dealerProcess;
    dealerProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    dealerProcess.start(QStringLiteral(VELMORA_DEALER_BIN),
                        QStringList{"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()),
                                    "--robots", "1", "--registration-time", "4", "--discard-time",
                                    "30", "--pause", "30", "--robot-delay", "100"});
    struct StopDealer {
        QProcess& p;
        ~StopDealer() { StopProcess(p); }
    } stopDealer{dealerProcess};

    // The only test here that passes a nonzero watch period; the turn alert read below belongs to
    // this window.
    PlayerProgram player(kim.socket(), std::chrono::milliseconds(500));
    const app::TurnAlert& alert = player.window().turnAlert();
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: \\*\\*\\*")).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert.Marked(QStringLiteral("NewGame")); }, 2000));
    player.Click("NewGame");
    EXPECT_FALSE(alert.Marked(QStringLiteral("NewGame")));

    // Mallory's deal, before the dealer's: nothing is due after more than a second.
    ASSERT_EQ(mallory.Send(2, QStringLiteral("Kim"), QStringLiteral("DEAL5152500102")), 0);
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^ESP from Mallory: DEAL")).isEmpty());
    QTest::qWait(1200);
    EXPECT_FALSE(alert.board().Due(game::Turn::GetCards));

    const QRegularExpression dealerDeal(QStringLiteral("^ESP from Dealer: DEAL\\d{10}$"));
    QElapsedTimer clock;
    clock.start();
    qint64 dealSeen = -1;
    qint64 dueAt = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Due is read before the transcript in each poll. If the mark is set while the
            // transcript holds no dealer deal, the test fails.
            const bool due = alert.board().Due(game::Turn::GetCards);
            const bool dealt = !kim.Lines().filter(dealerDeal).isEmpty();
            if (due) {
                EXPECT_TRUE(dealt) << "Get Cards was due before the deal arrived";
                dueAt = clock.elapsed();
                return true;
            }
            if (dealt && dealSeen < 0) {
                dealSeen = clock.elapsed();
            }
            return false;
        },
        30000));
    // dealSeen stays -1 when the deal and the mark first show in the same poll, which gives 0.
    // Otherwise, with the deal seen at 3200 ms and the mark at 3700 ms, the delay is 500.
    const qint64 delay = dealSeen < 0 ? 0 : dueAt - dealSeen;
    EXPECT_LE(delay, 1000) << "Get Cards was marked " << delay << " ms after the deal arrived";
    std::printf("[ turn alert ] Get Cards due %lld ms after the test saw the deal\n",
                static_cast<long long>(delay));
    // Marked once Get Players has enabled it; taking the cards takes the mark away.
    player.Click("GetPlayers");
    EXPECT_TRUE(alert.Marked(QStringLiteral("GetCards")));
    player.Click("GetCards");
    EXPECT_FALSE(alert.Marked(QStringLiteral("GetCards")));
    // 51 is the first code in Mallory's deal text.
    EXPECT_NE(player.window().game().state.Hand[1], 51);  // Mallory's cards were not taken
    EXPECT_TRUE(player.messages.isEmpty()) << player.messages.join('\n').toStdString();
}

}  // namespace

namespace {

// No client runs: start-up completes, and each move tells the user at once that none runs.
TEST(NoClient, MovesSayThatNoChatClientIsRunning) {
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    // Nothing listens on this path, so every link call finds no client.
    PlayerProgram player(dir.filePath(QStringLiteral("nobody-listens")));
    // The dealer nick is typed in by hand, since no transcript can supply one.
    player.window().findChild<QLineEdit*>(QStringLiteral("HostName"))->setText("Dealer");
    player.Click("NewGame");
    // Zero pauses means the failure was reported without going through the busy repeats.
    EXPECT_EQ(player.pauses, 0);  // at once, not after the busy repeats
    ASSERT_EQ(player.messages.size(), 1);
    EXPECT_TRUE(player.messages[0].contains(QStringLiteral("no chat client is running")))
        << player.messages[0].toStdString();
    // Reading buttons behave as for an empty delivery: no message, nothing drawn.
    player.TakeDrawings();
    player.Click("GetPlayers");
    player.Click("GetCards");
    EXPECT_EQ(player.messages.size(), 1);
    EXPECT_TRUE(player.window().game().controls.List2.isEmpty());
}

}  // namespace

namespace {

// A mistake on velmora-dealer's command line ends it with a message, before it connects.
TEST(DealerCommandLine, MistakesEndTheProgramBeforeItConnects) {
    const QStringList mistakes[] = {
        {"--robots", "99", "--seed", "5"},
        {"--seed", "x"},
        {"--server", "a b:99999"},
        {"--nick", "DEALER"},
        {"--pause", "-1"},
    };
    for (const QStringList& args : mistakes) {
        QProcess dealer;
        // Each run starts with a valid --server and then the case's arguments, so the third case's
        // bad address comes later on the line. Exit code 2 and some text on standard error are
        // expected in every case.
        dealer.start(QStringLiteral(VELMORA_DEALER_BIN),
                     QStringList{"--server", "127.0.0.1:1"} + args);
        ASSERT_TRUE(dealer.waitForFinished(5000)) << args.join(' ').toStdString();
        EXPECT_EQ(dealer.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(dealer.readAllStandardError().isEmpty()) << args.join(' ').toStdString();
    }
}

}  // namespace

// What the end-to-end tests share: a chat client serving the link (read through a link of the
// test's own), the player program's window offscreen, and one whole game played through them.
#pragma once

#include "common/dealercore/dealer_texts.h"
#include "player/app/layout.h"
#include "player/app/main_window.h"
#include "player/app/table_aids.h"
#include "player/chatlink/socket_link.h"
#include "qt_printers.h"
#include "recording_card_library.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace e2e {

using testing_support::Drawing;

inline const QString kBanner = dealercore::BannerText();

// Asks a program to end as a user would, and kills it if it does not.
inline void StopProcess(QProcess& p) {
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

// A link of the test's own to the chat client serving `socketPath`, to read the transcript and
// send as the program would.
class LinkReader {
public:
    explicit LinkReader(const QString& socketPath)
        : socket_(socketPath), link_(socketPath, std::chrono::seconds(10)) {
        chatlink::LinkCallbacks callbacks;
        callbacks.onAllText = [this](const QString& text) { text_ = text; };
        callbacks.onLinkStatus = [this](const QString& status) { status_ = status; };
        link_.InitLink(QStringLiteral("e2e test"), callbacks);
    }
    virtual ~LinkReader() { link_.KillLink(); }

    bool WaitReady() {
        return QTest::qWaitFor([this] { return QFile::exists(socket_); }, 10000);
    }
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
        int status = -1;
        (void)QTest::qWaitFor(
            [&] {
                status = link_.LinkCommunicate(QStringLiteral("e2e test"), mode, target, text);
                return status != linkproto::kStatusBusy;
            },
            15000);
        return status;
    }
    // The status text of the last operation that failed, e.g. "5 offline: ...".
    const QString& lastStatus() const { return status_; }
    const QString& socket() const { return socket_; }

private:
    QString socket_;
    chatlink::SocketLink link_;
    QString text_;
    QString status_;
};

// A velmora-client process with its own link socket, and a link of the test's to read it.
class ClientProcess : public LinkReader {
public:
    ClientProcess(const QString& socketPath, const QString& nick, quint16 port)
        : ClientProcess(socketPath, nick,
                        {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(port)}) {}
    // `serverArguments`: --server and what goes with it.
    ClientProcess(const QString& socketPath, const QString& nick,
                  const QStringList& serverArguments)
        : LinkReader(socketPath) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(VELMORA_CLIENT_BIN),
                       serverArguments + QStringList{QStringLiteral("--nick"), nick,
                                                     QStringLiteral("--link-socket"), socketPath});
    }
    ~ClientProcess() override { StopProcess(process_); }

private:
    QProcess process_;
};

// The player program's window, offscreen, drawing into a recording card library.
class PlayerProgram {
public:
    explicit PlayerProgram(const QString& socketPath,
                           std::chrono::milliseconds watchEvery = std::chrono::milliseconds(0))
        : link_(socketPath, std::chrono::seconds(10)),
          surface_(QSize(489, 480), app::kLightYellow) {
        app::RodirEdozaz::Parts parts;
        parts.cards = &cards_;
        parts.surface = &surface_;
        parts.link = &link_;
        parts.showMessage = [this](const QString& m) { messages << m; };
        // Repeats while the client is busy take no time here; they are counted instead.
        parts.pause = [this](std::chrono::milliseconds) { ++pauses; };
        parts.environment.monotonicSeconds = [this] { return clock_ += 0.004; };
        parts.environment.sleepSeconds = [](double) {};
        parts.watchEvery = watchEvery;
        window_ = std::make_unique<app::RodirEdozaz>(std::move(parts));
        window_->StartUp();
        window_->show();
    }
    ~PlayerProgram() { window_.reset(); }

    void Click(const char* name) {
        auto* button = window_->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void Mark(int i) {
        auto* box = window_->findChild<QCheckBox*>(QStringLiteral("DiscardThisCard_%1").arg(i));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    std::vector<Drawing> TakeDrawings() { return cards_.Take(); }
    app::RodirEdozaz& window() { return *window_; }
    int design() const { return window_->game().state().BackDesign; }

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
inline std::vector<int> Codes(const QString& digits) {
    std::vector<int> out;
    for (int i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(digits.mid(i, 2).toInt());
    }
    return out;
}

inline std::vector<Drawing> HandRow(const std::vector<int>& cards) {
    std::vector<Drawing> row;
    for (int i = 0; i < 5; ++i) {
        row.push_back(testing_support::Card(cards[static_cast<size_t>(i)], 16 * i + 1, 221));
    }
    return row;
}

// velmora-dealer on the test's server with two quick robot players; stopped when it goes.
class DealerProcess {
public:
    explicit DealerProcess(quint16 port) {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(QStringLiteral(VELMORA_DEALER_BIN),
                       QStringList{"--server", QStringLiteral("127.0.0.1:%1").arg(port), "--robots",
                                   "2", "--registration-time", "8", "--discard-time", "30",
                                   "--pause", "3", "--robot-delay", "100"});
    }
    ~DealerProcess() { StopProcess(process_); }

private:
    QProcess process_;
};

// A whole game against velmora-dealer and its robots (`players` in all), through `kim`'s chat
// client: Register → Get Players → Get Cards → marks → Discard → New Cards → Show All, with the
// dealer's fair deck verified. Its history is kept under `dataDir`.
inline void PlayWholeGame(LinkReader& kim, PlayerProgram& player, const QString& dataDir,
                          int players = 3) {
    QElapsedTimer gameTime;

    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: \\*\\*\\*")).isEmpty());
    gameTime.start();
    // The dealer commits to its deck with its banner; the program adds its seed to it.
    ASSERT_FALSE(
        kim.WaitForLine(QStringLiteral("^Dealer: Fair deck commitment: [0-9a-f]{64}$")).isEmpty());
    player.Click("NewGame");
    ASSERT_FALSE(
        kim.WaitForLine(QStringLiteral("^ESP to Dealer: Fair deck seed: [0-9a-f]{32}$")).isEmpty());
    ASSERT_FALSE(
        kim.WaitForLine(QStringLiteral("^ESP from Dealer: Your seed is in\\.$")).isEmpty());
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: Player %1 - ").arg(players)).isEmpty());
    player.Click("GetPlayers");
    EXPECT_EQ(player.window().game().controls().NumPlayers, QStringLiteral(" %1").arg(players));
    const QString deal = kim.WaitForLine(QStringLiteral("^ESP from Dealer: DEAL\\d{10}$"));
    ASSERT_FALSE(deal.isEmpty());
    player.TakeDrawings();
    player.Click("GetCards");
    const std::vector<int> dealt = Codes(deal.right(10));
    EXPECT_EQ(player.TakeDrawings(), HandRow(dealt));
    player.Mark(0);
    player.Mark(3);
    player.Click("DiscardCards");
    const QString redeal = kim.WaitForLine(QStringLiteral("^ESP from Dealer: REDEAL\\d{10}$"));
    ASSERT_FALSE(redeal.isEmpty());
    player.TakeDrawings();
    player.Click("GetNewCards");
    const std::vector<Drawing> drawn = player.TakeDrawings();
    ASSERT_GE(drawn.size(), 5u);
    const std::vector<int> redealt = Codes(redeal.right(10));
    EXPECT_EQ(std::vector<Drawing>(drawn.end() - 5, drawn.end()), HandRow(redealt));
    EXPECT_EQ(redealt[1], dealt[1]);
    EXPECT_EQ(redealt[2], dealt[2]);
    EXPECT_EQ(redealt[4], dealt[4]);
    const QString hands = kim.WaitForLine(QStringLiteral("^Dealer: HANDS \\d{60}$"), 60000);
    ASSERT_FALSE(hands.isEmpty());
    ASSERT_FALSE(
        kim.WaitForLine(QStringLiteral("^Dealer: Fair deck seeds: [0-9a-f]{32}$")).isEmpty());
    player.Click("FinalCards");
    const std::vector<int> all = Codes(hands.right(60));
    std::vector<Drawing> showdown = player.TakeDrawings();
    const int cards = 5 * players;
    ASSERT_GE(showdown.size(), static_cast<size_t>(cards));
    showdown.erase(showdown.begin(), showdown.end() - cards);  // the players' rows
    const int design = player.design();
    for (int i = 0; i < cards; ++i) {
        const int x = 16 * (i % 5) + 1;
        const int y = 44 * (i / 5) + 1;
        const int card = all[static_cast<size_t>(i)];
        EXPECT_EQ(showdown[static_cast<size_t>(i)],
                  card ? testing_support::Card(card, x, y) : testing_support::Back(design, x, y))
            << i;
    }
    // The companion dealer passes the honest-dealer check and the fair-deck check, and the game
    // is in the history.
    const auto& tableAids = player.window().aids();
    ASSERT_TRUE(tableAids.watch().showdown().has_value());
    EXPECT_EQ(tableAids.watch().showdown()->check.Summary(), QStringLiteral("checked"));
    // The strip names the winner's hand first; the checks are in it, or, where a long hand
    // leaves no room, in its tooltip.
    const QString stripAndTip =
        tableAids.StripText() + QLatin1Char('\n') + tableAids.strip()->toolTip();
    EXPECT_TRUE(tableAids.StripText().contains(tableAids.watch().showdown()->winningHand));
    EXPECT_TRUE(stripAndTip.contains(QStringLiteral("checked"))) << stripAndTip.toStdString();
    EXPECT_EQ(tableAids.watch().showdown()->fair.Summary(), QStringLiteral("Fair deck: verified"));
    EXPECT_TRUE(stripAndTip.contains(QStringLiteral("Fair deck: verified")) ||
                stripAndTip.contains(QStringLiteral("checked, fair deck")))
        << stripAndTip.toStdString();
    const aids::HistoryRead history = aids::ReadHistory(tableAids.watch().historyPath());
    ASSERT_EQ(history.games.size(), 1u) << tableAids.watch().historyError().toStdString();
    EXPECT_TRUE(tableAids.watch().historyPath().startsWith(dataDir));
    EXPECT_EQ(history.games[0].dealt, dealt);
    EXPECT_EQ(history.games[0].final, redealt);
    EXPECT_EQ(history.games[0].check, QStringLiteral("checked"));
    ASSERT_FALSE(kim.WaitForLine(QStringLiteral("^Dealer: .*(wins|split the pot)")).isEmpty());
    std::printf("[ game time ] %lld ms from the banner to the winner\n",
                static_cast<long long>(gameTime.elapsed()));
    EXPECT_TRUE(player.messages.isEmpty()) << player.messages.join('\n').toStdString();
}

}  // namespace e2e

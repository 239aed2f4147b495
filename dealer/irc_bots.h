// The dealer and robot players as IRC bots: one connection per avatar, each driving its engine
// through a BotDriver. Lines wait in the avatar's own Outbox while the connection is down or
// busy, so nothing the dealer says is lost to flood control. The connection is handed one line
// at a time, only when its paced queue is empty: a game line queued behind a burst of replies
// then waits for at most the one line already handed over, not for the burst. The bot hears of
// each line as it leaves (BotDriver::Sent), in the order the lines were handed over: a line when
// it is written to the server, but a line that announces a time (ChatAction::timed) only when the
// server has read it (IrcConnection::AskTaken: a PING after it, whose PONG says so). The dealer's
// announced times count from then, so a player's discard time starts when the server has the
// deal, however far behind the server reads.
//
// Each avatar logs its connection's life (dealer_log.h): connected, in the channel, lost and
// back, failed; the server's notices besides.
#pragma once

#include "chat/irc/irc_connection.h"
#include "common/dealercore/bot_driver.h"
#include "common/dealercore/outbox.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace dealer {

class IrcAvatar : public QObject, public dealercore::AvatarPort {
    Q_OBJECT
public:
    // The avatar starts its bot once it is in the channel for the first time.
    IrcAvatar(irc::IrcConnection::Settings settings, std::unique_ptr<dealercore::Bot> bot,
              QObject* parent = nullptr);

    void Start();
    void Stop();

    void Say(const QString& text) override;
    void Esp(const QString& to, const QString& text) override;
    void Reply(const QString& to, const QString& text) override;
    void Send(const dealercore::ChatAction& action) override;
    bool ReportsSent() const override { return true; }

    irc::IrcConnection& connection() { return *connection_; }
    // For a robot: the dealer it plays with. Coming into the channel after the dealer, the
    // robot asks for a seat at once (the banner may have gone by with registration still open).
    void SetDealer(const QString& nick) { dealer_ = nick; }
    int Backlog() const { return outbox_.Size(); }
    // Sees each of the bot's lines as it is handed to the connection, in that order.
    void SetLineObserver(std::function<void(const dealercore::ChatAction&)> observe) {
        observe_ = std::move(observe);
    }

private:
    void Queue(dealercore::ChatAction action);
    void Flush();
    // Tells the bot of the lines handed over that have left, in order.
    void Report();
    void LogState(irc::IrcConnection::State state);

    std::unique_ptr<irc::IrcConnection> connection_;
    QString name_;   // the wanted nick, as the log names the avatar
    QString where_;  // host:port
    irc::IrcConnection::State lastState_ = irc::IrcConnection::State::Idle;
    bool joinedBefore_ = false;
    std::function<void(const dealercore::ChatAction&)> observe_;
    int queueLimit_;
    std::unique_ptr<dealercore::BotDriver> driver_;
    dealercore::Outbox outbox_;
    QTimer flushTimer_;
    bool started_ = false;
    bool flushing_ = false;
    QString dealer_;
    struct Handed {
        quint64 lastLine;  // the connection's number for the line's last piece
        std::uint64_t serial;
        bool whenRead;  // reported once the server has read it, not once written
    };
    quint64 taken_ = 0;          // the lines the server is known to have read
    std::deque<Handed> handed_;  // lines of the bot's not yet known read, in order
};

}  // namespace dealer

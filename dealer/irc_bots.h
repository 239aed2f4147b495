// The dealer and robot players as IRC bots: one connection per avatar, each driving its engine
// through a BotDriver. Lines wait in the avatar's own Outbox while the connection is down or
// busy, so nothing the dealer says is lost to flood control. The connection is handed one line
// at a time, only when its paced queue is empty: a game line queued behind a burst of replies
// then waits for at most the one line already handed over, not for the burst. When the queue is
// empty again that line has left, and the bot hears so (BotDriver::Sent): the dealer's
// announced times count from then.
#pragma once

#include "chat/irc/irc_connection.h"
#include "dealer/bot_driver.h"
#include "dealer/outbox.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

namespace dealer {

class IrcAvatar : public QObject, public AvatarPort {
    Q_OBJECT
public:
    // The avatar starts its bot once it is in the channel for the first time.
    IrcAvatar(irc::IrcConnection::Settings settings, std::unique_ptr<Bot> bot,
              QObject* parent = nullptr);

    void Start();
    void Stop();

    void Say(const QString& text) override;
    void Esp(const QString& to, const QString& text) override;
    void Reply(const QString& to, const QString& text) override;
    void Send(const ChatAction& action) override;
    bool ReportsSent() const override { return true; }

    irc::IrcConnection& connection() { return *connection_; }
    int Backlog() const { return outbox_.Size(); }

private:
    void Queue(ChatAction action);
    void Flush();

    std::unique_ptr<irc::IrcConnection> connection_;
    int queueLimit_;
    std::unique_ptr<BotDriver> driver_;
    Outbox outbox_;
    QTimer flushTimer_;
    bool started_ = false;
    bool flushing_ = false;
    std::optional<std::uint64_t> handed_;  // the line in the connection's queue, not yet out
};

}  // namespace dealer

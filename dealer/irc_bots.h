// The dealer and robot players as IRC bots: one connection per avatar, each driving its engine
// through a BotDriver. Lines wait in the avatar's own backlog while the connection is down or
// its paced queue is full, so nothing the dealer says is lost to flood control.
#pragma once

#include "irc/irc_connection.h"
#include "dealer/bot_driver.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>

namespace dealer {

class IrcAvatar : public QObject, public AvatarPort {
    Q_OBJECT
public:
    // The avatar starts its bot once it is in the channel for the first time.
    IrcAvatar(velmora::IrcConnection::Settings settings, std::unique_ptr<Bot> bot,
              QObject* parent = nullptr);

    void Start();
    void Stop();

    void Say(const QString& text) override;
    void Esp(const QString& to, const QString& text) override;

    velmora::IrcConnection& connection() { return *connection_; }
    int Backlog() const { return static_cast<int>(backlog_.size()); }

    // Lines kept at most while they cannot go; the oldest are dropped beyond it.
    static constexpr int kBacklogLimit = 500;

private:
    void Flush();

    std::unique_ptr<velmora::IrcConnection> connection_;
    std::unique_ptr<BotDriver> driver_;
    std::deque<std::pair<QString, QString>> backlog_;  // target (empty: the channel), text
    QTimer flushTimer_;
    bool started_ = false;
};

}  // namespace dealer

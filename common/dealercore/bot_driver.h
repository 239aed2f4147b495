// Runs the dealer's engine or a robot player on a Qt event loop: reports what happens in the
// locale with the time of a monotonic clock, carries out the queued actions through the
// avatar's port, reports each line as it leaves, and keeps one timer armed for the next
// deadline.
#pragma once

#include "common/dealercore/chat_action.h"
#include "common/dealercore/dealer_engine.h"
#include "common/dealercore/robot_player.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

namespace dealercore {

// How an avatar speaks: to the whole locale, or privately to one avatar.
class AvatarPort {
public:
    virtual ~AvatarPort() = default;
    virtual void Say(const QString& text) = 0;
    virtual void Esp(const QString& to, const QString& text) = 0;
    // An ESP that answers the avatar's own message (see ChatAction::reply). A paced port sends
    // game lines first; others may treat it as any ESP.
    virtual void Reply(const QString& to, const QString& text) { Esp(to, text); }
    // The whole action, with its serial and game; by default as one of the calls above.
    virtual void Send(const ChatAction& action) {
        if (action.kind == ChatAction::Kind::kSay) {
            Say(action.text);
        } else if (action.reply) {
            Reply(action.target, action.text);
        } else {
            Esp(action.target, action.text);
        }
    }
    // True for a port that sends lines later than it is given them (a paced connection): it
    // calls BotDriver::Sent as each leaves. False: a line has left once it is given.
    virtual bool ReportsSent() const { return false; }
};

// The calls the driver makes, whether the avatar is the dealer or a robot.
class Bot {
public:
    virtual ~Bot() = default;
    virtual void Start(Millis) {}
    virtual void OnSpoken(const QString& from, const QString& text, Millis now) = 0;
    virtual void OnEsp(const QString& from, const QString& text, Millis now) = 0;
    virtual void OnArrived(const QString&, Millis) {}
    // The bot's avatar came into the channel where `dealer` already was (robots only).
    virtual void OnJoinedLate(const QString&, Millis) {}
    virtual void OnLeft(const QString&, Millis) {}
    virtual void Tick(Millis now) = 0;
    // One of the bot's lines (ChatAction::serial) left for the chat.
    virtual void OnLineSent(std::uint64_t, Millis) {}
    virtual std::vector<ChatAction> TakeActions() = 0;
    virtual std::optional<Millis> NextDeadline() const = 0;
};

std::unique_ptr<Bot> MakeDealerBot(DealerOptions options, RandomSource random);
std::unique_ptr<Bot> MakeRobotBot(const QString& name, RandomSource random,
                                  RobotOptions options = {});

class BotDriver : public QObject {
    Q_OBJECT
public:
    // `port` must outlive the driver.
    BotDriver(std::unique_ptr<Bot> bot, AvatarPort& port, QObject* parent = nullptr);

    void Start();
    void Spoken(const QString& from, const QString& text);
    void EspReceived(const QString& from, const QString& text);
    void Arrived(const QString& avatar);
    void JoinedLate(const QString& dealer);
    void Left(const QString& avatar);
    // A port that reports its lines (AvatarPort::ReportsSent): the line with this serial left.
    void Sent(std::uint64_t serial);

    Bot& bot() { return *bot_; }

private:
    Millis Now() const { return Millis(clock_.elapsed()); }
    void Carry();  // carries out the queued actions and re-arms the timer

    std::unique_ptr<Bot> bot_;
    AvatarPort& port_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool carrying_ = false;
    std::vector<std::uint64_t> sentLater_;  // reported while carrying
};

}  // namespace dealercore

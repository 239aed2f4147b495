/*
 * Connects one IRC connection to one bot through a BotDriver. Channel and private messages, joins
 * and leaves by others go to the driver; the driver's lines come back through Say, Esp, Reply and
 * Send into the Outbox. Flush hands them to the connection one at a time and records in handed_
 * the connection's line number each must reach. Report then tells the driver of each line, in
 * order, once that number is written or, for a timed line, read by the server.
 */
#include "dealer/irc_bots.h"

#include "dealer/dealer_log.h"

#include <algorithm>
#include <utility>

namespace dealer {

using dealercore::BotDriver;
using dealercore::ChatAction;

using irc::IrcConnection;

IrcAvatar::IrcAvatar(IrcConnection::Settings settings, std::unique_ptr<dealercore::Bot> bot, QObject* parent)
    : QObject(parent),
      name_(settings.nick),
      where_(QStringLiteral("%1:%2").arg(settings.host).arg(settings.port)),
      queueLimit_(settings.queueLimit) {
    // The driver gets this object as its AvatarPort, so every line it sends comes back through
    // Queue.
    connection_ = std::make_unique<IrcConnection>(std::move(settings));
    driver_ = std::make_unique<BotDriver>(std::move(bot), *this);
    flushTimer_.setSingleShot(true);
    connect(&flushTimer_, &QTimer::timeout, this, &IrcAvatar::Flush);

    IrcConnection* c = connection_.get();
    connect(c, &IrcConnection::channelMessage, this,
            [this](const QString& nick, const QString& text) { driver_->Spoken(nick, text); });
    connect(c, &IrcConnection::privateMessage, this,
            [this](const QString& nick, const QString& text) { driver_->EspReceived(nick, text); });
    connect(c, &IrcConnection::memberJoined, this, [this](const QString& nick) {
        // The avatar's own joins and leaves are not passed to the bot.
        if (!connection_->IsMe(nick)) {
            driver_->Arrived(nick);
        }
    });
    connect(c, &IrcConnection::memberLeft, this, [this](const QString& nick) {
        if (!connection_->IsMe(nick)) {
            driver_->Left(nick);
        }
    });
    connect(c, &IrcConnection::stateChanged, this, [this](IrcConnection::State state) {
        LogState(state);
        if (state == IrcConnection::State::InChannel) {
            // Only the first entry starts the bot; joining again after a lost connection resumes
            // the same bot.
            if (!started_) {
                started_ = true;
                driver_->Start();
            }
            // On every entry, with the dealer present, the robot asks for a seat at once.
            if (!dealer_.isEmpty() && connection_->IsMember(dealer_)) {
                driver_->JoinedLate(dealer_);
            }
            // Lines queued while the connection was down go out now.
            Flush();
        }
    });
    connect(c, &IrcConnection::linesWritten, this, &IrcAvatar::Report);
    connect(c, &IrcConnection::linesTaken, this, [this](quint64 lines) {
        // The count of lines the server has read never decreases here.
        taken_ = std::max(taken_, lines);
        Report();
        Flush();
    });
    connect(c, &IrcConnection::notice, this, [this](const QString& text) {
        switch (connection_->state()) {
            case IrcConnection::State::Failed:
                // The reason for a failure was said with it.
                if (text != connection_->FailureReason()) {
                    LogInfo(name_ + QStringLiteral(": ") + text);
                }
                break;
            case IrcConnection::State::WaitingRetry:
                // The connection was lost, or could not be made: why, and when it is tried again.
                LogWarning(name_ + QStringLiteral(": ") + text);
                break;
            default:
                LogInfo(name_ + QStringLiteral(": ") + text);
        }
    });
}

void IrcAvatar::LogState(IrcConnection::State state) {
    using State = IrcConnection::State;
    const State before = std::exchange(lastState_, state);
    switch (state) {
        case State::Registering:
            if (before == State::Connecting) {
                // Logged only on the step from Connecting, not on every Registering.
                LogInfo(QStringLiteral("%1: connected to %2").arg(name_, where_));
            }
            break;
        case State::InChannel:
            LogInfo((joinedBefore_ ? QStringLiteral("%1: joined %2 again as %3")
                                   : QStringLiteral("%1: joined %2 as %3"))
                        .arg(name_, connection_->Channel(), connection_->Nick()));
            joinedBefore_ = true;
            break;
        case State::Failed:
            LogWarning(
                QStringLiteral("%1 cannot take part: %2").arg(name_, connection_->FailureReason()));
            break;
        default:
            break;
    }
}

void IrcAvatar::Start() {
    connection_->Start();
}

void IrcAvatar::Stop() {
    // Stopping the timer keeps a pending Flush from running after the connection stops.
    flushTimer_.stop();
    connection_->Stop();
}

void IrcAvatar::Say(const QString& text) {
    Queue(ChatAction::Say(text));
}

void IrcAvatar::Esp(const QString& to, const QString& text) {
    Queue(ChatAction::Esp(to, text));
}

void IrcAvatar::Reply(const QString& to, const QString& text) {
    Queue(ChatAction::Reply(to, text));
}

void IrcAvatar::Send(const ChatAction& action) {
    Queue(action);
}

void IrcAvatar::Queue(ChatAction action) {
    outbox_.Push(std::move(action));
    Flush();
}

void IrcAvatar::Flush() {
    // Telling the bot that a line left may queue more lines: they join this loop.
    if (flushing_) {
        return;
    }
    flushing_ = true;
    // The connection's queue is first in, first out: it gets the next line only when empty, so
    // the order (game lines before replies) is decided here, up to the moment a line goes out.
    while (connection_->state() == IrcConnection::State::InChannel &&
           connection_->QueueRoom() >= queueLimit_ && !outbox_.IsEmpty()) {
        // Copied before PopFront, since Front points into the outbox.
        const ChatAction a = *outbox_.Front();
        outbox_.PopFront();
        const QString target = a.kind == ChatAction::Kind::kSay ? QString() : a.target;
        // A line that cannot be sent (an invalid target) is gone at once, yet reported in turn.
        const bool sendable = !connection_->Pieces(target, a.text).isEmpty();
        if (sendable) {
            connection_->SendMessage(target, a.text);
            if (observe_) {
                observe_(a);
            }
        }
        if (a.serial == 0) {
            continue;  // nobody waits to hear of it (a robot's line)
        }
        // An unsendable line is reported at once only if nothing earlier is still waiting;
        // otherwise it joins handed_ so reports keep their order.
        if (!sendable && handed_.empty()) {
            driver_->Sent(a.serial);
            continue;
        }
        // A timed line waits for the number AskTaken returns; any other waits for its last queued
        // piece. Report runs at once, as that number may already be reached.
        const quint64 last = a.timed ? connection_->AskTaken() : connection_->QueuedLines();
        handed_.push_back({last, a.serial, a.timed});
        Report();
    }
    flushing_ = false;
    // While the connection is down, joining the channel again flushes.
    if (!outbox_.IsEmpty() && connection_->state() == IrcConnection::State::InChannel) {
        // Room was short: try again in 50 ms instead of waiting for a signal.
        flushTimer_.start(50);
    }
}

void IrcAvatar::Report() {
    // Serials are gathered before any Sent call, since Sent may queue lines and change handed_
    // through Flush.
    std::vector<std::uint64_t> left;
    const quint64 written = connection_->WrittenLines();
    while (!handed_.empty() &&
           handed_.front().lastLine <= (handed_.front().whenRead ? taken_ : written)) {
        left.push_back(handed_.front().serial);
        handed_.pop_front();
    }
    for (const std::uint64_t serial : left) {
        driver_->Sent(serial);
    }
}

}  // namespace dealer

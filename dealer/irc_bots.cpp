#include "dealer/irc_bots.h"

#include <QDebug>

namespace dealer {

using velmora::IrcConnection;

IrcAvatar::IrcAvatar(IrcConnection::Settings settings, std::unique_ptr<Bot> bot, QObject* parent)
    : QObject(parent), connection_(std::make_unique<IrcConnection>(std::move(settings))) {
    driver_ = std::make_unique<BotDriver>(std::move(bot), *this);
    flushTimer_.setSingleShot(true);
    connect(&flushTimer_, &QTimer::timeout, this, &IrcAvatar::Flush);

    IrcConnection* c = connection_.get();
    connect(c, &IrcConnection::channelMessage, this,
            [this](const QString& nick, const QString& text) { driver_->Spoken(nick, text); });
    connect(c, &IrcConnection::privateMessage, this,
            [this](const QString& nick, const QString& text) { driver_->EspReceived(nick, text); });
    connect(c, &IrcConnection::memberJoined, this, [this](const QString& nick) {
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
        if (state == IrcConnection::State::InChannel) {
            if (!started_) {
                started_ = true;
                driver_->Start();
            }
            Flush();
        } else if (state == IrcConnection::State::Failed) {
            qWarning().noquote() << connection_->Nick()
                                 << "cannot take part:" << connection_->FailureReason();
        }
    });
    connect(c, &IrcConnection::notice, this,
            [this](const QString& text) { qInfo().noquote() << connection_->Nick() << text; });
}

void IrcAvatar::Start() {
    connection_->Start();
}

void IrcAvatar::Stop() {
    flushTimer_.stop();
    connection_->Stop();
}

void IrcAvatar::Say(const QString& text) {
    backlog_.emplace_back(QString(), text);
    Flush();
}

void IrcAvatar::Esp(const QString& to, const QString& text) {
    backlog_.emplace_back(to, text);
    Flush();
}

void IrcAvatar::Flush() {
    while (static_cast<int>(backlog_.size()) > kBacklogLimit) {
        backlog_.pop_front();
    }
    while (!backlog_.empty() && connection_->state() == IrcConnection::State::InChannel) {
        const auto& [target, text] = backlog_.front();
        const int pieces = static_cast<int>(connection_->Pieces(target, text).size());
        if (pieces == 0) {
            backlog_.pop_front();  // nothing that can be sent (an invalid target)
            continue;
        }
        if (connection_->QueueRoom() < pieces) {
            break;
        }
        connection_->SendMessage(target, text);
        backlog_.pop_front();
    }
    if (!backlog_.empty()) {
        flushTimer_.start(200);
    }
}

}  // namespace dealer

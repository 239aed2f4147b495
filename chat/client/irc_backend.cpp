#include "chat/client/irc_backend.h"

#include "chat/irc/irc_text.h"
#include "common/linkproto/link_status.h"

namespace client {

IrcBackend::IrcBackend(irc::IrcConnection::Settings settings, QObject* parent)
    : LocaleBackend(parent) {
    // A busy channel's lines reach the transcript many at a time.
    settings.talkInBatches = true;
    connection_ = std::make_unique<irc::IrcConnection>(std::move(settings));
    irc::IrcConnection* c = connection_.get();
    connect(c, &irc::IrcConnection::channelTalk, this, &LocaleBackend::spokenLines);
    connect(c, &irc::IrcConnection::privateMessage, this, &LocaleBackend::espReceived);
    connect(c, &irc::IrcConnection::memberJoined, this, &LocaleBackend::arrived);
    connect(c, &irc::IrcConnection::memberLeft, this, &LocaleBackend::left);
    connect(c, &irc::IrcConnection::memberAdded, this, &LocaleBackend::memberAdded);
    connect(c, &irc::IrcConnection::memberRemoved, this, &LocaleBackend::memberRemoved);
    connect(c, &irc::IrcConnection::memberRenamed, this, &LocaleBackend::memberRenamed);
    connect(c, &irc::IrcConnection::memberModesChanged, this, &LocaleBackend::memberModesChanged);
    connect(c, &irc::IrcConnection::membersChanged, this, &LocaleBackend::membersChanged);
    connect(c, &irc::IrcConnection::notice, this, &LocaleBackend::notice);
    connect(c, &irc::IrcConnection::stateChanged, this, &LocaleBackend::stateChanged);
    connect(c, &irc::IrcConnection::ownNickChanged, this, &LocaleBackend::stateChanged);
}

IrcBackend::~IrcBackend() = default;

void IrcBackend::Start() {
    connection_->Start();
}

void IrcBackend::Stop() {
    connection_->Stop(QStringLiteral("Leaving"));
}

QString IrcBackend::OwnName() const {
    return connection_->Nick();
}

QStringList IrcBackend::Members() const {
    return connection_->Members();
}

QList<Member> IrcBackend::Listing() const {
    std::vector<irc::ChannelMember> members = connection_->Listing();
    QList<Member> list;
    list.reserve(qsizetype(members.size()));
    for (irc::ChannelMember& m : members) {
        list.append({std::move(m.nick), std::move(m.marks)});
    }
    return list;
}

QString IrcBackend::MarkOrder() const {
    return connection_->PrefixMarks();
}

QString IrcBackend::StateText() const {
    const QString where = connection_->Channel();
    switch (connection_->state()) {
        case irc::IrcConnection::State::Idle:
            return QStringLiteral("Not connected");
        case irc::IrcConnection::State::Connecting:
            return QStringLiteral("Connecting to the server…");
        case irc::IrcConnection::State::Registering:
            return QStringLiteral("Joining %1…").arg(where);
        case irc::IrcConnection::State::InChannel:
            return QStringLiteral("In %1 as %2").arg(where, connection_->Nick());
        case irc::IrcConnection::State::WaitingRetry:
            return QStringLiteral("Connection lost; reconnecting…");
        case irc::IrcConnection::State::Failed:
            return QStringLiteral("Cannot connect: %1").arg(connection_->FailureReason());
        case irc::IrcConnection::State::Stopped:
            return QStringLiteral("Disconnected");
    }
    return {};
}

SendResult IrcBackend::Say(const QString& text) {
    return Send(QString(), text);
}

SendResult IrcBackend::Esp(const QString& to, const QString& text) {
    const QString target = to.trimmed();
    if (!irc::IsValidNick(target)) {
        return {linkproto::kLinkNoSuchAvatar,
                QStringLiteral("no such avatar: \"%1\" is not an avatar's name").arg(to)};
    }
    return Send(target, text);
}

SendResult IrcBackend::Send(const QString& target, const QString& text) {
    switch (connection_->state()) {
        case irc::IrcConnection::State::InChannel:
            break;
        case irc::IrcConnection::State::Connecting:
        case irc::IrcConnection::State::Registering:
            return {linkproto::kLinkBusy, QStringLiteral("busy: still connecting to the server")};
        case irc::IrcConnection::State::WaitingRetry:
            return {linkproto::kLinkBusy,
                    QStringLiteral("busy: reconnecting to the server after it went away")};
        case irc::IrcConnection::State::Idle:
        case irc::IrcConnection::State::Failed:
        case irc::IrcConnection::State::Stopped:
            return {linkproto::kLinkOffline,
                    QStringLiteral("offline: the chat client is not connected to the server")};
    }
    const auto pieces = connection_->Pieces(target, text);
    if (pieces.isEmpty()) {
        return {linkproto::kLinkNoSuchAvatar,
                QStringLiteral("no such avatar: \"%1\" is not an avatar's name").arg(target)};
    }
    if (connection_->QueueRoom() < pieces.size()) {
        return {linkproto::kLinkBusy, QStringLiteral("busy: the outgoing queue is full")};
    }
    if (!connection_->SendMessage(target, text)) {
        return {linkproto::kLinkBusy, QStringLiteral("busy: the message could not be queued")};
    }
    return {linkproto::kLinkSent, QStringLiteral("sent")};
}

}  // namespace client

/*
 * Presents the locale as an IRC channel by owning one IrcConnection. The constructor forwards the
 * connection's signals straight on as the LocaleBackend's own, so listeners of the backend hear
 * channel talk, private messages, arrivals, departures, member lists, notices and state changes.
 * Start, Stop, OwnName, Members and StateText pass through to the connection or read its current
 * state. Say and Esp share Send, which answers with a chatlink status. Send refuses unless the
 * connection is in the channel, then checks that the text splits into pieces and that the outgoing
 * queue has room for all of them before queuing.
 */
#include "client/irc_backend.h"

#include "irc/irc_text.h"
#include "linkproto/link_status.h"

namespace velmora {

IrcBackend::IrcBackend(IrcConnection::Settings settings, QObject* parent) : LocaleBackend(parent) {
    // A busy channel's lines reach the transcript many at a time.
    settings.talkInBatches = true;
    connection_ = std::make_unique<IrcConnection>(std::move(settings));
    IrcConnection* c = connection_.get();
    connect(c, &IrcConnection::channelTalk, this, &LocaleBackend::spokenLines);
    connect(c, &IrcConnection::privateMessage, this, &LocaleBackend::espReceived);
    connect(c, &IrcConnection::memberJoined, this, &LocaleBackend::arrived);
    connect(c, &IrcConnection::memberLeft, this, &LocaleBackend::left);
    connect(c, &IrcConnection::membersChanged, this, &LocaleBackend::membersChanged);
    connect(c, &IrcConnection::notice, this, &LocaleBackend::notice);
    connect(c, &IrcConnection::stateChanged, this, &LocaleBackend::stateChanged);
    // A nick change also counts as a state change because StateText shows the nick while in the
    // channel, so listeners redraw it.
    connect(c, &IrcConnection::ownNickChanged, this, &LocaleBackend::stateChanged);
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

QString IrcBackend::StateText() const {
    const QString where = connection_->Channel();
    switch (connection_->state()) {
        case IrcConnection::State::Idle:
            return QStringLiteral("Not connected");
        case IrcConnection::State::Connecting:
            return QStringLiteral("Connecting to the server…");
        case IrcConnection::State::Registering:
            return QStringLiteral("Joining %1…").arg(where);
        case IrcConnection::State::InChannel:
            return QStringLiteral("In %1 as %2").arg(where, connection_->Nick());
        case IrcConnection::State::WaitingRetry:
            return QStringLiteral("Connection lost; reconnecting…");
        case IrcConnection::State::Failed:
            return QStringLiteral("Cannot connect: %1").arg(connection_->FailureReason());
        case IrcConnection::State::Stopped:
            return QStringLiteral("Disconnected");
    }
    // Reached only if state() returns a value that none of the cases names; the text is then
    // empty.
    return {};
}

SendResult IrcBackend::Say(const QString& text) {
    // Say is Send with an empty target; that empty target is what sets a channel line apart from
    // an ESP here.
    return Send(QString(), text);
}

SendResult IrcBackend::Esp(const QString& to, const QString& text) {
    // Blanks around the name are dropped before the check, so " Bob " is sent to "Bob", but the
    // refusal quotes the name as given.
    const QString target = to.trimmed();
    if (!IsValidNick(target)) {
        return {chatlink::kLinkNoSuchAvatar,
                QStringLiteral("no such avatar: \"%1\" is not an avatar's name").arg(to)};
    }
    return Send(target, text);
}

SendResult IrcBackend::Send(const QString& target, const QString& text) {
    switch (connection_->state()) {
        case IrcConnection::State::InChannel:
            break;
        case IrcConnection::State::Connecting:
        case IrcConnection::State::Registering:
            return {chatlink::kLinkBusy, QStringLiteral("busy: still connecting to the server")};
        case IrcConnection::State::WaitingRetry:
            return {chatlink::kLinkBusy,
                    QStringLiteral("busy: reconnecting to the server after it went away")};
        case IrcConnection::State::Idle:
        case IrcConnection::State::Failed:
        case IrcConnection::State::Stopped:
            return {chatlink::kLinkOffline,
                    QStringLiteral("offline: the chat client is not connected to the server")};
    }
    const auto pieces = connection_->Pieces(target, text);
    // No pieces for a target is answered as an unknown avatar.
    if (pieces.isEmpty()) {
        return {chatlink::kLinkNoSuchAvatar,
                QStringLiteral("no such avatar: \"%1\" is not an avatar's name").arg(target)};
    }
    // Room for every piece is checked before anything is queued. For example, a text in 3 pieces
    // with room for 2 is refused as busy, and none of it goes out.
    if (connection_->QueueRoom() < pieces.size()) {
        return {chatlink::kLinkBusy, QStringLiteral("busy: the outgoing queue is full")};
    }
    // The connection can still refuse after the checks above; that is reported as busy too.
    if (!connection_->SendMessage(target, text)) {
        return {chatlink::kLinkBusy, QStringLiteral("busy: the message could not be queued")};
    }
    return {chatlink::kLinkSent, QStringLiteral("sent")};
}

}  // namespace velmora

/*
 * Presents one IRC channel as a LocaleBackend. The constructor forwards the connection's signals
 * onto the backend's own, and each query reads straight from the owned IrcConnection. Every
 * outgoing request first passes Ready, which maps the connection state to a SendResult whose
 * status is kLinkSent only in InChannel. Say, Esp and Act then go through Send, which checks that
 * all pieces of the text fit the outgoing queue before handing it over. Rename, SetTopic and Whois
 * turn the connection's queued-or-not answer into a result through Asked. Quit stops the
 * connection, and when no QUIT exchange is under way it raises quitDone itself on a later
 * event-loop pass.
 */
#include "chat/client/irc_backend.h"

#include "chat/irc/irc_text.h"
#include "common/linkproto/link_status.h"

namespace client {

IrcBackend::IrcBackend(irc::IrcConnection::Settings settings, QObject* parent)
    : LocaleBackend(parent) {
    // A busy channel's lines reach the transcript many at a time.
    settings.talkInBatches = true;
    // The settings are changed before being moved in, so the connection is built with batching
    // already on.
    connection_ = std::make_unique<irc::IrcConnection>(std::move(settings));
    irc::IrcConnection* c = connection_.get();
    // Signal-to-signal: channel lines reach listeners of spokenLines unchanged.
    connect(c, &irc::IrcConnection::channelTalk, this, &LocaleBackend::spokenLines);
    connect(c, &irc::IrcConnection::privateMessage, this,
            [this](const QString& from, const QString& text) {
                // Private messages enter the transcript as EspFrom entries; the boolean is false
                // here and true for privateAction below.
                emit heard({linkproto::TranscriptKind::EspFrom, false, from, text});
            });
    connect(c, &irc::IrcConnection::privateAction, this,
            [this](const QString& from, const QString& text) {
                emit heard({linkproto::TranscriptKind::EspFrom, true, from, text});
            });
    connect(c, &irc::IrcConnection::memberJoined, this, &LocaleBackend::arrived);
    connect(c, &irc::IrcConnection::memberLeft, this, &LocaleBackend::left);
    connect(c, &irc::IrcConnection::memberAdded, this, &LocaleBackend::memberAdded);
    connect(c, &irc::IrcConnection::memberRemoved, this, &LocaleBackend::memberRemoved);
    connect(c, &irc::IrcConnection::memberRenamed, this, &LocaleBackend::memberRenamed);
    connect(c, &irc::IrcConnection::memberModesChanged, this, &LocaleBackend::memberModesChanged);
    connect(c, &irc::IrcConnection::membersChanged, this, &LocaleBackend::membersChanged);
    connect(c, &irc::IrcConnection::notice, this, &LocaleBackend::notice);
    connect(c, &irc::IrcConnection::stateChanged, this, &LocaleBackend::stateChanged);
    // A nick change has its own slot-less path to stateChanged because StateText shows the nick
    // while InChannel.
    connect(c, &irc::IrcConnection::ownNickChanged, this, &LocaleBackend::stateChanged);
    connect(c, &irc::IrcConnection::topicChanged, this, &LocaleBackend::topicChanged);
    connect(c, &irc::IrcConnection::quitDone, this, &LocaleBackend::quitDone);
}

IrcBackend::~IrcBackend() = default;

void IrcBackend::Start() {
    connection_->Start();
}

void IrcBackend::Stop() {
    // Stop uses the same fixed reason that Quit falls back to for a blank reason.
    connection_->Stop(QStringLiteral("Leaving"));
}

QString IrcBackend::OwnName() const {
    return connection_->Nick();
}

QStringList IrcBackend::Members() const {
    return connection_->Members();
}

QList<Member> IrcBackend::Listing() const {
    // Listing returns a vector by value, so its nick and marks strings can be moved out instead of
    // copied.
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
    // The channel is read once; only the Registering and InChannel texts embed it.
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
    // Reached only for a state value outside the listed enumerators.
    return {};
}

SendResult IrcBackend::Say(const QString& text) {
    // Say and Act pass an empty target; Esp is the only caller that names one.
    return Send(QString(), text);
}

SendResult IrcBackend::Esp(const QString& to, const QString& text) {
    const QString target = to.trimmed();
    // The nick is checked before Ready, so an invalid name reports no-such-avatar even while
    // offline; the message quotes the untrimmed input.
    if (!irc::IsValidNick(target)) {
        return {linkproto::kLinkNoSuchAvatar,
                QStringLiteral("no such avatar: \"%1\" is not an avatar's name").arg(to)};
    }
    return Send(target, text);
}

SendResult IrcBackend::Act(const QString& text) {
    return Send(QString(), text, /*action=*/true);
}

SendResult IrcBackend::Rename(const QString& name) {
    const SendResult ready = Ready();
    if (ready.status != linkproto::kLinkSent) {
        return ready;
    }
    // Unlike Esp, the name is not trimmed, and the rejection blanks control characters before
    // quoting it.
    if (!irc::IsValidNick(name)) {
        return {
            linkproto::kLinkBadRequest,
            QStringLiteral("bad request: \"%1\" cannot be a nick").arg(irc::BlankControls(name))};
    }
    return Asked(connection_->ChangeNick(name));
}

QString IrcBackend::LocaleName() const {
    return connection_->Channel();
}

QString IrcBackend::Topic() const {
    return connection_->Topic();
}

SendResult IrcBackend::SetTopic(const QString& text) {
    const SendResult ready = Ready();
    // The topic text is handed over unchecked once the connection is in the channel.
    return ready.status != linkproto::kLinkSent ? ready : Asked(connection_->SetTopic(text));
}

SendResult IrcBackend::Whois(const QString& name) {
    const SendResult ready = Ready();
    if (ready.status != linkproto::kLinkSent) {
        return ready;
    }
    if (!irc::IsValidNick(name)) {
        return {linkproto::kLinkNoSuchAvatar,
                QStringLiteral("no such avatar: \"%1\" is not an avatar's name")
                    .arg(irc::BlankControls(name))};
    }
    return Asked(connection_->Whois(name));
}

void IrcBackend::Quit(const QString& reason) {
    // The state is sampled before Stop, which may change it; only Registering and InChannel have a
    // server that answers QUIT, and then quitDone comes through the connection's forwarded signal.
    const auto state = connection_->state();
    const bool connected = state == irc::IrcConnection::State::Registering ||
                           state == irc::IrcConnection::State::InChannel;
    // A blank or whitespace-only reason becomes "Leaving"; any other reason is sent untrimmed.
    connection_->Stop(reason.trimmed().isEmpty() ? QStringLiteral("Leaving") : reason);
    // Queued, so quitDone fires after Quit returns and a caller that connects right after calling
    // Quit still receives it.
    if (!connected) {
        // No QUIT to wait for: the connection says nothing more.
        QMetaObject::invokeMethod(this, &LocaleBackend::quitDone, Qt::QueuedConnection);
    }
}

// Maps the connection's boolean answer for single commands: true is sent, false means its queue
// had no room.
SendResult IrcBackend::Asked(bool queued) {
    return queued ? SendResult{linkproto::kLinkSent, QStringLiteral("sent")}
                  : SendResult{linkproto::kLinkBusy,
                               QStringLiteral("busy: the outgoing queue is full")};
}

SendResult IrcBackend::Ready() const {
    // Example: Connecting or Registering give busy, Failed gives offline; a caller gets kLinkSent
    // only in InChannel.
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
    // The detail is left empty because callers that pass this check return their own result.
    return {linkproto::kLinkSent, QString()};
}

SendResult IrcBackend::Send(const QString& target, const QString& text, bool action) {
    // The checks run in order: connection state, splitting, queue room, then the send itself, each
    // returning on its first failure.
    const SendResult ready = Ready();
    if (ready.status != linkproto::kLinkSent) {
        return ready;
    }
    const auto pieces =
        action ? connection_->ActionPieces(target, text) : connection_->Pieces(target, text);
    // For an action, no pieces means there was nothing to act.
    if (action && pieces.isEmpty()) {
        return {linkproto::kLinkBadRequest, QStringLiteral("bad request: the action is empty")};
    }
    // For a plain message, no pieces is reported as a bad target name.
    if (pieces.isEmpty()) {
        return {linkproto::kLinkNoSuchAvatar,
                QStringLiteral("no such avatar: \"%1\" is not an avatar's name").arg(target)};
    }
    // Room for every piece is checked first so a message is never partly queued; e.g. three pieces
    // with room for two returns busy and sends none.
    if (connection_->QueueRoom() < pieces.size()) {
        return {linkproto::kLinkBusy, QStringLiteral("busy: the outgoing queue is full")};
    }
    // The send call can still refuse after the room check, which is reported as busy too.
    if (!(action ? connection_->SendAction(target, text)
                 : connection_->SendMessage(target, text))) {
        return {linkproto::kLinkBusy, QStringLiteral("busy: the message could not be queued")};
    }
    return {linkproto::kLinkSent, QStringLiteral("sent")};
}

}  // namespace client

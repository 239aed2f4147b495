// What the lines from the server do: the protocol side of the connection. Replies act by their
// named numerics; the member list is the roster's, and its events become signals here.
#include "chat/irc/irc_connection_impl.h"
#include "chat/irc/irc_text.h"
#include "chat/irc/whois_reply.h"

#include <QDateTime>

namespace irc {

namespace {

using std::chrono::milliseconds;

constexpr qint64 kCtcpReplyGapMs = 2000;
// Channel talk is handed over before its text grows past this, so that a batch stays in the
// processor's cache while it is taken in.
constexpr qsizetype kTalkBatchBytes = 256 * 1024;

}  // namespace

void IrcConnection::Impl::HandleLine(QByteArrayView line) {
    IrcLineView view;
    if (!ParseIrcLine(line, &view)) {
        return;
    }
    const bool privmsg = view.command == "PRIVMSG";
    const bool isNotice = !privmsg && view.command == "NOTICE";
    const bool talk = (!login_ || login_->Done()) && (privmsg || isNotice);
    const bool toChannel = talk && roster_.IsOurChannel(view.Param(0));
    if (!talk_.isEmpty() && !(toChannel && privmsg && !view.SourceNick().isEmpty())) {
        // Whatever this line makes happen comes after the channel talk before it. Whoever takes
        // the talk may end the connection and free the bytes received, so the line is copied.
        const QByteArray kept = line.toByteArray();
        if (DeliverTalk()) {
            HandleLine(kept);
        }
        return;
    }
    // Talk, by far the commonest line, is read from the line's own bytes: neither the login,
    // the member list nor the watch for the wanted nick acts on it.
    if (talk) {
        OnText(isNotice, toChannel, view);
        return;
    }
    // The rest is copied before anything it makes happen can touch the bytes received.
    const IrcMessage m = view.ToMessage();
    if (login_ && !login_->Done() && !ApplyLogin(login_->Take(m))) {
        return;
    }
    for (const RosterEvent& event : roster_.Take(m)) {
        OnRosterEvent(event);
    }
    if (registered_ && reclaimable_ && !roster_.IsMe(wantedNick_)) {
        WatchWantedNick(m);
    }
    const QByteArray& cmd = m.command;
    if (cmd == "PING") {
        WriteNow(PongLine(m.Param(0)));
    } else if (cmd == "ERROR") {
        const QString text = CleanIncomingText(DecodeIrcBytes(m.Param(0)));
        if (!registered_) {
            if (const std::optional<PassingRefusal> passing = PassingRefusalOf(text)) {
                Lost(QStringLiteral("the server refused it for now: \"%1\"; %2")
                         .arg(text, passing->advice),
                     settings_.throttlePause);
            } else {
                Fail(QStringLiteral("The server refused the connection: %1").arg(text));
            }
        } else {
            lastError_ = text;
        }
    } else if (cmd == "PONG") {
        if (const std::optional<std::uint64_t> taken = out_.OnPong(m.Param(m.params.size() - 1))) {
            emit q_->linesTaken(*taken);
            if (!socket_) {
                return;
            }
            Pump();
        }
    } else if (cmd == "TOPIC") {
        OnTopicSet(m);
    } else if (cmd == "PRIVMSG" || cmd == "NOTICE") {
        const IrcLineView view = IrcLineView::Of(m);
        OnText(cmd == "NOTICE", roster_.IsOurChannel(view.Param(0)), view);
    } else if (const std::optional<Reply> reply = NumericReply(cmd)) {
        OnReply(*reply, m);
    }
    // PONG and the rest: any line resets the watchdog.
}

void IrcConnection::Impl::OnReply(Reply reply, const IrcMessage& m) {
    switch (reply) {
        case Reply::Welcome:
            OnWelcome(m);
            return;
        case Reply::ErroneousNickname:
        case Reply::NicknameInUse:
        case Reply::NickCollision:
        case Reply::UnavailableResource:
            OnNickRefused(reply == Reply::ErroneousNickname, m);
            return;
        case Reply::PasswordMismatch:
            Fail(QStringLiteral("The server refused the password."));
            return;
        case Reply::YoureBannedCreep:
            Fail(QStringLiteral("The server refused the connection: %1")
                     .arg(CleanIncomingText(DecodeIrcBytes(m.params.value(m.params.size() - 1)))));
            return;
        case Reply::NoSuchChannel:
        case Reply::TooManyChannels:
        case Reply::ChannelIsFull:
        case Reply::InviteOnlyChannel:
        case Reply::BannedFromChannel:
        case Reply::BadChannelKey:
        case Reply::BadChannelMask:
        case Reply::NeedRegisteredNick:
            OnJoinRefused(m);
            return;
        case Reply::ISupport:
            OnISupport(m);
            return;
        case Reply::NamesReply:
        case Reply::EndOfNames:
            return;  // the roster's
        case Reply::Topic:
        case Reply::NoTopic:
            if (roster_.IsOurChannel(m.Param(1))) {
                OnTopic(reply == Reply::Topic ? CleanIncomingText(DecodeIrcBytes(m.Param(2)))
                                              : QString());
            }
            return;
        case Reply::WhoisUser:
        case Reply::WhoisServer:
        case Reply::WhoisOperator:
        case Reply::WhoisIdle:
        case Reply::EndOfWhois:
        case Reply::WhoisChannels:
        case Reply::WhoisAccount:
        case Reply::WhoisSecure:
            if (registered_) {
                if (const std::optional<QString> text = WhoisReplyText(reply, m)) {
                    emit q_->notice(*text);
                }
            }
            return;
        case Reply::IsOn:
        case Reply::UnknownCommand:
        case Reply::LoggedIn:
        case Reply::LoggedOut:
        case Reply::NickLocked:
        case Reply::SaslSuccess:
        case Reply::SaslFail:
        case Reply::SaslTooLong:
        case Reply::SaslAborted:
        case Reply::SaslAlready:
        case Reply::SaslMechanisms:
            if (!registered_) {
                return;  // the login's (an unknown CAP is answered 421 by old servers)
            }
            break;
    }
    if (IsErrorReply(reply) && registered_) {
        // Other error replies (no such nick, cannot send to channel, ...): tell the user.
        emit q_->notice(ReplyText(m));
    }
}

QString IrcConnection::Impl::ReplyText(const IrcMessage& m) {
    QStringList parts;
    for (qsizetype i = 1; i < m.params.size(); ++i) {
        parts.append(CleanIncomingText(DecodeIrcBytes(m.params.at(i))));
    }
    return parts.join(QStringLiteral(": "));
}

void IrcConnection::Impl::OnISupport(const IrcMessage& m) {
    // "005 me CASEMAPPING=ascii CHANTYPES=# ... :are supported by this server"
    for (qsizetype i = 1; i + 1 < m.params.size(); ++i) {
        const QByteArray& token = m.params.at(i);
        if (token.startsWith("CASEMAPPING=")) {
            // An unknown mapping (rfc7613, say) is compared by the RFC 1459 rules.
            roster_.SetCaseMapping(CaseMappingNamed(token.mid(12)).value_or(CaseMapping::Rfc1459));
        } else if (token.startsWith("PREFIX=")) {
            roster_.SetPrefixes(QByteArrayView(token).sliced(7));
        } else if (token.startsWith("CHANMODES=")) {
            roster_.SetChannelModes(QByteArrayView(token).sliced(10));
        }
    }
}

bool IrcConnection::Impl::ApplyLogin(const SaslLogin::Step& step) {
    if (step.outcome == SaslLogin::Outcome::Refused) {
        Fail(step.notice);
        return false;
    }
    if (step.outcome != SaslLogin::Outcome::Pending) {
        loginTimer_.stop();
    }
    for (const QByteArray& line : step.send) {
        out_.Push(line);
    }
    Pump();
    if (!step.notice.isEmpty()) {
        emit q_->notice(step.notice);
    }
    return true;
}

void IrcConnection::Impl::WatchWantedNick(const IrcMessage& m) {
    const QString from = DecodeIrcBytes(m.SourceNick());
    if (m.command == "QUIT" || m.command == "NICK") {
        if (roster_.SameNick(from, wantedNick_) &&
            !roster_.SameNick(DecodeIrcBytes(m.Param(0)), wantedNick_)) {
            ReclaimNick();
        }
    } else if (NumericReply(m.command) == Reply::IsOn) {
        for (const QByteArray& nick : m.Param(1).split(' ')) {
            if (roster_.SameNick(DecodeIrcBytes(nick), wantedNick_)) {
                return;  // still taken
            }
        }
        ReclaimNick();
    }
}

void IrcConnection::Impl::ReclaimNick() {
    Enqueue("NICK " + wantedNick_.toUtf8());
}

void IrcConnection::Impl::OnWelcome(const IrcMessage& m) {
    registered_ = true;
    out_.AllowPing();
    watchdog_.start(settings_.idlePing);
    reclaimTimer_.start(settings_.reclaimInterval);
    const QString confirmed = DecodeIrcBytes(m.Param(0));
    if (!confirmed.isEmpty()) {
        SetNick(confirmed);
    }
    Enqueue("JOIN " + channel_.toUtf8());
}

void IrcConnection::Impl::OnNickRefused(bool refused, const IrcMessage& m) {
    if (registered_) {
        // After registration only the user changes our nick: their refusals are told; those of
        // asking for the wanted nick back pass in silence, as it is asked again later.
        if (!askedNick_.isEmpty() && roster_.SameNick(DecodeNick(m.Param(1)), askedNick_)) {
            emit q_->notice(QStringLiteral("Cannot change the nick to %1: %2")
                                .arg(askedNick_, CleanIncomingText(DecodeIrcBytes(
                                                     m.params.value(m.params.size() - 1)))));
            askedNick_.clear();
        }
        return;
    }
    if (refused) {
        reclaimable_ = false;  // the wanted nick is not allowed here: asking again is useless
    }
    if (++nickAttempts_ > kMaxNickAttempts) {
        Fail(QStringLiteral("The server took none of the nicks tried (the last: %1).").arg(nick_));
        return;
    }
    const QString tried = nick_;
    const QString next = NextNick(wantedNick_, tried, nickAttempts_, refused, &maxNickLength_);
    SetNick(next);
    Enqueue("NICK " + next.toUtf8());
    emit q_->notice(
        refused ? QStringLiteral("The nick %1 is not allowed; now using %2.").arg(tried, next)
                : QStringLiteral("The nick %1 is in use; now using %2.").arg(tried, next));
}

void IrcConnection::Impl::OnRosterEvent(const RosterEvent& event) {
    switch (event.kind) {
        case RosterEvent::Kind::Arrived:
            emit q_->memberAdded(event.nick, event.marks);
            emit q_->memberJoined(event.nick);
            break;
        case RosterEvent::Kind::Left:
            emit q_->memberRemoved(event.nick);
            emit q_->memberLeft(event.nick);
            break;
        case RosterEvent::Kind::Renamed:
            emit q_->memberRenamed(event.old, event.nick);
            if (!roster_.IsMe(event.nick)) {
                emit q_->memberLeft(event.old);
                emit q_->memberJoined(event.nick);
            }
            break;
        case RosterEvent::Kind::ModesChanged:
            emit q_->memberModesChanged(event.nick, event.marks);
            break;
        case RosterEvent::Kind::ListChanged:
            emit q_->membersChanged();
            break;
        case RosterEvent::Kind::Entered:
            pause_ = settings_.firstReconnectPause;
            SetState(State::InChannel);
            emit q_->membersChanged();
            SendCarried();
            break;
        case RosterEvent::Kind::Removed:
            OnRemoved(event.by, event.reason);
            break;
        case RosterEvent::Kind::OwnNick:
            SetNick(event.nick);
            if (registered_ && event.nick == nick_ && roster_.IsMe(wantedNick_) &&
                nickAttempts_ > 0) {
                nickAttempts_ = 0;
                emit q_->notice(
                    QStringLiteral("The nick %1 is free again; now using it.").arg(event.nick));
            } else if (!askedNick_.isEmpty() && roster_.SameNick(event.nick, askedNick_)) {
                // The user's choice: kept over reconnects, and never swapped back.
                askedNick_.clear();
                wantedNick_ = event.nick;
                nickAttempts_ = 0;
                reclaimable_ = true;
                emit q_->notice(QStringLiteral("You are now known as %1.").arg(event.nick));
            }
            break;
    }
}

void IrcConnection::Impl::SendCarried() {
    const int stale = out_.Restore(clock_.elapsed());
    if (stale > 0) {
        emit q_->notice(QStringLiteral("%1 line(s) that waited for the connection longer "
                                       "than %2 s were dropped.")
                            .arg(stale)
                            .arg(OutgoingQueue::kCarryMs / 1000));
    }
    Pump();
}

void IrcConnection::Impl::OnJoinRefused(const IrcMessage& m) {
    if (state_ == State::InChannel) {
        emit q_->notice(ReplyText(m));
        return;
    }
    Fail(QStringLiteral("Cannot join %1: %2")
             .arg(channel_, CleanIncomingText(DecodeIrcBytes(m.params.value(2)))));
}

void IrcConnection::Impl::OnTopic(const QString& topic) {
    if (topic == topic_) {
        return;
    }
    topic_ = topic;
    emit q_->topicChanged(topic);
}

void IrcConnection::Impl::OnTopicSet(const IrcMessage& m) {
    if (!roster_.IsOurChannel(m.Param(0))) {
        return;
    }
    const QString topic = CleanIncomingText(DecodeIrcBytes(m.Param(1)));
    const QString by = DecodeNick(m.SourceNick());
    OnTopic(topic);
    if (!by.isEmpty()) {
        emit q_->notice(topic.trimmed().isEmpty()
                            ? QStringLiteral("%1 cleared the topic.").arg(by)
                            : QStringLiteral("%1 changed the topic to: %2").arg(by, topic));
    }
}

void IrcConnection::Impl::OnRemoved(const QString& by, const QString& reason) {
    OnTopic(QString());
    if (state_ == State::InChannel) {
        SetState(State::Registering);
    }
    const milliseconds pause = NextPause();
    rejoinTimer_.start(pause);
    QString text = by.isEmpty() ? QStringLiteral("Removed from %1").arg(channel_)
                                : QStringLiteral("Kicked from %1 by %2").arg(channel_, by);
    if (!reason.trimmed().isEmpty()) {
        text += QStringLiteral(" (%1)").arg(reason.trimmed());
    }
    text += QStringLiteral("; joining again in %1 s.").arg(PauseText(pause));
    emit q_->notice(text);
}

void IrcConnection::Impl::Rejoin() {
    if (socket_ && registered_) {
        Enqueue("JOIN " + channel_.toUtf8());
    }
}

void IrcConnection::Impl::OnText(bool isNotice, bool toChannel, const IrcLineView& m) {
    // Everything is read out of the line before a signal goes out: what answers it may end the
    // connection, and the line's bytes with it.
    const QByteArrayView raw = m.Param(1);
    const QByteArrayView fromBytes = m.SourceNick();
    if (fromBytes.isEmpty()) {  // from the server itself
        emit q_->notice(CleanIncomingText(DecodeIrcBytes(raw)));
        return;
    }
    // A busy channel's lines mostly come from a few people in turn.
    if (fromBytes != lastFromBytes_) {
        lastFromBytes_ = fromBytes.toByteArray();
        lastFrom_ = DecodeNick(fromBytes);
    }
    const bool ctcp = raw.startsWith('\x01');
    if (toChannel && !isNotice && !ctcp && settings_.talkInBatches) {
        talk_.AddFromServer(lastFrom_, raw);
        if (talk_.TextBytes() >= kTalkBatchBytes) {
            DeliverTalk();
        }
        return;
    }
    const QString from = lastFrom_;  // what answers this line may read the next
    const bool toMe = !toChannel && roster_.IsMe(DecodeIrcBytes(m.Param(0)));
    if (ctcp) {
        if (!isNotice) {  // a CTCP notice is a reply to a request of ours, or noise
            OnCtcp(from, toChannel, toMe, ParseCtcp(raw.toByteArray()));
        }
        return;
    }
    const QString text = CleanIncomingText(DecodeIrcBytes(raw));
    if (isNotice) {
        emit q_->notice(QStringLiteral("-%1- %2").arg(from, text));
    } else if (toChannel) {
        emit q_->channelMessage(from, text);
    } else if (toMe) {
        emit q_->privateMessage(from, text);
    }
}

void IrcConnection::Impl::OnCtcp(const QString& from, bool toChannel, bool toMe,
                                 const CtcpRequest& request) {
    if (request.command == "ACTION") {
        const QString text = CleanIncomingText(DecodeIrcBytes(request.args)).trimmed();
        if (text.isEmpty()) {
            return;
        }
        if (settings_.talkInBatches) {
            if (toChannel) {
                talk_.AddAction(from, text);
            } else if (toMe) {
                emit q_->privateAction(from, text);
            }
            return;
        }
        const QString shown = ActionAsText(text);
        if (toChannel) {
            emit q_->channelMessage(from, shown);
        } else if (toMe) {
            emit q_->privateMessage(from, shown);
        }
        return;
    }
    const std::optional<QByteArray> answer = CtcpAnswer(request, QDateTime::currentDateTimeUtc());
    // Answer only a valid nick, rarely, and only with room to spare in the queue.
    if (!answer || !IsValidNick(from) || QueueRoom() <= settings_.queueLimit / 2 ||
        (lastCtcpReplyMs_ >= 0 && clock_.elapsed() - lastCtcpReplyMs_ < kCtcpReplyGapMs)) {
        return;
    }
    lastCtcpReplyMs_ = clock_.elapsed();
    Enqueue("NOTICE " + from.toUtf8() + " :" + *answer);
}

}  // namespace irc

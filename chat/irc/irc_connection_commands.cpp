// The commands the user gives through the connection: actions, a new nick, the topic, WHOIS.
// What the server answers to them is read in irc_connection_lines.cpp.
#include "chat/irc/irc_connection.h"

#include "chat/irc/irc_connection_impl.h"
#include "chat/irc/irc_text.h"
#include "chat/irc/privmsg_lines.h"

namespace irc {

// Queues the user's commands and actions as whole sets of lines: SendLines takes them only in the
// channel and only when the queue has room for every line, then pumps the queue so they go out
// within the pacing. The public methods forward to Impl; ChangeNick remembers the asked nick so
// the server's answer can be matched to the user's request.
bool IrcConnection::Impl::SendLines(const QList<QByteArray>& lines) {
    // All or nothing: with room for 2 lines, a 3-line action is refused and nothing of it is
    // queued.
    if (state_ != State::InChannel || lines.isEmpty() || lines.size() > QueueRoom()) {
        return false;
    }
    for (const QByteArray& line : lines) {
        out_.Push(line);
    }
    Pump();
    return true;
}

QList<QByteArray> IrcConnection::Impl::ActionPieces(const QString& target,
                                                    const QString& text) const {
    const std::optional<QString> to = ResolveTarget(target, channel_);
    // An invalid target yields no lines, which SendLines refuses as empty.
    return to ? ActionLines(*to, text) : QList<QByteArray>();
}

bool IrcConnection::Impl::SendAction(const QString& target, const QString& text) {
    return SendLines(ActionPieces(target, text));
}

bool IrcConnection::Impl::ChangeNick(const QString& nick) {
    if (!IsValidNick(nick) || !SendLines({"NICK " + nick.toUtf8()})) {
        return false;
    }
    // Set only once the line is queued, so a refused send leaves no pending request to match.
    askedNick_ = nick;
    return true;
}

bool IrcConnection::Impl::SetTopic(const QString& text) {
    return SendLines({TopicLine(channel_, text)});
}

bool IrcConnection::Impl::Whois(const QString& nick) {
    return IsValidNick(nick) && SendLines({"WHOIS " + nick.toUtf8()});
}

QList<QByteArray> IrcConnection::ActionPieces(const QString& target, const QString& text) const {
    return d_->ActionPieces(target, text);
}

bool IrcConnection::SendAction(const QString& target, const QString& text) {
    return d_->SendAction(target, text);
}

bool IrcConnection::ChangeNick(const QString& nick) {
    return d_->ChangeNick(nick);
}

bool IrcConnection::SetTopic(const QString& text) {
    return d_->SetTopic(text);
}

bool IrcConnection::Whois(const QString& nick) {
    return d_->Whois(nick);
}

QString IrcConnection::Topic() const {
    return d_->topic_;
}

}  // namespace irc

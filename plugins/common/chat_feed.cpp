/*
 * Turns the chat client's raw IRC lines into transcript lines. TakeIncoming and TakeOutgoing parse
 * a line, the roster turns joins, parts and nick changes into arrivals and departures, SaidText
 * picks out PRIVMSG text, and Append writes each result after the last. Nothing is recorded until
 * SetChannel has made a roster. SetOwnNick and the roster's OwnNick event keep own_ current, since
 * it names the speaker of our own channel lines.
 */
#include "plugins/common/chat_feed.h"

#include "chat/irc/irc_message.h"
#include "chat/irc/irc_text.h"

#include <QRandomGenerator>

#include <optional>

namespace plugins {

using irc::RosterEvent;
using Kind = linkproto::TranscriptKind;

namespace {

// The text of a PRIVMSG: what it says, or for a client-to-client ACTION the action's text (with
// `*action` set); nothing for any other client-to-client request, which says nothing.
std::optional<QByteArray> SaidText(QByteArray raw, bool* action) {
    *action = raw.startsWith('\x01');
    if (!*action) {
        return raw;
    }
    // Example: "\x01ACTION waves\x01" becomes "waves" with *action set, and "\x01VERSION\x01"
    // gives nothing; a missing closing \x01 is accepted.
    raw = raw.mid(1);
    if (raw.endsWith('\x01')) {
        raw.chop(1);
    }
    if (!raw.startsWith("ACTION ")) {
        return std::nullopt;
    }
    return raw.mid(7);
}

}  // namespace

ChatFeed::ChatFeed() {
    // Four random 32-bit words, each written as eight hex digits padded with zeros (0x1a becomes
    // 0000001a), give a 32-character session name.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    for (const quint32 w : words) {
        session_ += QByteArray::number(w, 16).rightJustified(8, '0');
    }
}

void ChatFeed::SetChannel(const QString& channel) {
    channel_ = channel;
    // The old roster is dropped before the check, so an empty channel leaves no roster and every
    // later line is ignored; a new roster learns the nick already known.
    roster_.reset();
    if (!channel.isEmpty()) {
        roster_ = std::make_unique<irc::ChannelRoster>(channel);
        roster_->SetOwnNick(own_);
    }
}

void ChatFeed::SetOwnNick(const QString& nick) {
    own_ = nick;
    if (roster_) {
        roster_->SetOwnNick(nick);
    }
}

void ChatFeed::Adopt(const QStringList& members) {
    if (roster_) {
        roster_->Adopt(members);
    }
}

void ChatFeed::TakeIncoming(const QByteArray& line) {
    irc::IrcMessage m;
    if (!roster_ || !irc::ParseIrcLine(line, &m)) {
        return;
    }
    for (const RosterEvent& event : roster_->Take(m)) {
        if (event.kind == RosterEvent::Kind::Arrived) {
            Append({Kind::Arrival, false, event.nick, {}});
        } else if (event.kind == RosterEvent::Kind::Left) {
            Append({Kind::Departure, false, event.nick, {}});
        } else if (event.kind == RosterEvent::Kind::Renamed && !roster_->IsMe(event.nick)) {
            Append({Kind::Departure, false, event.old, {}});
            Append({Kind::Arrival, false, event.nick, {}});
        } else if (event.kind == RosterEvent::Kind::OwnNick) {
            own_ = event.nick;
        }
    }
    if (m.command != "PRIVMSG") {
        return;  // notices are the client's business, not the transcript's
    }
    const QString from = irc::DecodeNick(m.SourceNick());
    if (from.isEmpty()) {
        return;
    }
    // The target is matched as raw bytes against the channel but decoded before it is compared
    // with our nick; a line to neither is someone else's private message.
    const bool toChannel = roster_->IsOurChannel(m.Param(0));
    const bool toMe = roster_->IsMe(irc::DecodeIrcBytes(m.Param(0)));
    if (!toChannel && !toMe) {
        return;
    }
    bool action = false;
    const std::optional<QByteArray> said = SaidText(m.Param(1), &action);
    if (!said) {
        return;
    }
    QString text = irc::CleanIncomingText(irc::DecodeIrcBytes(*said));
    // An action that trims to nothing is dropped, while an empty plain message is still written.
    if (action) {
        text = text.trimmed();
        if (text.isEmpty()) {
            return;
        }
    }
    Append({toChannel ? Kind::Speech : Kind::EspFrom, action, from, text});
}

void ChatFeed::TakeOutgoing(const QByteArray& line) {
    irc::IrcMessage m;
    if (!roster_ || !irc::ParseIrcLine(line, &m) || m.command != "PRIVMSG") {
        return;
    }
    bool action = false;
    const std::optional<QByteArray> said = SaidText(m.Param(1), &action);
    if (!said) {
        return;
    }
    // Our own text skips CleanIncomingText; Append still blanks its control characters.
    QString text = irc::DecodeIrcBytes(*said);
    if (action) {
        text = text.trimmed();
    }
    // A message to several targets at once ("a,b") is one line for each.
    for (const QByteArray& target : m.Param(0).split(',')) {
        if (!target.isEmpty()) {
            OwnMessage(irc::DecodeIrcBytes(target), text, action);
        }
    }
}

void ChatFeed::OwnMessage(const QString& target, const QString& text, bool action) {
    if (!roster_) {
        return;
    }
    if (roster_->IsOurChannel(target.toUtf8())) {
        Append({Kind::Speech, action, own_, text});
    } else if (irc::IsValidNick(target)) {
        Append({Kind::EspTo, action, target, text});
    }
}

void ChatFeed::Append(const linkproto::TranscriptLine& line) {
    // The separator goes before every line but the first, so the text never ends with CR LF.
    if (lines_ > 0) {
        text_.append("\r\n");
    }
    const QByteArray name = irc::BlankControls(line.name).toUtf8();
    const QByteArray text = irc::BlankControls(line.text).toUtf8();
    linkproto::WriteTranscriptLine(text_, {line.kind, line.action, name, text});
    ++lines_;
}

}  // namespace plugins

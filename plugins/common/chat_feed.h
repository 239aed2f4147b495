// The transcript a chat-client plugin serves, built from the client's own events for the one
// channel the user chose: the server's lines as they arrive, and the lines the user (or the
// program, through the client) sends.
//
// The lines are velmora-client's, written by the same writer (linkproto/transcript_line.h). Who
// arrives and leaves is kept by the same roster as velmora-client's, so both clients give the same
// lines for the same conversation: our own join is no line, a nick change is a leave and an
// arrival, a quit is a leave only of someone who was in the channel.
#pragma once

#include "chat/irc/channel_roster.h"
#include "common/linkproto/transcript_line.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace plugins {

class ChatFeed {
public:
    ChatFeed();

    // The channel to follow; empty for none. Choosing another channel starts a new roster and
    // keeps the transcript.
    void SetChannel(const QString& channel);
    const QString& channel() const { return channel_; }
    bool InChannel() const { return roster_ && roster_->InChannel(); }

    // Our nick as the client knows it before the next line is taken.
    void SetOwnNick(const QString& nick);
    // We are in the channel already, with these members: for a plugin loaded after the join.
    void Adopt(const QStringList& members);

    // A line from the server, without its CR LF (message tags are allowed).
    void TakeIncoming(const QByteArray& line);
    // A line the client sends to the server: its PRIVMSGs are our own lines.
    void TakeOutgoing(const QByteArray& line);
    // What we said, or did when `action` ("/me waves": `text` is "waves"): to the channel when
    // `target` is the channel, else privately to `target`.
    void OwnMessage(const QString& target, const QString& text, bool action = false);

    // The transcript: UTF-8 lines joined with CR LF, none after the last. It is only ever
    // added to, so one name (128 random bits in hex, drawn when the feed is made) names it.
    const QByteArray& Text() const { return text_; }
    const QByteArray& Session() const { return session_; }
    qsizetype LineCount() const { return lines_; }

private:
    // Writes `line` after the last, its control characters blanked.
    void Append(const linkproto::TranscriptLine& line);

    QString channel_;
    QString own_;
    std::unique_ptr<irc::ChannelRoster> roster_;
    QByteArray text_;
    QByteArray session_;
    qsizetype lines_ = 0;
};

}  // namespace plugins

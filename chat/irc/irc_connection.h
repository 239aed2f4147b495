// One avatar's connection to an IRC server, in one channel (the locale): it registers (with a
// SASL login when given an account), joins, keeps the channel's member list, paces what it sends
// to stay within the server's flood limits, and reconnects with a growing pause when the server
// goes away. The server's lines come out as the signals below; text is decoded and cleaned on
// the way in, and outgoing text can never add a command of its own. docs/irc.md describes the
// exchange with the server.
//
// The connection owns the socket, the reconnects and the keep-alive, and drives the folder's
// socket-free parts: irc_protocol (registration, nick fallback, CTCP), SaslLogin, ChannelRoster
// (the member list), OutgoingQueue (pacing and carried lines) and PrivmsgLines (cutting text).
// Nick comparisons follow the server's CASEMAPPING, RFC 1459 until it names one.
//
// Do not delete the connection from a slot of one of its signals; use deleteLater.
#pragma once

#include "chat/irc/channel_roster.h"
#include "chat/irc/talk_batch.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace irc {

class IrcConnection : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString host = QStringLiteral("127.0.0.1");
        quint16 port = 6667;
        QString channel = QStringLiteral("#velmora");
        QByteArray password;  // the server password; empty for none. Never logged.
        // TLS: encrypt the connection; certificates are checked against the system's
        // authorities and caCertificates, and the host name. A certificate whose SHA-256
        // digest is in acceptedCertificates is taken even when the check fails.
        bool tls = false;
        QList<QByteArray> acceptedCertificates;
        QList<QSslCertificate> caCertificates;
        // An account to log in to with SASL PLAIN; `password` is then its password and no
        // server password is sent. Empty: no login.
        QString account;
        // How long the server may take to answer the capability requests and the login.
        std::chrono::milliseconds loginTimeout{20000};
        // How often to ask whether the wanted nick is free again while we use another.
        std::chrono::milliseconds reclaimInterval{60000};
        QString nick;  // the wanted nick; odd characters are replaced before use
        QString realName = QStringLiteral("Velmora");
        // Pause before the first reconnect; it doubles up to maxReconnectPause.
        std::chrono::milliseconds firstReconnectPause{1000};
        std::chrono::milliseconds maxReconnectPause{30000};
        // The least pause after the server throttled us or had too many connections from us
        // (stock servers throttle reconnects within a few seconds).
        std::chrono::milliseconds throttlePause{5000};
        // Flood control, by what stock servers take: lines sent at once, then one line per
        // interval; and no more than sendBudget bytes on their way, the server taken to read
        // serverReadRate bytes a second (servers drop a client whose unread input passes a
        // few kilobytes, ircd-hybrid at 2,560 bytes).
        int burst = 4;
        std::chrono::milliseconds lineInterval{1000};
        int sendBudget = 1280;
        int serverReadRate = 512;
        int queueLimit = 200;  // lines that may wait in the queue
        // Keep-alive: after this long without a line from the server we send a PING; when
        // nothing comes within pingTimeout after it, the connection counts as lost. The TCP
        // connect may take pingTimeout, the registration (up to the welcome) idlePing +
        // pingTimeout.
        std::chrono::milliseconds idlePing{90000};
        std::chrono::milliseconds pingTimeout{60000};
        // Channel talk comes as channelTalk, the lines of one slice of reading at once, instead
        // of one channelMessage a line. For a program that keeps every line of a busy channel,
        // and what each line is: actions keep their kind, a channel action as a line of the
        // batch marked as one, a private action as privateAction. Otherwise an action comes as
        // its text between asterisks ("*waves*"), as channelMessage or privateMessage.
        bool talkInBatches = false;
    };

    enum class State {
        Idle,          // not started
        Connecting,    // TCP connect under way
        Registering,   // connected, registering and joining
        InChannel,     // joined: messages can be sent
        WaitingRetry,  // the connection was lost (or the server throttled us); reconnecting after
                       // a pause
        Failed,        // cannot go on without the user (a refused password or login, an untrusted
                       // certificate, a ban, a refused join); see FailureReason. No retry.
        Stopped,       // Stop was called
    };
    Q_ENUM(State)

    explicit IrcConnection(Settings settings, QObject* parent = nullptr);
    ~IrcConnection() override;

    // Connects; from then on the connection reconnects by itself until Stop or Failed.
    void Start();
    // Leaves the channel and the server (QUIT), and stops reconnecting.
    void Stop(const QString& quitMessage = QString());

    State state() const;
    // The nick in use now (it may differ from the wanted one when that was taken).
    QString Nick() const;
    bool IsMe(const QString& nick) const;  // IRC case rules
    QString Channel() const;
    QString FailureReason() const;
    // The channel's members, own nick included, sorted case-insensitively.
    QStringList Members() const;
    // The same with their marks ("@" for an op), in no order.
    std::vector<ChannelMember> Listing() const;
    // The marks of the channel's prefix modes, highest first ("@+" unless the server names
    // others).
    QString PrefixMarks() const;
    bool IsMember(const QString& nick) const;

    // The wire lines (without CR LF) that sending `text` to `target` would take; empty when the
    // target is not a valid nick or channel. An empty target means the channel. Long text is cut
    // at UTF-8 character boundaries, before a blank where one is near (the blank opens the next
    // piece, as servers drop blanks at the end of a line), so that each line stays within 512
    // bytes even with the 120 bytes kept for the ":nick!user@host " the server puts in front.
    QList<QByteArray> Pieces(const QString& target, const QString& text) const;
    // How many more lines the outgoing queue takes now.
    int QueueRoom() const;
    // Queues `text` for `target` (empty: the channel) as PRIVMSG lines. False, and nothing
    // queued, when not in the channel, the target is invalid, or the queue lacks room.
    bool SendMessage(const QString& target, const QString& text);
    // The same for a CTCP ACTION ("/me waves"), each line an action of its own.
    QList<QByteArray> ActionPieces(const QString& target, const QString& text) const;
    bool SendAction(const QString& target, const QString& text);
    // Commands the user gives. Each is queued (false, and nothing queued, when not in the
    // channel, the argument is not a valid nick, or the queue is full); the outcome comes later:
    // ownNickChanged or a notice for NICK, topicChanged or a notice for TOPIC, notices for WHOIS.
    bool ChangeNick(const QString& nick);
    // The text has its control characters blanked and is cut to what a line holds.
    bool SetTopic(const QString& text);
    bool Whois(const QString& nick);
    // The channel's topic as last heard; empty when it has none or we are not in it.
    QString Topic() const;
    // The text as it goes out (control characters blanked), for the sender's own transcript.
    static QString OutgoingText(const QString& text);
    // Asks to learn when the server has read the lines queued so far: linesTaken(n) with n at
    // least the number returned comes once it has (a PING goes after them; servers handle a
    // client's lines in order, so its PONG says they were read). Lines are numbered as queued,
    // over the connection's life; lines lost with a connection count as read by the first
    // answer on the next one.
    quint64 AskTaken();
    // How many lines were queued so far, over the connection's life, and how many of them have
    // left the queue (written to the socket, or lost with a connection).
    quint64 QueuedLines() const;
    quint64 WrittenLines() const;

signals:
    void stateChanged(irc::IrcConnection::State state);
    // PRIVMSG to the channel; a CTCP ACTION ("/me waves") comes as "*waves*". Other CTCP
    // requests are answered or dropped and never show as a message.
    void channelMessage(const QString& nick, const QString& text);
    // With Settings::talkInBatches: the channel's lines since the last batch, oldest first. Every
    // other signal comes after the talk that came before it; the batch is valid only during the
    // call.
    void channelTalk(const irc::TalkBatch& lines);
    // PRIVMSG to our nick, actions as for channelMessage (but with Settings::talkInBatches).
    void privateMessage(const QString& nick, const QString& text);
    // With Settings::talkInBatches: an action sent to us alone; `text` is what the avatar does.
    void privateAction(const QString& nick, const QString& text);
    // Another avatar came into or left the channel (a nick change is a leave and an arrival;
    // quits and kicks are leaves). Not emitted for the members found on joining.
    void memberJoined(const QString& nick);
    void memberLeft(const QString& nick);
    // The member list, one member at a time: an arrival with its marks, a leave, a nick change
    // (ours included), a change of modes. Not emitted for the members found on joining.
    void memberAdded(const QString& nick, const QString& marks);
    void memberRemoved(const QString& nick);
    void memberRenamed(const QString& oldNick, const QString& newNick);
    void memberModesChanged(const QString& nick, const QString& marks);
    // The list changed as a whole: filled on joining, or emptied once we are out of the channel.
    void membersChanged();
    // The nick in use changed: a fallback at registration, the wanted nick taken back, or a nick
    // the user asked for (ChangeNick), which is then the wanted nick, kept over reconnects.
    void ownNickChanged(const QString& nick);
    // The topic on joining, or someone set it; empty while not in the channel.
    void topicChanged(const QString& topic);
    // A line for the user: the connection lost or refused, a nick refused, a server NOTICE (from
    // a user: "-nick- text"), a WHOIS reply, an error reply after registration, messages dropped
    // because they waited too long for the connection.
    void notice(const QString& text);
    // The first `lines` lines queued have left the queue (see WrittenLines).
    void linesWritten(quint64 lines);
    // The server has read the first `lines` lines queued (see AskTaken).
    void linesTaken(quint64 lines);
    // After Stop: the server closed the connection on our QUIT, or it did not within a few
    // seconds and we closed it.
    void quitDone();

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace irc

// One avatar's connection to an IRC server, in one channel (the locale).
//
// Registers (PASS when a password is set, NICK, USER), answers PING, joins the channel, and
// keeps the channel's member list. With TLS the connection is encrypted before anything is
// sent; a certificate that fails the system's authorities or the host name is refused (Failed,
// no retry) unless its SHA-256 fingerprint is pinned. With an account the password is not a
// server password but the account's, sent with SASL PLAIN (see sasl_login.h). When the server goes
// away it reconnects with a growing pause and joins again. Outgoing lines go through a paced queue
// that keeps under the server's flood limits; text is split so that no line on the wire exceeds the
// protocol's 512 bytes, CR, LF and other control characters in outgoing text become blanks, so text
// can never add a command. Incoming text is decoded as UTF-8, else Windows-1252; formatting codes
// are removed and other control characters become blanks.
//
// How incoming lines become signals:
// - PRIVMSG to the channel → channelMessage (or, when asked for, channelTalk with many lines);
//   PRIVMSG to our nick → privateMessage.
// - CTCP ACTION ("/me waves") → the same signals with the text between asterisks: "*waves*".
//   Other CTCP requests (VERSION, PING, TIME, CLIENTINFO) get a NOTICE reply, at most one every
//   two seconds; CTCP replies and unknown requests are dropped. None of them shows as a message.
// - NOTICE from the server → notice(text); NOTICE from a user → notice("-nick- text").
// - ERROR before registration is complete (refused password, ban) → Failed with its text as
//   FailureReason; but a throttle or a limit on connections ("trying to (re)connect too fast",
//   "too many connections") is a lost connection, retried after a growing pause of at least
//   throttlePause, with a notice naming the server's reason and what its operator could raise.
//   ERROR later (the server shuts down, kills us) is a lost connection: WaitingRetry and a
//   reconnect.
// - The channel's topic (332 on joining, TOPIC when someone sets it) → topicChanged; a TOPIC also
//   tells the user who set it. The topic is empty while not in the channel.
// - The answer to a WHOIS (311, 312, 313, 317, 319, 330, 671, 318) → one notice a reply, in the
//   shape IRC users know ("[Ann] (ann@host): Ann Smith"); error replies after registration (no
//   such nick, not a channel operator, ...) → a notice with the server's text.
// - A nick the user asked for (ChangeNick): once the server takes it, it is the wanted nick from
//   then on, kept over reconnects; a refusal (432, 433, 436, 437) is told in a notice.
// - Join refused (banned, invite-only, key, full, no such channel) → Failed.
// - Lines longer than 512 bytes from the server are taken whole; a line without LF that grows
//   past 64 KiB is dropped up to its LF.
// - Lines are handled in slices of a few milliseconds; what is left waits for the next turn of
//   the event loop, so a burst from the server never holds up the rest of the program.
// - Messages still in the outgoing queue when the connection drops go out after the next join,
//   if that comes within 30 s; older ones are dropped, with a notice saying how many.
// - While not in the channel the member list is empty (membersChanged is emitted when it is
//   cleared and when it is filled on joining again). In between, each change to it is a signal
//   about one member (memberAdded, memberRemoved, memberRenamed, memberModesChanged), so a view
//   of the list changes a row at a time however many are present.
// - Nick comparisons (IsMe, IsMember, member lookups) use the server's CASEMAPPING (005), RFC
//   1459 case rules until it names one: ASCII letters, and []\~ equal {}|^.
// - When the wanted nick was taken, it is taken back as soon as it is free: when its holder
//   quits or changes nick, or when an ISON every reclaimInterval finds it offline.
//
// The connection owns the socket, the reconnects and the keep-alive, and drives the folder's
// socket-free parts: irc_protocol (registration, nick fallback, CTCP), ChannelRoster (the member
// list), OutgoingQueue (pacing and carried lines) and PrivmsgLines (cutting text).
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
        WaitingRetry,  // the connection was lost; reconnecting after a pause
        Failed,        // cannot go on without the user (e.g. a wrong password); see FailureReason
        Stopped,       // Stop was called
    };
    Q_ENUM(State)

    explicit IrcConnection(Settings settings, QObject* parent = nullptr);
    ~IrcConnection() override;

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
    void channelMessage(const QString& nick, const QString& text);
    // With Settings::talkInBatches: the channel's lines since the last batch, oldest first. Every
    // other signal comes after the talk that came before it; the batch is valid only during the
    // call.
    void channelTalk(const irc::TalkBatch& lines);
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
    // The list changed as a whole: filled on joining, or emptied.
    void membersChanged();
    void ownNickChanged(const QString& nick);
    void topicChanged(const QString& topic);
    // A line for the user about the connection: lost, reconnecting, nick in use, server notices.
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

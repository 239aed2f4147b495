// The inside of IrcConnection, shared by its source files: irc_connection.cpp holds the
// socket, the reconnects, the keep-alive and the paced sending; irc_connection_lines.cpp what
// the lines from the server do; irc_connection_commands.cpp the commands the user gives.
#pragma once

#include "chat/irc/channel_roster.h"
#include "chat/irc/irc_connection.h"
#include "chat/irc/irc_message.h"
#include "chat/irc/irc_numerics.h"
#include "chat/irc/irc_protocol.h"
#include "chat/irc/outgoing_queue.h"
#include "chat/irc/sasl_login.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>

#include <chrono>
#include <optional>

namespace irc {

class IrcConnection::Impl {
public:
    Impl(IrcConnection* q, Settings settings);
    ~Impl();

    // --- the public calls ---
    void Start();
    void Stop(const QString& quitMessage);
    QList<QByteArray> Pieces(const QString& target, const QString& text) const;
    int QueueRoom() const { return out_.Room(); }
    bool SendMessage(const QString& target, const QString& text);
    QList<QByteArray> ActionPieces(const QString& target, const QString& text) const;
    bool SendAction(const QString& target, const QString& text);
    bool ChangeNick(const QString& nick);
    bool SetTopic(const QString& text);
    bool Whois(const QString& nick);
    quint64 AskTaken();
    quint64 QueuedLines() const { return out_.Pushed(); }
    quint64 WrittenLines() const { return out_.Written(); }
    const ChannelRoster& roster() const { return roster_; }

    State state_ = State::Idle;
    QString nick_;
    QString channel_;
    QString failure_;
    QString topic_;

private:
    // Queues `lines` at once, when in the channel and the queue has room for all of them.
    bool SendLines(const QList<QByteArray>& lines);
    // --- connecting and losing the connection (irc_connection.cpp) ---
    void Connect();
    void OnConnected();
    // The certificate failed verification: taken when pinned, else remembered as the reason
    // the handshake fails.
    void OnSslErrors(const QList<QSslError>& errors);
    // The socket closed or failed. Lines that arrived before the close (an ERROR, say) are read
    // first, so their reason counts.
    void OnSocketGone();
    // `atLeast`: the least pause before trying again (the server throttled us).
    void Lost(const QString& reason, std::chrono::milliseconds atLeast = {});
    void Fail(const QString& reason);
    // Lets go of the socket: optionally says QUIT, closes it and forgets the queue.
    void Detach(bool sayQuit, const QString& quitMessage);
    void OnWatchdog();
    // The pause before the next try; the one after it is twice as long, up to the limit.
    std::chrono::milliseconds NextPause();
    // "2" for two seconds, "1.5" for 1500 ms.
    static QString PauseText(std::chrono::milliseconds pause);
    void ClearMembers();
    void SetNick(const QString& nick);
    void SetState(State state);

    // --- sending (irc_connection.cpp) ---
    void WriteNow(const QByteArray& line);
    void Pump();
    void Enqueue(const QByteArray& line);

    // --- receiving: bytes in irc_connection.cpp, lines in irc_connection_lines.cpp ---
    // Handles the lines that have arrived, one read of the socket at a time: the lines of one
    // read, then the next turn of the event loop, so a burst from the server never keeps the
    // client (its window, its link to side programs) waiting.
    void OnReadyRead();
    // One read's lines; true when the bytes received so far are all handled. The talk gathered
    // in it is handed over before it returns.
    bool IngestSlice();
    bool IngestLines();
    void HandleLine(QByteArrayView line);
    // Hands over the channel talk gathered so far (with talkInBatches); false when whoever took
    // it ended the connection.
    bool DeliverTalk();
    void OnReply(Reply reply, const IrcMessage& m);
    // The parameters of a reply after our nick, joined by ": ".
    static QString ReplyText(const IrcMessage& m);
    void OnWelcome(const IrcMessage& m);
    void OnNickRefused(bool refused, const IrcMessage& m);
    void OnTopic(const QString& topic);
    // A TOPIC line: someone set the channel's topic.
    void OnTopicSet(const IrcMessage& m);
    void OnJoinRefused(const IrcMessage& m);
    void OnRosterEvent(const RosterEvent& event);
    void OnISupport(const IrcMessage& m);
    // Acts on a step of the login; false when it ended the connection.
    bool ApplyLogin(const SaslLogin::Step& step);
    // The wanted nick may be free: when `line` says its holder left or renamed, or an ISON reply
    // does not list it, ask for it.
    void WatchWantedNick(const IrcMessage& m);
    void ReclaimNick();
    // Sends what waited while the connection was down, unless it waited too long to mean
    // anything now (a move of a game long over, say).
    void SendCarried();
    // We left the channel: parted, or kicked `by` someone.
    void OnRemoved(const QString& by, const QString& reason);
    void Rejoin();
    void OnText(bool isNotice, bool toChannel, const IrcLineView& m);
    void OnCtcp(const QString& from, bool toChannel, bool toMe, const CtcpRequest& request);

    IrcConnection* q_;
    Settings settings_;
    QString wantedNick_;
    QString askedNick_;  // the nick the user asked for, until the server takes or refuses it
    std::chrono::milliseconds pause_;
    OutgoingQueue out_;
    ChannelRoster roster_;
    QSslSocket* socket_ = nullptr;
    std::optional<SaslLogin> login_;
    QString tlsRefusal_;
    bool reclaimable_ = true;  // false once the server called the wanted nick erroneous
    bool everConnected_ = false;
    bool registered_ = false;
    bool pingOutstanding_ = false;
    bool discarding_ = false;
    int nickAttempts_ = 0;
    int maxNickLength_ = kLongestNick;
    QString lastError_;
    QByteArray lastFromBytes_;  // the sender of the last line said, and its decoding
    QString lastFrom_;
    TalkBatch talk_;  // channel talk not yet handed over (talkInBatches)
    QByteArray receive_;
    qsizetype receivePos_ = 0;  // receive_ before this is handled
    bool closing_ = false;      // the socket is gone: report it once its lines are handled
    QTimer sendTimer_;
    QTimer ingestTimer_;  // the next slice of a burst
    QTimer retryTimer_;
    QTimer rejoinTimer_;
    QTimer watchdog_;
    QTimer loginTimer_;
    QTimer reclaimTimer_;
    QElapsedTimer clock_;
    qint64 lastCtcpReplyMs_ = -1;
};

}  // namespace irc

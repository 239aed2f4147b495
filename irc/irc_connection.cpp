/*
 * Keeps one IRC connection bound to a single channel. A private Impl behind IrcConnection owns the
 * TCP socket, a send queue paced by a FloodGate, the member list and four single-shot timers.
 * Control runs from Start to Connect and then OnConnected, which queues PASS, NICK and USER.
 * OnWelcome then queues JOIN, and the names replies end in OnNamesEnd, which sets InChannel; only
 * then does SendMessage accept text. Incoming bytes go from OnReadyRead to HandleLine to one
 * handler per command, and a handler may end the connection in the middle of a read. A lost
 * connection goes through Lost, which keeps unsent PRIVMSG lines and schedules Connect with a
 * doubling pause, while Fail stops everything until Start or Stop is called.
 */
#include "irc/irc_connection.h"

#include "irc/flood_gate.h"
#include "irc/irc_message.h"
#include "irc/irc_text.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <optional>

namespace velmora {

namespace {

using std::chrono::milliseconds;

// A wire line without its CR LF may hold 510 bytes. A server relaying our PRIVMSG puts
// ":nick!user@host " in front; with a 30-character nick, a ten-character user name and a
// 63-character host that is 107 bytes, so 120 are kept free for it.
constexpr int kMaxWireLine = 510;
constexpr int kRelayPrefixBudget = 120;
// This comes to 390 bytes, the cap Pieces applies to a whole PRIVMSG line, including its "PRIVMSG
// target :" head.
constexpr int kMaxOwnLine = kMaxWireLine - kRelayPrefixBudget;
// A line from the server without LF that grows beyond this is dropped up to its LF.
constexpr qsizetype kMaxReceiveLine = 64 * 1024;
// Caps the NICK retries during registration: the 31st refusal makes OnNickRefused call Fail.
constexpr int kMaxNickAttempts = 30;
constexpr int kShortNickLength = 9;  // RFC 2812's limit, for servers that refuse longer nicks
// The smallest gap between two CTCP replies, measured on clock_. The first reply is not held back
// by it, because lastCtcpReplyMs_ starts at -1.
constexpr qint64 kCtcpReplyGapMs = 2000;
// How long a message waits for a lost connection to come back before it is dropped.
constexpr qint64 kCarryMs = 30000;

// RFC 1459 case folding: ASCII letters, and []\~ are the upper case of {}|^.
QString IrcLower(const QString& text) {
    // Each QChar is mapped on its own, so anything outside ASCII and these four symbols keeps its
    // case; "Nick[A]" becomes "nick{a}". Member and channel lookups key on this form, so two nicks
    // that differ only by these folds count as one.
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') {
            c = QChar(static_cast<char16_t>(u + 32));
        } else if (u == u'[') {
            c = u'{';
        } else if (u == u']') {
            c = u'}';
        } else if (u == u'\\') {
            c = u'|';
        } else if (u == u'~') {
            c = u'^';
        }
    }
    return out;
}

// Accepts 2 to 50 UTF-16 units, starting with one of # & + !, with no control character, blank,
// comma, colon or DEL. "#a" passes, while "#" and "#a b" fail.
bool IsValidChannelName(const QString& name) {
    if (name.size() < 2 || name.size() > 50) {
        return false;
    }
    if (!QStringLiteral("#&+!").contains(name.front())) {
        return false;
    }
    for (QChar c : name) {
        if (c.unicode() <= 0x20 || c == u',' || c == u':' || c.unicode() == 0x7F) {
            return false;
        }
    }
    return true;
}

// The UTF-8 size of the character starting at `i`, and how many QChars it takes.
int Utf8Size(const QString& text, qsizetype i, int* units) {
    const char16_t u = text.at(i).unicode();
    *units = 1;
    if (u < 0x80) {
        return 1;
    }
    // Code points below U+0800 take two bytes in UTF-8; 'é' (U+00E9) is an example.
    if (u < 0x800) {
        return 2;
    }
    // A proper surrogate pair is one code point above U+FFFF. It takes four UTF-8 bytes and two
    // QChars, so size 4 and units 2.
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return 4;
    }
    return 3;  // a lone surrogate goes out as U+FFFD, also three bytes
}

// Pauses appear in notices as seconds. Whole seconds have no decimal (2000 ms gives "2"); anything
// else gets one decimal (1500 ms gives "1.5").
QString PauseText(milliseconds pause) {
    if (pause.count() % 1000 == 0) {
        return QString::number(pause.count() / 1000);
    }
    return QString::number(pause.count() / 1000.0, 'f', 1);
}

// Keeps at most `max` bytes from the front. It bounds the PONG token, the QUIT text, the real name
// and the CTCP PING argument.
QByteArray CutBytes(const QByteArray& bytes, qsizetype max) {
    return bytes.size() <= max ? bytes : bytes.left(max);
}

}  // namespace

// Holds every piece of connection state, and the outer IrcConnection only forwards to it. Socket
// signals and timer timeouts reach it through lambdas that capture this, connected with q_ as
// context.
class IrcConnection::Impl {
public:
    Impl(IrcConnection* q, Settings settings)
        : q_(q),
          settings_(std::move(settings)),
          gate_(settings_.burst, settings_.lineInterval),
          pause_(settings_.firstReconnectPause) {
        // wantedNick_ is the root that OnNickRefused builds fallback nicks from, and each new
        // connection starts from it again. nick_ follows the nick actually in use.
        wantedNick_ = MakeValidNick(settings_.nick);
        nick_ = wantedNick_;
        QString channel = settings_.channel.trimmed();
        // A channel given without a prefix gets '#', so "games" becomes "#games". An empty or
        // still invalid name is not rejected here; Start refuses it.
        if (!channel.isEmpty() && !QStringLiteral("#&+!").contains(channel.front())) {
            channel.prepend(u'#');
        }
        channel_ = channel;
        // Every timer is single-shot and is rearmed only by the code that wants its next tick.
        sendTimer_.setSingleShot(true);
        retryTimer_.setSingleShot(true);
        rejoinTimer_.setSingleShot(true);
        watchdog_.setSingleShot(true);
        QObject::connect(&sendTimer_, &QTimer::timeout, q_, [this] { Pump(); });
        QObject::connect(&retryTimer_, &QTimer::timeout, q_, [this] { Connect(); });
        QObject::connect(&rejoinTimer_, &QTimer::timeout, q_, [this] { Rejoin(); });
        QObject::connect(&watchdog_, &QTimer::timeout, q_, [this] { OnWatchdog(); });
        clock_.start();
    }

    // Destroying the connection says QUIT, with no text, if the socket is still connected.
    ~Impl() { Detach(/*sayQuit=*/true, QString()); }

    // --- the public calls ---

    void Start() {
        // Start does nothing while a connection is in progress or waiting to retry, so repeated
        // calls never open a second socket. From Idle, Stopped or Failed it clears the old failure
        // and resets the backoff.
        if (state_ == State::Connecting || state_ == State::Registering ||
            state_ == State::InChannel || state_ == State::WaitingRetry) {
            return;
        }
        failure_.clear();
        pause_ = settings_.firstReconnectPause;
        if (!IsValidChannelName(channel_)) {
            Fail(QStringLiteral("The channel name \"%1\" cannot be used.").arg(channel_));
            return;
        }
        // A CR, LF or NUL would end or split the raw PASS line, so such a password is refused
        // before any socket is opened.
        if (settings_.password.contains('\r') || settings_.password.contains('\n') ||
            settings_.password.contains('\0')) {
            Fail(QStringLiteral("The server password holds a line break or a NUL."));
            return;
        }
        Connect();
    }

    void Stop(const QString& quitMessage) {
        if (state_ == State::Stopped) {
            return;
        }
        retryTimer_.stop();
        rejoinTimer_.stop();
        // Carried messages are dropped, so nothing sent before Stop goes out after a later Start.
        carried_.clear();
        Detach(/*sayQuit=*/true, quitMessage);
        ClearMembers();
        SetState(State::Stopped);
    }

    // Splits text into complete PRIVMSG lines of at most kMaxOwnLine bytes, measuring UTF-8 size
    // per code point so no character is cut. For target "#g" the head "PRIVMSG #g :" takes 12
    // bytes, which leaves 378 for text in each piece. An unusable target, or text that is empty
    // after BlankControls, gives an empty list.
    QList<QByteArray> Pieces(const QString& target, const QString& text) const {
        const std::optional<QString> to = ResolveTarget(target);
        const QString body = BlankControls(text);
        if (!to || body.isEmpty()) {
            return {};
        }
        const QByteArray head = "PRIVMSG " + to->toUtf8() + " :";
        const qsizetype budget = kMaxOwnLine - head.size();
        QList<QByteArray> pieces;
        qsizetype start = 0;
        while (start < body.size()) {
            qsizetype end = start;
            qsizetype bytes = 0;
            qsizetype lastBlank = -1;  // the last blank that fits, not at the piece's start
            qsizetype bytesAtBlank = 0;
            // Grows the piece one code point at a time and stops before the first one that would
            // pass the budget.
            while (end < body.size()) {
                int units = 1;
                const int size = Utf8Size(body, end, &units);
                if (bytes + size > budget) {
                    break;
                }
                if (end > start && body.at(end) == u' ') {
                    lastBlank = end;
                    bytesAtBlank = bytes;
                }
                bytes += size;
                end += units;
            }
            // Cut before a blank, so that the blank opens the next piece (servers drop blanks
            // at the end of a line), unless that leaves the piece less than half full.
            if (end < body.size() && lastBlank > start && bytesAtBlank * 2 >= budget) {
                end = lastBlank;
            }
            pieces.append(head + body.mid(start, end - start).toUtf8());
            start = end;
        }
        return pieces;
    }

    // The free slots left in queue_ against settings_.queueLimit, floored at zero.
    int QueueRoom() const {
        return std::max(0, settings_.queueLimit - static_cast<int>(queue_.size()));
    }

    // Queues either every piece of a message or none of them. It returns false outside InChannel,
    // for an unusable target or empty text, or when the pieces do not all fit, so a caller never
    // sees half a message queued.
    bool SendMessage(const QString& target, const QString& text) {
        if (state_ != State::InChannel) {
            return false;
        }
        const QList<QByteArray> pieces = Pieces(target, text);
        if (pieces.isEmpty() || pieces.size() > QueueRoom()) {
            return false;
        }
        for (const QByteArray& line : pieces) {
            queue_.push_back(line);
        }
        Pump();
        return true;
    }

    QStringList Members() const {
        QStringList list = members_.values();
        // The sort ignores case, and a plain comparison breaks ties so the order is deterministic.
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
            const int c = QString::compare(a, b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        });
        return list;
    }

    // Both checks compare in IRC lower case, so "Bob[1]" matches "bob{1}".
    bool IsMember(const QString& nick) const { return members_.contains(IrcLower(nick)); }
    bool IsMe(const QString& nick) const { return IrcLower(nick) == IrcLower(nick_); }

    // The outer class's getters read these fields directly. After construction, state_ and nick_
    // change only through SetState and SetNick, so every change emits its signal.
    State state_ = State::Idle;
    QString nick_;
    QString channel_;
    QString failure_;

private:
    // --- connecting and losing the connection ---

    void Connect() {
        // Drops any previous socket first, without QUIT, so each attempt starts with an empty
        // queue and a clean parse state.
        Detach(/*sayQuit=*/false, QString());
        socket_ = new QTcpSocket(q_);
        QObject::connect(socket_, &QTcpSocket::connected, q_, [this] { OnConnected(); });
        QObject::connect(socket_, &QTcpSocket::readyRead, q_, [this] { OnReadyRead(); });
        // errorOccurred and disconnected can both fire for one loss. The first one runs Lost and
        // Detach, which disconnects the socket from q_. Lost also ignores calls made outside the
        // connecting and connected states.
        QObject::connect(socket_, &QTcpSocket::errorOccurred, q_,
                         [this](QAbstractSocket::SocketError) { OnSocketGone(); });
        QObject::connect(socket_, &QTcpSocket::disconnected, q_, [this] { OnSocketGone(); });
        // Reset for each attempt, so that Lost can tell "cannot reach" apart from "connection
        // lost".
        everConnected_ = false;
        SetState(State::Connecting);
        // While the state is Connecting, the watchdog limits the TCP connect itself to
        // pingTimeout.
        watchdog_.start(settings_.pingTimeout);
        socket_->connectToHost(settings_.host, settings_.port);
    }

    // Resets all per-connection parse, nick and flood state. It then queues the registration lines
    // in the order PASS, NICK, USER, and Pump paces them through the gate like any other line.
    void OnConnected() {
        everConnected_ = true;
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        receive_.clear();
        discarding_ = false;
        registered_ = false;
        joining_ = false;
        nickAttempts_ = 0;
        // Each connection starts again with 30-character nicks. OnNickRefused lowers the limit to
        // kShortNickLength when a longer nick is refused.
        maxNickLength_ = 30;
        gate_.Reset();
        pingOutstanding_ = false;
        // No PING before the welcome (servers penalise commands of unregistered clients): the
        // registration gets the whole keep-alive time at once.
        watchdog_.start(settings_.idlePing + settings_.pingTimeout);
        SetState(State::Registering);
        // A new connection starts over from wantedNick_, dropping any fallback nick chosen on an
        // earlier connection.
        SetNick(wantedNick_);
        if (!settings_.password.isEmpty()) {
            queue_.push_back("PASS :" + settings_.password);
        }
        queue_.push_back("NICK " + nick_.toUtf8());
        QByteArray realName = BlankControls(settings_.realName).trimmed().toUtf8();
        if (realName.isEmpty()) {
            realName = "Velmora";
        }
        // "velmora" is the fixed user name, and the real name is cut to 100 bytes.
        queue_.push_back("USER velmora 0 * :" + CutBytes(realName, 100));
        Pump();
    }

    // The socket closed or failed. Lines that arrived before the close (an ERROR, say) are read
    // first, so their reason counts.
    void OnSocketGone() {
        if (socket_ && socket_->bytesAvailable() > 0) {
            OnReadyRead();
        }
        if (!socket_) {
            return;  // a line read just now ended the connection
        }
        // An ERROR text stored by HandleLine after the welcome is shown as the reason in
        // preference to Qt's socket error string.
        const QString reason = lastError_.isEmpty() ? socket_->errorString() : lastError_;
        Lost(reason);
    }

    void Lost(const QString& reason) {
        // Reacts only while a connection is active, so a second loss report, or one arriving after
        // Stop or Fail, is ignored.
        if (state_ != State::Connecting && state_ != State::Registering &&
            state_ != State::InChannel) {
            return;
        }
        const bool wasConnected = everConnected_;
        // Messages that had not gone out yet wait for the connection to come back.
        int unsent = 0;
        // Only PRIVMSG lines are carried, each stamped with clock_. NICK, JOIN and CTCP NOTICE
        // lines die with the queue in Detach.
        for (const QByteArray& line : queue_) {
            if (line.startsWith("PRIVMSG ")) {
                carried_.push_back({clock_.elapsed(), line});
                ++unsent;
            }
        }
        // The oldest carried lines are dropped first once carried_ exceeds queueLimit, so repeated
        // losses cannot grow it without bound.
        while (static_cast<int>(carried_.size()) > settings_.queueLimit) {
            carried_.pop_front();
        }
        Detach(/*sayQuit=*/false, QString());
        ClearMembers();
        rejoinTimer_.stop();
        // The current pause is used now, and a doubled one, capped at maxReconnectPause, is stored
        // for next time. With a first pause of 2 s the retries wait 2, 4, then 8 s. A completed
        // join resets the pause in OnNamesEnd.
        const milliseconds pause = pause_;
        pause_ = std::min(pause_ * 2, settings_.maxReconnectPause);
        SetState(State::WaitingRetry);
        QString text;
        if (wasConnected) {
            text = QStringLiteral("Connection to the server lost (%1); reconnecting in %2 s.")
                       .arg(reason, PauseText(pause));
        } else {
            text = QStringLiteral("Cannot reach the server (%1); trying again in %2 s.")
                       .arg(reason, PauseText(pause));
        }
        if (unsent > 0) {
            text += QStringLiteral(
                        " %1 unsent line(s) will go out when the connection is back "
                        "within %2 s.")
                        .arg(unsent)
                        .arg(kCarryMs / 1000);
        }
        retryTimer_.start(pause);
        emit q_->notice(text);
    }

    // Unlike Lost, Fail drops carried messages and starts no timer. The state stays Failed, with
    // failure_ kept for FailureReason, until Start or Stop is called.
    void Fail(const QString& reason) {
        retryTimer_.stop();
        rejoinTimer_.stop();
        carried_.clear();
        Detach(/*sayQuit=*/false, QString());
        ClearMembers();
        failure_ = reason;
        SetState(State::Failed);
        emit q_->notice(reason);
    }

    // Lets go of the socket: optionally says QUIT, closes it and forgets the queue.
    void Detach(bool sayQuit, const QString& quitMessage) {
        // The parse and registration flags are cleared even when there is no socket, so every
        // caller leaves the object ready for a fresh Connect.
        watchdog_.stop();
        sendTimer_.stop();
        queue_.clear();
        receive_.clear();
        discarding_ = false;
        registered_ = false;
        joining_ = false;
        lastError_.clear();
        if (!socket_) {
            return;
        }
        QTcpSocket* socket = socket_;
        // socket_ is nulled before anything is done with the old socket, so handlers that check
        // socket_ treat the connection as gone. The disconnect keeps the old socket's later
        // signals away from this object.
        socket_ = nullptr;
        QObject::disconnect(socket, nullptr, q_, nullptr);
        if (sayQuit && socket->state() == QAbstractSocket::ConnectedState) {
            QByteArray quit = "QUIT";
            const QByteArray message = CutBytes(BlankControls(quitMessage).toUtf8(), 300);
            if (!message.isEmpty()) {
                quit += " :" + message;
            }
            // QUIT is written straight to the socket, past the flood gate and the now cleared
            // queue, and flushed at once.
            socket->write(quit + "\r\n");
            socket->flush();
            // The old socket deletes itself on disconnected, and the 3 s abort handles a server
            // that does not close. That single shot uses the socket as context, so it is dropped
            // if the socket is deleted first.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(3000, socket, [socket] { socket->abort(); });
            socket->disconnectFromHost();
            if (socket->state() == QAbstractSocket::UnconnectedState) {
                socket->deleteLater();
            }
            return;
        }
        socket->abort();
        socket->deleteLater();
    }

    // One timer serves three phases. While Connecting it bounds the TCP connect, and before the
    // welcome it bounds registration. After the welcome it is a keep-alive: the first expiry sends
    // PING and rearms for pingTimeout, and a second expiry with no line read in between ends the
    // connection.
    void OnWatchdog() {
        if (state_ == State::Connecting) {
            Lost(QStringLiteral("no answer within %1 s").arg(PauseText(settings_.pingTimeout)));
            return;
        }
        if (!socket_) {
            return;
        }
        if (!registered_) {
            Lost(QStringLiteral("no welcome from the server within %1 s")
                     .arg(PauseText(settings_.idlePing + settings_.pingTimeout)));
            return;
        }
        if (!pingOutstanding_) {
            pingOutstanding_ = true;
            // PING goes through WriteNow, past the flood gate, so a full send queue cannot delay
            // the keep-alive.
            WriteNow("PING :velmora");
            watchdog_.start(settings_.pingTimeout);
            return;
        }
        Lost(QStringLiteral("the server did not answer for %1 s")
                 .arg(PauseText(settings_.idlePing + settings_.pingTimeout)));
    }

    // --- sending ---

    void WriteNow(const QByteArray& line) {
        // Writes at once, bypassing queue_ and the FloodGate. Only PING and PONG use it, and the
        // line is lost if the socket is not connected.
        if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) {
            socket_->write(line + "\r\n");
        }
    }

    // Drains queue_ while the FloodGate grants a line. When it refuses, sendTimer_ waits the
    // gate's delay, at least 1 ms, and then calls Pump again. Lines stay queued while the socket
    // is not connected.
    void Pump() {
        if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        while (!queue_.empty()) {
            const auto now = FloodGate::Clock::now();
            if (!gate_.TryTake(now)) {
                sendTimer_.start(std::max(milliseconds(1), gate_.WaitFor(now)));
                return;
            }
            const QByteArray line = queue_.front();
            queue_.pop_front();
            socket_->write(line + "\r\n");
        }
    }

    void Enqueue(const QByteArray& line) {
        queue_.push_back(line);
        Pump();
    }

    // --- receiving ---

    void OnReadyRead() {
        if (!socket_) {
            return;
        }
        // Any incoming data counts as a sign of life. It clears the outstanding PING and, once
        // registered, pushes the keep-alive back to idlePing.
        pingOutstanding_ = false;
        if (registered_) {
            watchdog_.start(settings_.idlePing);
        }
        receive_.append(socket_->readAll());
        // `reading` records which socket the bytes came from. A handler may call Lost or Fail,
        // which clears socket_ and receive_, and the loop must then stop rather than keep reading
        // from `from` in the cleared buffer.
        const QTcpSocket* reading = socket_;
        qsizetype from = 0;
        while (socket_ == reading) {
            const qsizetype lf = receive_.indexOf('\n', from);
            if (lf < 0) {
                break;
            }
            QByteArray line = receive_.mid(from, lf - from);
            from = lf + 1;
            // After an overlong line was thrown away, the first LF found ends it, and the tail up
            // to that LF is dropped too.
            if (discarding_) {
                discarding_ = false;
                continue;
            }
            if (line.endsWith('\r')) {
                line.chop(1);
            }
            HandleLine(line);
        }
        if (socket_ != reading) {
            return;  // the connection ended while handling a line; receive_ was cleared
        }
        // Consumed lines are removed once per read, which keeps the partial last line for the next
        // readyRead.
        receive_.remove(0, from);
        // Only an incomplete line can remain here, so this size means a single line without LF. It
        // is cleared, and the rest of it is skipped up to its LF.
        if (receive_.size() > kMaxReceiveLine) {
            receive_.clear();
            discarding_ = true;
        }
    }

    void HandleLine(const QByteArray& line) {
        IrcMessage m;
        if (!ParseIrcLine(line, &m)) {
            return;
        }
        const QByteArray& cmd = m.command;
        const QString from = DecodeIrcBytes(m.SourceNick());
        if (cmd == "PING") {
            // The PONG echoes the token, cut to 400 bytes, and is written at once so the server's
            // keep-alive check does not wait on the flood gate.
            WriteNow("PONG :" + CutBytes(m.Param(0), 400));
        } else if (cmd == "PONG") {
            // any line resets the watchdog
        } else if (cmd == "001") {
            OnWelcome(m);
        } else if (cmd == "433" || cmd == "432" || cmd == "436" || cmd == "437") {
            OnNickRefused(cmd);
        } else if (cmd == "464") {
            Fail(QStringLiteral("The server refused the password."));
        } else if (cmd == "465") {
            Fail(QStringLiteral("The server refused the connection: %1")
                     .arg(CleanIncomingText(DecodeIrcBytes(m.params.value(m.params.size() - 1)))));
        } else if (cmd == "ERROR") {
            const QString text = CleanIncomingText(DecodeIrcBytes(m.Param(0)));
            // Before the welcome an ERROR ends the attempts through Fail. After it the text is
            // only stored, so the socket close that follows reports it through OnSocketGone, and a
            // reconnect still happens.
            if (!registered_) {
                Fail(QStringLiteral("The server refused the connection: %1").arg(text));
            } else {
                lastError_ = text;
            }
        } else if (cmd == "JOIN") {
            OnJoin(from, m);
        } else if (cmd == "353") {
            OnNames(m);
        } else if (cmd == "366") {
            OnNamesEnd(m);
        } else if (cmd == "PART") {
            // Only departures from our own channel matter. In a KICK the second parameter is the
            // nick removed, and the source is the one who removed it.
            if (IsOurChannel(m.Param(0))) {
                OnLeave(from, QString(), CleanIncomingText(DecodeIrcBytes(m.Param(1))));
            }
        } else if (cmd == "KICK") {
            if (IsOurChannel(m.Param(0))) {
                OnLeave(DecodeIrcBytes(m.Param(1)), from,
                        CleanIncomingText(DecodeIrcBytes(m.Param(2))));
            }
        } else if (cmd == "QUIT") {
            // QUIT names no channel; RemoveMember ignores nicks that are not listed.
            RemoveMember(from);
        } else if (cmd == "NICK") {
            OnNick(from, DecodeIrcBytes(m.Param(0)));
        } else if (cmd == "PRIVMSG" || cmd == "NOTICE") {
            OnText(cmd == "NOTICE", from, m);
        } else if (cmd == "403" || cmd == "405" || cmd == "471" || cmd == "473" || cmd == "474" ||
                   cmd == "475" || cmd == "476" || cmd == "477") {
            // These replies refuse a join, and OnJoinRefused decides whether that is fatal.
            OnJoinRefused(m);
        } else if (cmd.size() == 3 && cmd.at(0) >= '4' && cmd.at(0) <= '5' && registered_) {
            // Other error replies (no such nick, cannot send to channel, ...): tell the user.
            QStringList parts;
            for (qsizetype i = 1; i < m.params.size(); ++i) {
                parts.append(CleanIncomingText(DecodeIrcBytes(m.params.at(i))));
            }
            emit q_->notice(parts.join(QStringLiteral(": ")));
        }
    }

    // The welcome's first parameter is the nick the server accepted, which may differ from the one
    // asked for. From now on the watchdog runs as an idle keep-alive.
    void OnWelcome(const IrcMessage& m) {
        registered_ = true;
        watchdog_.start(settings_.idlePing);
        const QString confirmed = DecodeIrcBytes(m.Param(0));
        if (!confirmed.isEmpty()) {
            SetNick(confirmed);
        }
        Enqueue("JOIN " + channel_.toUtf8());
    }

    // Builds the next nick from a root plus a counter. The root is wantedNick_ cut to
    // maxNickLength_, or "Guest" when a nick of at most nine characters was refused as not
    // allowed. A wanted "Player" refused as in use gives "Player2" on the first try and "Player3"
    // on the second.
    void OnNickRefused(const QByteArray& code) {
        if (registered_) {
            return;  // we change our nick only while registering
        }
        if (++nickAttempts_ > kMaxNickAttempts) {
            Fail(QStringLiteral("The server took none of the nicks tried (the last: %1).")
                     .arg(nick_));
            return;
        }
        const QString tried = nick_;
        const bool refused = code == "432";
        if (refused && tried.size() > kShortNickLength) {
            maxNickLength_ = kShortNickLength;
        }
        QString root = wantedNick_.left(maxNickLength_);
        if (refused && tried.size() <= kShortNickLength) {
            root = QStringLiteral("Guest");
        }
        // Trailing digits are stripped so counters do not stack, but at least one character is
        // kept; "Player7" gives the root "Player".
        while (root.size() > 1 && root.back().isDigit()) {
            root.chop(1);
        }
        QString next;
        for (int n = nickAttempts_ + 1;; ++n) {
            const QString digits = QString::number(n);
            // root.left makes room for the digits. If "LongPlayerName" is refused as not allowed,
            // the limit becomes 9, the root "LongPlaye", and the nick "LongPlay2".
            next = root.left(maxNickLength_ - digits.size()) + digits;
            // Only a candidate equal to the nick just refused, compared in IRC case, is skipped.
            if (IrcLower(next) != IrcLower(tried)) {
                break;
            }
        }
        SetNick(next);
        Enqueue("NICK " + next.toUtf8());
        emit q_->notice(
            refused ? QStringLiteral("The nick %1 is not allowed; now using %2.").arg(tried, next)
                    : QStringLiteral("The nick %1 is in use; now using %2.").arg(tried, next));
    }

    void OnJoin(const QString& who, const IrcMessage& m) {
        if (!IsOurChannel(m.Param(0))) {
            return;
        }
        // Our own JOIN starts a fresh pending list holding only ourselves. The names replies fill
        // it, and OnNamesEnd publishes it.
        if (IsMe(who)) {
            joining_ = true;
            pending_.clear();
            pending_.insert(IrcLower(nick_), nick_);
            return;
        }
        AddMember(who);
    }

    void OnNames(const IrcMessage& m) {
        // "353 me = #channel :@op +voiced plain"
        if (!joining_ || !IsOurChannel(m.Param(2))) {
            return;
        }
        const QList<QByteArray> names = m.Param(3).split(' ');
        for (const QByteArray& raw : names) {
            QString name = DecodeIrcBytes(raw);
            // Leading status prefixes are stripped, so "@+alice" becomes "alice".
            while (!name.isEmpty() && QStringLiteral("@+%~&!").contains(name.front())) {
                name.remove(0, 1);
            }
            if (!name.isEmpty()) {
                pending_.insert(IrcLower(name), name);
            }
        }
    }

    // The end of the names list completes the join. The pending list replaces members_ in one
    // step, the backoff returns to the first pause, and lines carried over a lost connection are
    // sent.
    void OnNamesEnd(const IrcMessage& m) {
        if (!joining_ || !IsOurChannel(m.Param(1))) {
            return;
        }
        joining_ = false;
        members_ = pending_;
        pending_.clear();
        pause_ = settings_.firstReconnectPause;
        SetState(State::InChannel);
        emit q_->membersChanged();
        SendCarried();
    }

    // Sends what waited while the connection was down, unless it waited too long to mean
    // anything now (a move of a game long over, say).
    void SendCarried() {
        // Lines carried for more than kCarryMs are dropped, and the rest join queue_ behind
        // whatever is already queued. A line carried at 10 s and sent at 45 s is 35 s old, so it
        // is dropped.
        const qint64 now = clock_.elapsed();
        int stale = 0;
        for (const auto& [since, line] : carried_) {
            if (now - since <= kCarryMs) {
                queue_.push_back(line);
            } else {
                ++stale;
            }
        }
        carried_.clear();
        if (stale > 0) {
            emit q_->notice(QStringLiteral("%1 line(s) that waited for the connection longer "
                                           "than %2 s were dropped.")
                                .arg(stale)
                                .arg(kCarryMs / 1000));
        }
        Pump();
    }

    void OnJoinRefused(const IrcMessage& m) {
        // While InChannel the reply is about something other than our join, so it is only shown.
        // Otherwise our own join was refused, including a rejoin after a kick, and the connection
        // fails with the reply's third parameter as the reason.
        if (state_ == State::InChannel) {
            QStringList parts;
            for (qsizetype i = 1; i < m.params.size(); ++i) {
                parts.append(CleanIncomingText(DecodeIrcBytes(m.params.at(i))));
            }
            emit q_->notice(parts.join(QStringLiteral(": ")));
            return;
        }
        Fail(QStringLiteral("Cannot join %1: %2")
                 .arg(channel_, CleanIncomingText(DecodeIrcBytes(m.params.value(2)))));
    }

    // `who` left the channel (a PART, or a KICK by `by`).
    void OnLeave(const QString& who, const QString& by, const QString& reason) {
        if (!IsMe(who)) {
            RemoveMember(who);
            return;
        }
        // Our own departure empties the list and drops back to Registering, so SendMessage refuses
        // text. It then schedules Rejoin with the same doubling pause that reconnects use.
        ClearMembers();
        joining_ = false;
        if (state_ == State::InChannel) {
            SetState(State::Registering);
        }
        const milliseconds pause = pause_;
        pause_ = std::min(pause_ * 2, settings_.maxReconnectPause);
        rejoinTimer_.start(pause);
        QString text = by.isEmpty() ? QStringLiteral("Removed from %1").arg(channel_)
                                    : QStringLiteral("Kicked from %1 by %2").arg(channel_, by);
        if (!reason.trimmed().isEmpty()) {
            text += QStringLiteral(" (%1)").arg(reason.trimmed());
        }
        text += QStringLiteral("; joining again in %1 s.").arg(PauseText(pause));
        emit q_->notice(text);
    }

    void Rejoin() {
        // Skips the rejoin if the socket was dropped in the meantime; a new connection joins from
        // OnWelcome instead.
        if (socket_ && registered_) {
            Enqueue("JOIN " + channel_.toUtf8());
        }
    }

    void OnNick(const QString& oldNick, const QString& newNick) {
        if (newNick.isEmpty()) {
            return;
        }
        // Our own rename updates both lists and nick_ without any leave or join signals. While
        // joining, other people's renames touch only pending_. Otherwise a listed rename is
        // reported as a leave of the old nick and a join of the new one.
        if (IsMe(oldNick)) {
            RenameIn(&pending_, oldNick, newNick);
            const bool listed = RenameIn(&members_, oldNick, newNick);
            SetNick(newNick);
            if (listed) {
                emit q_->membersChanged();
            }
            return;
        }
        if (joining_) {
            RenameIn(&pending_, oldNick, newNick);
            return;
        }
        if (RenameIn(&members_, oldNick, newNick)) {
            emit q_->memberLeft(oldNick);
            emit q_->memberJoined(newNick);
            emit q_->membersChanged();
        }
    }

    void OnText(bool isNotice, const QString& from, const IrcMessage& m) {
        const QByteArray raw = m.Param(1);
        if (from.isEmpty()) {  // from the server itself
            emit q_->notice(CleanIncomingText(DecodeIrcBytes(raw)));
            return;
        }
        // Notices are shown whatever their target. Other text counts only when it is addressed to
        // our channel or to our nick.
        const bool toChannel = IsOurChannel(m.Param(0));
        const bool toMe = IsMe(DecodeIrcBytes(m.Param(0)));
        if (raw.startsWith('\x01')) {
            OnCtcp(isNotice, from, toChannel, toMe, raw);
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

    void OnCtcp(bool isNotice, const QString& from, bool toChannel, bool toMe,
                const QByteArray& raw) {
        // The command is the first word after the opening \x01, upper-cased, and the rest is its
        // arguments; a missing closing \x01 is tolerated. "\x01ping 123\x01" gives command PING
        // and arguments "123".
        QByteArray inner = raw.mid(1);
        if (inner.endsWith('\x01')) {
            inner.chop(1);
        }
        const qsizetype blank = inner.indexOf(' ');
        const QByteArray command = (blank < 0 ? inner : inner.left(blank)).toUpper();
        const QByteArray args = blank < 0 ? QByteArray() : inner.mid(blank + 1);
        if (isNotice) {
            return;  // a reply to a request of ours, or noise
        }
        // ACTION text is shown as *text* in the channel or private stream, and an empty one is
        // ignored.
        if (command == "ACTION") {
            const QString text = CleanIncomingText(DecodeIrcBytes(args)).trimmed();
            if (text.isEmpty()) {
                return;
            }
            const QString shown = QStringLiteral("*%1*").arg(text);
            if (toChannel) {
                emit q_->channelMessage(from, shown);
            } else if (toMe) {
                emit q_->privateMessage(from, shown);
            }
            return;
        }
        QByteArray reply;
        if (command == "VERSION") {
            reply = "VERSION velmora-client";
        } else if (command == "PING") {
            reply = "PING " + CutBytes(BlankControls(DecodeIrcBytes(args)).toUtf8(), 100);
        } else if (command == "TIME") {
            reply = "TIME " + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
        } else if (command == "CLIENTINFO") {
            reply = "CLIENTINFO ACTION CLIENTINFO PING TIME VERSION";
        } else {
            return;
        }
        // Answer only a valid nick, rarely, and only with room to spare in the queue.
        if (!IsValidNick(from) || QueueRoom() <= settings_.queueLimit / 2 ||
            (lastCtcpReplyMs_ >= 0 && clock_.elapsed() - lastCtcpReplyMs_ < kCtcpReplyGapMs)) {
            return;
        }
        // The time is stamped only when a reply is actually queued.
        lastCtcpReplyMs_ = clock_.elapsed();
        Enqueue("NOTICE " + from.toUtf8() + " :\x01" + reply + "\x01");
    }

    // --- members ---

    bool IsOurChannel(const QByteArray& name) const {
        return IrcLower(DecodeIrcBytes(name)) == IrcLower(channel_);
    }

    // An empty target means our channel. Any other target must contain no blank, control
    // character, comma or DEL, and must be a valid nick or channel name; otherwise Pieces builds
    // no line.
    std::optional<QString> ResolveTarget(const QString& target) const {
        if (target.isEmpty()) {
            return channel_;
        }
        if (target.trimmed().isEmpty()) {
            return std::nullopt;
        }
        for (QChar c : target) {
            if (c.unicode() <= 0x20 || c == u',' || c.unicode() == 0x7F) {
                return std::nullopt;
            }
        }
        if (IsValidNick(target) || IsValidChannelName(target)) {
            return target;
        }
        return std::nullopt;
    }

    // While joining, arrivals go silently into pending_. Otherwise only a new nick in InChannel
    // emits signals, so a repeated JOIN emits nothing.
    void AddMember(const QString& nick) {
        if (joining_) {
            pending_.insert(IrcLower(nick), nick);
            return;
        }
        if (state_ != State::InChannel || members_.contains(IrcLower(nick))) {
            return;
        }
        members_.insert(IrcLower(nick), nick);
        emit q_->memberJoined(nick);
        emit q_->membersChanged();
    }

    void RemoveMember(const QString& nick) {
        if (joining_) {
            pending_.remove(IrcLower(nick));
            return;
        }
        const auto it = members_.constFind(IrcLower(nick));
        if (it == members_.constEnd()) {
            return;
        }
        // The spelling stored in the list, not the incoming one, is emitted.
        const QString listed = it.value();
        members_.erase(it);
        emit q_->memberLeft(listed);
        emit q_->membersChanged();
    }

    // Renames `oldNick` in `list`; false when it was not there.
    static bool RenameIn(QHash<QString, QString>* list, const QString& oldNick,
                         const QString& newNick) {
        if (!list->remove(IrcLower(oldNick))) {
            return false;
        }
        // The new nick is keyed by its own IRC lower case, so a change in case alone still works:
        // "bob" to "Bob" removes the key and inserts it again with the new spelling.
        list->insert(IrcLower(newNick), newNick);
        return true;
    }

    void ClearMembers() {
        pending_.clear();
        // membersChanged fires only when there was something to clear.
        if (!members_.isEmpty()) {
            members_.clear();
            emit q_->membersChanged();
        }
    }

    void SetNick(const QString& nick) {
        // Emits only on an actual change, so callers may set the nick without checking it first.
        if (nick == nick_) {
            return;
        }
        nick_ = nick;
        emit q_->ownNickChanged(nick);
    }

    void SetState(State state) {
        // Emits stateChanged only on an actual change.
        if (state == state_) {
            return;
        }
        state_ = state;
        emit q_->stateChanged(state);
    }

    IrcConnection* q_;
    Settings settings_;
    QString wantedNick_;
    FloodGate gate_;
    // The pause before the next retry or rejoin. Lost and OnLeave double it, and Start and
    // OnNamesEnd reset it.
    milliseconds pause_;
    QTcpSocket* socket_ = nullptr;
    bool everConnected_ = false;
    // Set by the welcome. It gates the keep-alive PING, the extra error notices and the nick
    // fallback.
    bool registered_ = false;
    // True from our own JOIN until the end of the names list; while it is set, member changes go
    // to pending_.
    bool joining_ = false;
    bool pingOutstanding_ = false;
    // Set when an overlong partial line was dropped, so the data up to the next LF is skipped.
    bool discarding_ = false;
    int nickAttempts_ = 0;
    int maxNickLength_ = 30;
    // ERROR text received after the welcome, used as the reason when the socket then closes.
    QString lastError_;
    QByteArray receive_;
    std::deque<QByteArray> queue_;
    std::deque<std::pair<qint64, QByteArray>> carried_;  // unsent messages of a lost connection
    QHash<QString, QString> members_;                    // IRC lower case → nick as shown
    QHash<QString, QString> pending_;  // the list being filled by NAMES while joining
    QTimer sendTimer_;
    QTimer retryTimer_;
    QTimer rejoinTimer_;
    QTimer watchdog_;
    // Milliseconds since construction, used to age carried lines and to space CTCP replies.
    QElapsedTimer clock_;
    qint64 lastCtcpReplyMs_ = -1;
};

IrcConnection::IrcConnection(Settings settings, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(this, std::move(settings))) {}

// Defined here, where Impl is complete, so that the unique_ptr can destroy it; Impl's destructor
// sends QUIT.
IrcConnection::~IrcConnection() = default;

void IrcConnection::Start() {
    d_->Start();
}
void IrcConnection::Stop(const QString& quitMessage) {
    d_->Stop(quitMessage);
}
IrcConnection::State IrcConnection::state() const {
    return d_->state_;
}
QString IrcConnection::Nick() const {
    return d_->nick_;
}
bool IrcConnection::IsMe(const QString& nick) const {
    return d_->IsMe(nick);
}
QString IrcConnection::Channel() const {
    return d_->channel_;
}
QString IrcConnection::FailureReason() const {
    return d_->failure_;
}
QStringList IrcConnection::Members() const {
    return d_->Members();
}
bool IrcConnection::IsMember(const QString& nick) const {
    return d_->IsMember(nick);
}

QList<QByteArray> IrcConnection::Pieces(const QString& target, const QString& text) const {
    return d_->Pieces(target, text);
}

int IrcConnection::QueueRoom() const {
    return d_->QueueRoom();
}

bool IrcConnection::SendMessage(const QString& target, const QString& text) {
    return d_->SendMessage(target, text);
}

// Applies the same BlankControls filter that Pieces uses, so callers can show text in the form
// that is queued.
QString IrcConnection::OutgoingText(const QString& text) {
    return BlankControls(text);
}

}  // namespace velmora

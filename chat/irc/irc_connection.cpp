// The IRC connection's life: the socket (plain or TLS), reconnecting with a growing pause, the
// keep-alive, paced writing and reading in slices. These share the Impl's timers and socket
// signals, so they are kept together; what the server's lines mean is in
// irc_connection_lines.cpp, the socket-free rules in irc_protocol, outgoing_queue and
// channel_roster.
#include "chat/irc/irc_connection.h"

#include "chat/irc/irc_connection_impl.h"
#include "chat/irc/irc_text.h"
#include "chat/irc/privmsg_lines.h"
#include "chat/irc/tls_trust.h"

#include <algorithm>
#include <cstring>

namespace irc {

namespace {

using std::chrono::milliseconds;

// A line from the server without LF that grows beyond this is dropped up to its LF.
constexpr qsizetype kMaxReceiveLine = 64 * 1024;
// Bytes taken from the socket at a time (a turn of the event loop handles the lines of one such
// read), and what Qt's socket may hold beyond them.
constexpr qint64 kReadChunk = 256 * 1024;
constexpr qint64 kSocketBuffer = 4 * kReadChunk;

}  // namespace

IrcConnection::Impl::Impl(IrcConnection* q, Settings settings)
    : q_(q),
      settings_(std::move(settings)),
      pause_(settings_.firstReconnectPause),
      out_(settings_.queueLimit, settings_.burst, settings_.lineInterval, settings_.sendBudget,
           settings_.serverReadRate),
      roster_(QString()) {
    wantedNick_ = MakeValidNick(settings_.nick);
    nick_ = wantedNick_;
    QString channel = settings_.channel.trimmed();
    if (!channel.isEmpty() && !QStringLiteral("#&+!").contains(channel.front())) {
        channel.prepend(u'#');
    }
    channel_ = channel;
    roster_ = ChannelRoster(channel_);
    roster_.SetOwnNick(nick_);
    sendTimer_.setSingleShot(true);
    retryTimer_.setSingleShot(true);
    rejoinTimer_.setSingleShot(true);
    watchdog_.setSingleShot(true);
    ingestTimer_.setSingleShot(true);
    QObject::connect(&ingestTimer_, &QTimer::timeout, q_, [this] { OnReadyRead(); });
    loginTimer_.setSingleShot(true);
    QObject::connect(&sendTimer_, &QTimer::timeout, q_, [this] { Pump(); });
    QObject::connect(&retryTimer_, &QTimer::timeout, q_, [this] { Connect(); });
    QObject::connect(&rejoinTimer_, &QTimer::timeout, q_, [this] { Rejoin(); });
    QObject::connect(&watchdog_, &QTimer::timeout, q_, [this] { OnWatchdog(); });
    QObject::connect(&loginTimer_, &QTimer::timeout, q_, [this] {
        if (login_) {
            ApplyLogin(login_->GiveUp());
        }
    });
    QObject::connect(&reclaimTimer_, &QTimer::timeout, q_, [this] {
        // Not while lines wait: the question can wait for the next round.
        if (registered_ && reclaimable_ && !roster_.IsMe(wantedNick_) && out_.IsEmpty()) {
            Enqueue("ISON " + wantedNick_.toUtf8());
        }
    });
    clock_.start();
}

IrcConnection::Impl::~Impl() {
    Detach(/*sayQuit=*/true, QString());
}

QString IrcConnection::Impl::PauseText(milliseconds pause) {
    if (pause.count() % 1000 == 0) {
        return QString::number(pause.count() / 1000);
    }
    return QString::number(pause.count() / 1000.0, 'f', 1);
}

void IrcConnection::Impl::Start() {
    if (state_ == State::Connecting || state_ == State::Registering || state_ == State::InChannel ||
        state_ == State::WaitingRetry) {
        return;
    }
    failure_.clear();
    pause_ = settings_.firstReconnectPause;
    if (!IsValidChannelName(channel_)) {
        Fail(QStringLiteral("The channel name \"%1\" cannot be used.").arg(channel_));
        return;
    }
    if (settings_.password.contains('\r') || settings_.password.contains('\n') ||
        settings_.password.contains('\0')) {
        Fail(QStringLiteral("The password holds a line break or a NUL."));
        return;
    }
    if (!settings_.account.isEmpty() && !IsValidNick(settings_.account)) {
        Fail(QStringLiteral("The account name \"%1\" cannot be used.")
                 .arg(BlankControls(settings_.account)));
        return;
    }
    if (settings_.tls && !QSslSocket::supportsSsl()) {
        // Never fall back to plain text: the user asked for TLS.
        Fail(QStringLiteral("TLS is not available on this system (%1); not connecting without it.")
                 .arg(QSslSocket::sslLibraryVersionString()));
        return;
    }
    Connect();
}

void IrcConnection::Impl::Stop(const QString& quitMessage) {
    if (state_ == State::Stopped) {
        return;
    }
    retryTimer_.stop();
    rejoinTimer_.stop();
    out_.DropCarried();
    Detach(/*sayQuit=*/true, quitMessage);
    ClearMembers();
    SetState(State::Stopped);
}

QList<QByteArray> IrcConnection::Impl::Pieces(const QString& target, const QString& text) const {
    const std::optional<QString> to = ResolveTarget(target, channel_);
    return to ? PrivmsgLines(*to, text) : QList<QByteArray>();
}

bool IrcConnection::Impl::SendMessage(const QString& target, const QString& text) {
    return SendLines(Pieces(target, text));
}

quint64 IrcConnection::Impl::AskTaken() {
    out_.AskTaken();
    Pump();
    return out_.Pushed();
}

void IrcConnection::Impl::Connect() {
    Detach(/*sayQuit=*/false, QString());
    socket_ = new QSslSocket(q_);
    if (settings_.tls) {
        // Nothing is sent before the handshake is done and the certificate taken.
        QObject::connect(socket_, &QSslSocket::encrypted, q_, [this] { OnConnected(); });
        QObject::connect(socket_, &QSslSocket::sslErrors, q_,
                         [this](const QList<QSslError>& errors) { OnSslErrors(errors); });
        if (!settings_.caCertificates.isEmpty()) {
            QSslConfiguration tls = socket_->sslConfiguration();
            tls.addCaCertificates(settings_.caCertificates);
            socket_->setSslConfiguration(tls);
        }
    } else {
        QObject::connect(socket_, &QTcpSocket::connected, q_, [this] { OnConnected(); });
    }
    // Qt takes in at most this much ahead of the lines being handled; the rest waits in the
    // system's socket buffer. Unbounded, a burst piles up in ever new memory faster than it is
    // read, and every page of it costs a fault.
    socket_->setReadBufferSize(kSocketBuffer);
    QObject::connect(socket_, &QTcpSocket::readyRead, q_, [this] { OnReadyRead(); });
    QObject::connect(socket_, &QTcpSocket::errorOccurred, q_,
                     [this](QAbstractSocket::SocketError) { OnSocketGone(); });
    QObject::connect(socket_, &QTcpSocket::disconnected, q_, [this] { OnSocketGone(); });
    everConnected_ = false;
    SetState(State::Connecting);
    watchdog_.start(settings_.pingTimeout);
    if (settings_.tls) {
        socket_->connectToHostEncrypted(settings_.host, settings_.port);
    } else {
        socket_->connectToHost(settings_.host, settings_.port);
    }
}

void IrcConnection::Impl::OnSslErrors(const QList<QSslError>& errors) {
    const TlsVerdict verdict =
        JudgeCertificate(errors, socket_->peerCertificate(), settings_.acceptedCertificates);
    if (verdict.accept) {
        socket_->ignoreSslErrors(errors);
    } else {
        tlsRefusal_ = verdict.refusal;  // the handshake fails next; OnSocketGone tells why
    }
}

void IrcConnection::Impl::OnConnected() {
    everConnected_ = true;
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    receive_.clear();
    receivePos_ = 0;
    closing_ = false;
    discarding_ = false;
    registered_ = false;
    ClearMembers();
    nickAttempts_ = 0;
    askedNick_.clear();
    maxNickLength_ = kLongestNick;
    out_.Restart();
    pingOutstanding_ = false;
    // No PING before the welcome (servers penalise commands of unregistered clients): the
    // registration gets the whole keep-alive time at once.
    watchdog_.start(settings_.idlePing + settings_.pingTimeout);
    SetState(State::Registering);
    SetNick(wantedNick_);
    reclaimable_ = true;
    QByteArray serverPassword = settings_.password;
    if (!settings_.account.isEmpty()) {
        // The password is the account's; the server hears it only through SASL.
        serverPassword.clear();
        login_.emplace(settings_.account, settings_.password);
        out_.Push(SaslLogin::FirstLine());
        loginTimer_.start(settings_.loginTimeout);
    }
    for (const QByteArray& line : RegistrationLines(serverPassword, nick_, settings_.realName)) {
        out_.Push(line);
    }
    Pump();
}

void IrcConnection::Impl::OnSocketGone() {
    if (!socket_) {
        return;
    }
    closing_ = true;
    if (!IngestSlice()) {
        ingestTimer_.start(0);  // the lines that came before the close are handled first
        return;
    }
    if (!socket_) {
        return;  // a line read just now ended the connection
    }
    if (!tlsRefusal_.isEmpty()) {
        const QString refusal = tlsRefusal_;  // Fail forgets it with the socket
        Fail(refusal);                        // trying again would meet the same certificate
        return;
    }
    const QString reason = lastError_.isEmpty() ? socket_->errorString() : lastError_;
    Lost(reason);
}

void IrcConnection::Impl::Lost(const QString& reason, milliseconds atLeast) {
    if (state_ != State::Connecting && state_ != State::Registering && state_ != State::InChannel) {
        return;
    }
    const bool wasConnected = everConnected_;
    // Messages that had not gone out yet wait for the connection to come back.
    const int unsent = out_.CarryOver(clock_.elapsed());
    Detach(/*sayQuit=*/false, QString());
    ClearMembers();
    rejoinTimer_.stop();
    milliseconds pause = NextPause();
    if (pause < atLeast) {
        // The pauses grow from the server's own.
        pause = atLeast;
        pause_ =
            std::max(pause_, std::min(atLeast * 2, std::max(settings_.maxReconnectPause, atLeast)));
    }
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
                    .arg(OutgoingQueue::kCarryMs / 1000);
    }
    retryTimer_.start(pause);
    emit q_->notice(text);
}

std::chrono::milliseconds IrcConnection::Impl::NextPause() {
    const milliseconds pause = pause_;
    pause_ = std::min(pause_ * 2, settings_.maxReconnectPause);
    return pause;
}

void IrcConnection::Impl::Fail(const QString& reason) {
    retryTimer_.stop();
    rejoinTimer_.stop();
    out_.DropCarried();
    Detach(/*sayQuit=*/false, QString());
    ClearMembers();
    failure_ = reason;
    SetState(State::Failed);
    emit q_->notice(reason);
}

void IrcConnection::Impl::Detach(bool sayQuit, const QString& quitMessage) {
    watchdog_.stop();
    loginTimer_.stop();
    reclaimTimer_.stop();
    login_.reset();
    tlsRefusal_.clear();
    sendTimer_.stop();
    out_.Clear();
    ingestTimer_.stop();
    receive_.clear();
    receivePos_ = 0;
    closing_ = false;
    discarding_ = false;
    registered_ = false;
    lastError_.clear();
    if (!socket_) {
        return;
    }
    QSslSocket* socket = socket_;
    socket_ = nullptr;
    QObject::disconnect(socket, nullptr, q_, nullptr);
    if (sayQuit && socket->state() == QAbstractSocket::ConnectedState) {
        // The QUIT goes ahead of our queue. The server may still hold lines of ours it has not
        // read: closing now would lose the QUIT behind them, so the server closes once it has
        // read it, or we do after a few seconds.
        socket->write(QuitLine(quitMessage) + "\r\n");
        socket->flush();
        IrcConnection* q = q_;
        auto done = [q, socket] {
            if (socket->property("quitDone").toBool()) {
                return;
            }
            socket->setProperty("quitDone", true);
            socket->abort();
            socket->deleteLater();
            emit q->quitDone();
        };
        QObject::connect(socket, &QTcpSocket::disconnected, q_, done, Qt::QueuedConnection);
        QObject::connect(socket, &QTcpSocket::errorOccurred, q_, done, Qt::QueuedConnection);
        QTimer::singleShot(3000, socket, done);
        return;
    }
    socket->abort();
    socket->deleteLater();
}

void IrcConnection::Impl::OnWatchdog() {
    if (state_ == State::Connecting) {
        const bool handshaking =
            socket_ && settings_.tls && socket_->state() == QAbstractSocket::ConnectedState;
        Lost((handshaking ? QStringLiteral("no TLS handshake within %1 s")
                          : QStringLiteral("no answer within %1 s"))
                 .arg(PauseText(settings_.pingTimeout)));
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
        WriteNow("PING :velmora");
        watchdog_.start(settings_.pingTimeout);
        return;
    }
    Lost(QStringLiteral("the server did not answer for %1 s")
             .arg(PauseText(settings_.idlePing + settings_.pingTimeout)));
}

void IrcConnection::Impl::WriteNow(const QByteArray& line) {
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) {
        socket_->write(line + "\r\n");
    }
}

void IrcConnection::Impl::Pump() {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    milliseconds wait{0};
    const quint64 written = out_.Written();
    while (const std::optional<QByteArray> line = out_.TakeReady(FloodGate::Clock::now(), &wait)) {
        socket_->write(*line + "\r\n");
    }
    if (out_.HasWork()) {
        sendTimer_.start(std::max(milliseconds(1), wait));
    }
    if (out_.Written() != written) {
        emit q_->linesWritten(out_.Written());
    }
}

void IrcConnection::Impl::Enqueue(const QByteArray& line) {
    out_.Push(line);
    Pump();
}

void IrcConnection::Impl::OnReadyRead() {
    if (!socket_) {
        return;
    }
    pingOutstanding_ = false;
    if (registered_) {
        watchdog_.start(settings_.idlePing);
    }
    if (IngestSlice()) {
        if (closing_ && socket_) {
            closing_ = false;
            OnSocketGone();
        }
    } else if (socket_) {
        ingestTimer_.start(0);
    }
}

bool IrcConnection::Impl::IngestSlice() {
    const bool done = IngestLines();
    DeliverTalk();
    return done;
}

bool IrcConnection::Impl::DeliverTalk() {
    const QTcpSocket* reading = socket_;
    if (!talk_.isEmpty()) {
        emit q_->channelTalk(talk_);
        talk_.Clear();
    }
    return socket_ != nullptr && socket_ == reading;
}

bool IrcConnection::Impl::IngestLines() {
    const QTcpSocket* reading = socket_;
    bool read = false;  // a chunk was read in this call
    while (socket_ == reading) {
        const qsizetype lf = receive_.indexOf('\n', receivePos_);
        if (lf < 0) {
            // Everything here is handled but an unfinished line: keep it, and read on. It moves
            // to the front of the same buffer, which is never given back while reading.
            const qsizetype rest = receive_.size() - receivePos_;
            if (receivePos_ > 0) {
                std::memmove(receive_.data(), receive_.constData() + receivePos_, size_t(rest));
                receive_.truncate(rest);
            }
            receivePos_ = 0;
            if (receive_.size() > kMaxReceiveLine) {
                receive_.truncate(0);
                discarding_ = true;
            }
            if (socket_->bytesAvailable() <= 0) {
                return true;
            }
            if (read) {
                return false;  // the next chunk waits for the next turn of the event loop
            }
            read = true;
            // Straight into the buffer, without a copy on the way.
            const qsizetype had = receive_.size();
            const qint64 want = std::min(socket_->bytesAvailable(), kReadChunk);
            if (receive_.capacity() < had + want) {
                receive_.reserve(kMaxReceiveLine + kReadChunk + 1);
            }
            receive_.resize(had + want);
            const qint64 got = socket_->read(receive_.data() + had, want);
            receive_.resize(had + std::max<qint64>(got, 0));
            if (got <= 0) {
                return true;
            }
            continue;
        }
        const qsizetype from = receivePos_;
        receivePos_ = lf + 1;
        if (discarding_) {
            discarding_ = false;
            continue;
        }
        qsizetype length = lf - from;
        if (length > 0 && receive_.at(lf - 1) == '\r') {
            --length;
        }
        // Read in place: what the line makes happen may end the connection and clear receive_,
        // so HandleLine takes what it needs out of the line before it lets anyone know.
        HandleLine(QByteArrayView(receive_.constData() + from, length));
    }
    return true;  // the connection ended while handling a line; receive_ was cleared
}

void IrcConnection::Impl::ClearMembers() {
    OnTopic(QString());
    if (roster_.Clear()) {
        emit q_->membersChanged();
    }
}

void IrcConnection::Impl::SetNick(const QString& nick) {
    roster_.SetOwnNick(nick);
    if (nick == nick_) {
        return;
    }
    nick_ = nick;
    emit q_->ownNickChanged(nick);
}

void IrcConnection::Impl::SetState(State state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    emit q_->stateChanged(state);
}

IrcConnection::IrcConnection(Settings settings, QObject* parent)
    : QObject(parent), d_(std::make_unique<Impl>(this, std::move(settings))) {}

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
    return d_->roster().IsMe(nick);
}
QString IrcConnection::Channel() const {
    return d_->channel_;
}
QString IrcConnection::FailureReason() const {
    return d_->failure_;
}
QStringList IrcConnection::Members() const {
    return d_->roster().Members();
}
std::vector<ChannelMember> IrcConnection::Listing() const {
    return d_->roster().Listing();
}
QString IrcConnection::PrefixMarks() const {
    return d_->roster().PrefixMarks();
}
bool IrcConnection::IsMember(const QString& nick) const {
    return d_->roster().IsMember(nick);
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

quint64 IrcConnection::AskTaken() {
    return d_->AskTaken();
}

quint64 IrcConnection::QueuedLines() const {
    return d_->QueuedLines();
}

quint64 IrcConnection::WrittenLines() const {
    return d_->WrittenLines();
}

QString IrcConnection::OutgoingText(const QString& text) {
    return BlankControls(text);
}

}  // namespace irc

// A bare IRC client for tests that must do what the IRC library never does: write many lines at
// once with no pacing (a flooder), or talk to services and read the numerics they cause (register
// a nick with NickServ, WHOIS). It keeps every line the server sent and answers PING.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <vector>

namespace chat_test {

class RawIrcClient {
public:
    // Connects and registers as `nick`; false when the server has not welcomed it in time.
    bool Connect(quint16 port, const QByteArray& nick) {
        nick_ = nick;
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { Read(); });
        socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket_.waitForConnected(5000)) {
            return false;
        }
        Send("NICK " + nick + "\r\nUSER " + nick + " 0 * :test");
        return !WaitFor([](const QByteArray& line) { return line.contains(" 001 "); }, 20000)
                    .isEmpty();
    }
    // Writes `lines` (CRLF apart, the last one's added) in one piece.
    void Send(const QByteArray& lines) { socket_.write(lines + "\r\n"); }
    // The first line from now on, or among those not yet waited for, that `match` takes; empty
    // after `timeoutMs` without one.
    QByteArray WaitFor(const std::function<bool(const QByteArray&)>& match, int timeoutMs) {
        QByteArray found;
        (void)QTest::qWaitFor(
            [&] {
                for (; next_ < lines_.size(); ++next_) {
                    if (match(lines_[next_])) {
                        found = lines_[next_++];
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }
    // Every line the server sent so far.
    const std::vector<QByteArray>& lines() const { return lines_; }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

private:
    void Read() {
        buffer_ += socket_.readAll();
        for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
            const QByteArray line = buffer_.left(end).trimmed();
            buffer_.remove(0, end + 1);
            if (line.startsWith("PING ")) {
                Send("PONG " + line.mid(5));
            }
            lines_.push_back(line);
        }
    }

    QTcpSocket socket_;
    QByteArray nick_;
    QByteArray buffer_;
    std::vector<QByteArray> lines_;
    size_t next_ = 0;
};

}  // namespace chat_test

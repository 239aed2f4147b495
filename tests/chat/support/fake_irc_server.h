// A scripted IRC server on a loopback port for what ngircd does not do on request: endless
// lines, kicks, forced nick changes, ERROR with a close, capability and login answers. One client
// at a time; what it sent is kept for the test to look at.
#pragma once

#include <QtCore/qtestsupport_core.h>
#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

namespace chat_test {

class FakeServer {
public:
    FakeServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections_;
                client_ = s;
                got_.clear();
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                    if (s == client_) {
                        got_ += s->readAll();
                    }
                });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    int connections() const { return connections_; }
    // What the client sent since the last answered JOIN (or the last connection).
    const QByteArray& got() const { return got_; }
    void Forget() { got_.clear(); }
    bool WaitForLine(const QByteArray& line) {
        return QTest::qWaitFor([&] { return got_.contains(line + "\r\n"); }, 20000);
    }
    void Send(const QByteArray& bytes) {
        client_->write(bytes);
        client_->flush();
    }
    void Close() { client_->disconnectFromHost(); }
    // Answers the registration and the JOIN of `nick`, with `others` in the channel.
    bool Welcome(const QByteArray& nick, const QByteArray& others) {
        if (!WaitForLine("USER velmora 0 * :Velmora")) {
            return false;
        }
        Send(":fake 001 " + nick + " :Welcome\r\n");
        return AnswerJoin(nick, others);
    }
    bool AnswerJoin(const QByteArray& nick, const QByteArray& others) {
        if (!WaitForLine("JOIN #velmora")) {
            return false;
        }
        got_.clear();
        Send(":" + nick + "!a@h JOIN :#velmora\r\n:fake 353 " + nick + " = #velmora :" + nick +
             " " + others + "\r\n:fake 366 " + nick + " #velmora :End of NAMES list\r\n");
        return true;
    }

private:
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    QByteArray got_;
    int connections_ = 0;
};

}  // namespace chat_test

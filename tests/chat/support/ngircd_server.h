// A private ngircd for tests: its own configuration in a temporary folder, on a free loopback
// port that stays the same across Restart, run with QProcess. The server counts as started when
// its log says it listens on that port; when another program took the port first (tests run in
// parallel), another free port is tried.
//
// With a certificate and key it listens for TLS on a second free port too; with peers it links
// to other test servers of the same network ([Server] blocks).
//
// ngircd started as root switches to user nobody, so the folder and the configuration are made
// readable for everyone. With its default limits ngircd serves a client about three lines a
// second and disconnects a client that sends a line over 512 bytes.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/types.h>
#include <memory>
#include <vector>

namespace chat_test {

class NgircdServer {
public:
    struct Options {
        QByteArray password;  // the server password ([Global] Password); empty for none
        QString binary = QStringLiteral("/usr/sbin/ngircd");
        quint16 port = 0;                      // the first port to try; 0: any free one
        QByteArray name = "irc.velmora.test";  // the server's name on its network
        // TLS: the certificate chain, its key and Diffie-Hellman parameters (PEM files readable
        // by everyone); empty for none.
        QString certificateFile, keyFile, dhFile;
        // Servers of the same network. A peer with a port is connected to; one without waits to
        // be connected. Both ends name the same password.
        struct Peer {
            QByteArray name;
            quint16 port = 0;
            QByteArray password;
        };
        std::vector<Peer> peers;
    };

    NgircdServer() = default;
    explicit NgircdServer(Options options) : options_(std::move(options)) {}
    ~NgircdServer() { Stop(); }
    NgircdServer(const NgircdServer&) = delete;
    NgircdServer& operator=(const NgircdServer&) = delete;

    // Starts the server and waits (up to 10 s an attempt) until it listens on its port.
    bool Start(QString* error = nullptr) {
        if (process_) {
            return true;
        }
        if (!dir_) {
            dir_ = std::make_unique<QTemporaryDir>();
            if (!dir_->isValid()) {
                return Failed(error, QStringLiteral("no temporary folder"));
            }
            QFile::setPermissions(dir_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther);
        }
        // A restart keeps its port, as its clients come back to it.
        const bool keepPort = port_ != 0;
        for (int attempt = 1;; ++attempt) {
            if (!keepPort) {
                port_ = attempt == 1 && options_.port != 0 ? options_.port : FreePort();
                tlsPort_ = options_.certificateFile.isEmpty() ? 0 : FreePort();
                if (port_ == 0 || (tlsPort_ == 0 && !options_.certificateFile.isEmpty())) {
                    return Failed(error, QStringLiteral("no free port"));
                }
            }
            const Launch launch = RunOnce(error);
            if (launch == Launch::Listening) {
                return true;
            }
            if (launch == Launch::Failed || attempt == kAttempts) {
                if (launch == Launch::PortTaken) {
                    Failed(error, QStringLiteral("port %1 stayed taken").arg(port_));
                }
                return false;
            }
            if (keepPort) {
                QThread::msleep(200);  // the old server's socket may still be going away
            }
        }
    }

    // Ends the server (SIGTERM, so it says ERROR to its clients; SIGKILL after 5 s).
    void Stop() {
        if (!process_) {
            return;
        }
        Resume();
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
        process_.reset();
    }

    // Stop, then Start on the same port.
    bool Restart(QString* error = nullptr) {
        Stop();
        return Start(error);
    }

    // Freezes the running server (SIGSTOP) so that it answers nothing, and lets it go on.
    void Pause() {
        if (process_ && !paused_) {
            ::kill(static_cast<pid_t>(process_->processId()), SIGSTOP);
            paused_ = true;
        }
    }
    void Resume() {
        if (process_ && paused_) {
            ::kill(static_cast<pid_t>(process_->processId()), SIGCONT);
            paused_ = false;
        }
    }

    quint16 port() const { return port_; }
    quint16 tlsPort() const { return tlsPort_; }
    // Waits until the link with the peer `name` is up and both have told each other their
    // users and channels.
    bool WaitForLink(const QByteArray& name, int ms = 10000) {
        const QByteArray done = "Synchronization with \"" + name + "\" done";
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (output().contains(done)) {
                return true;
            }
            if (!process_ || process_->state() != QProcess::Running) {
                return false;
            }
            process_->waitForReadyRead(50);
        }
        return false;
    }
    bool running() const { return process_ && process_->state() == QProcess::Running; }
    // What ngircd wrote so far (its log, as it runs with -n).
    QByteArray output() const {
        if (process_) {
            log_ += process_->readAll();
        }
        return log_;
    }

private:
    enum class Launch { Listening, PortTaken, Failed };
    static constexpr int kAttempts = 10;

    // One run of ngircd on port_, until its log says it listens there, or it ends.
    Launch RunOnce(QString* error) {
        const QString conf = dir_->filePath(QStringLiteral("test.conf"));
        if (!WriteConfig(conf)) {
            Failed(error, QStringLiteral("cannot write ") + conf);
            return Launch::Failed;
        }
        log_.clear();
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::MergedChannels);
        process_->start(options_.binary, {QStringLiteral("-n"), QStringLiteral("-f"), conf});
        if (!process_->waitForStarted(5000)) {
            const QString why = process_->errorString();
            process_.reset();
            Failed(error, QStringLiteral("ngircd did not start: ") + why);
            return Launch::Failed;
        }
        const QByteArray listening =
            "Now listening on [127.0.0.1]:" + QByteArray::number(port_) + " ";
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            const QByteArray tlsListening =
                "Now listening on [127.0.0.1]:" + QByteArray::number(tlsPort_) + " ";
            if (output().contains(listening) &&
                (tlsPort_ == 0 || output().contains(tlsListening))) {
                return Launch::Listening;
            }
            if (process_->state() != QProcess::Running) {
                const QByteArray log = output();
                process_.reset();
                if (log.contains("Can't bind socket")) {
                    return Launch::PortTaken;
                }
                Failed(error, QStringLiteral("ngircd exited: ") + QString::fromLocal8Bit(log));
                return Launch::Failed;
            }
            process_->waitForReadyRead(50);  // a short pause that also notices an exit
        }
        Stop();
        Failed(error, QStringLiteral("ngircd does not listen on port %1").arg(port_));
        return Launch::Failed;
    }

    static bool Failed(QString* error, const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    }

    static quint16 FreePort() {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            return 0;
        }
        const quint16 port = server.serverPort();
        server.close();
        return port;
    }

    bool WriteConfig(const QString& path) const {
        QByteArray text;
        text += "[Global]\n";
        text += "Name = " + options_.name + "\n";
        text += "Info = Velmora test server\n";
        text += "AdminInfo1 = Velmora tests\n";
        text += "AdminInfo2 = Loopback\n";
        text += "AdminEMail = nobody@velmora.test\n";
        text += "Listen = 127.0.0.1\n";
        text += "Ports = " + QByteArray::number(port_) + "\n";
        text += "MotdPhrase = \"Velmora test server\"\n";
        if (!options_.password.isEmpty()) {
            text += "Password = " + options_.password + "\n";
        }
        text += "[Limits]\n";
        text += "MaxConnectionsIP = 0\n";
        text += "MaxNickLength = 30\n";
        text += "PingTimeout = 120\n";
        text += "PongTimeout = 20\n";
        text += "[Options]\n";
        text += "DNS = no\n";
        text += "Ident = no\n";
        text += "PAM = no\n";
        if (tlsPort_ != 0) {
            text += "[SSL]\n";
            text += "CertFile = " + QFile::encodeName(options_.certificateFile) + "\n";
            text += "KeyFile = " + QFile::encodeName(options_.keyFile) + "\n";
            text += "DHFile = " + QFile::encodeName(options_.dhFile) + "\n";
            text += "Ports = " + QByteArray::number(tlsPort_) + "\n";
        }
        for (const Options::Peer& peer : options_.peers) {
            text += "[Server]\n";
            text += "Name = " + peer.name + "\n";
            text += "Host = 127.0.0.1\n";
            if (peer.port != 0) {
                text += "Port = " + QByteArray::number(peer.port) + "\n";
            }
            text += "MyPassword = " + peer.password + "\n";
            text += "PeerPassword = " + peer.password + "\n";
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text) != text.size()) {
            return false;
        }
        file.close();
        return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }

    Options options_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    quint16 tlsPort_ = 0;
    bool paused_ = false;
    mutable QByteArray log_;
};

}  // namespace chat_test

// The floor of the ingest benchmarks: a bare IRC reader that joins as Kim and splits what it reads
// into lines, copying each as a client must at least do, and counts them.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>

class BareIrcReader {
public:
    // `readBufferBytes` bounds Qt's socket buffer; 0 leaves it unbounded.
    explicit BareIrcReader(quint16 port, qint64 readBufferBytes = 0) {
        socket_.setReadBufferSize(readBufferBytes);
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.waitForConnected(5000);
        socket_.write("NICK Kim\r\nUSER Kim 0 * :Kim\r\nJOIN #velmora\r\n");
        socket_.flush();
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            pending_.append(socket_.readAll());
            qsizetype from = 0;
            for (qsizetype lf; (lf = pending_.indexOf('\n', from)) >= 0; from = lf + 1) {
                QByteArray line(pending_.constData() + from, lf - from);
                benchmark::DoNotOptimize(line);
                ++lines_;
            }
            pending_.remove(0, from);
        });
    }

    // Lines read after the welcome, the JOIN and the names: below 0 until those are in.
    qint64 lines() const { return lines_; }

private:
    QTcpSocket socket_;
    QByteArray pending_;
    qint64 lines_ = -4;
};

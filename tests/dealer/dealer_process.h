// velmora-dealer run as a program for the tests on real servers: its output is kept, and it is
// ended politely (SIGTERM, as an operator would) when the test is over.
// RODIR_DEALER_UNDER_TEST runs another build of the dealer, to compare.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace chat_test {

class DealerProcess {
public:
    ~DealerProcess() { Stop(); }

    // `server` as --server takes it ("127.0.0.1:6667", "ircs://localhost:6697").
    void Start(const QString& server, const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        const QString program =
            qEnvironmentVariable("RODIR_DEALER_UNDER_TEST", QStringLiteral(VELMORA_DEALER_BIN));
        process_.start(program, QStringList{"--server", server} + arguments);
        ASSERT_TRUE(process_.waitForStarted(5000));
    }
    void Stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000)) {
                process_.kill();
                process_.waitForFinished(2000);
            }
        }
    }
    // Everything it printed so far.
    QString Log() {
        log_ += QString::fromLocal8Bit(process_.readAll());
        return log_;
    }
    QProcess& process() { return process_; }

    // None of its avatars lost its connection or was refused.
    void ExpectNoAvatarLost() {
        const QString log = Log();
        EXPECT_FALSE(log.contains(QStringLiteral("lost"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("refused"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("cannot take part"))) << log.toStdString();
    }

private:
    QProcess process_;
    QString log_;
};

}  // namespace chat_test

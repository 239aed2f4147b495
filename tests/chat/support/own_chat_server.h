// What the end-to-end tests over a chat server start from: a scratch folder for the clients' and
// the program's files, an IRC server of the test's own, and avatars on it.
#pragma once

#include "chat/irc/irc_connection.h"
#include "ngircd_server.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class OwnChatServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // An avatar on the server, in #velmora.
    std::unique_ptr<irc::IrcConnection> Avatar(const QString& nick) {
        irc::IrcConnection::Settings s;
        s.port = server.port();
        s.nick = nick;
        auto avatar = std::make_unique<irc::IrcConnection>(s);
        avatar->Start();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return avatar->state() == irc::IrcConnection::State::InChannel; }, 10000));
        return avatar;
    }

    QTemporaryDir dir;
    chat_test::NgircdServer server;
};

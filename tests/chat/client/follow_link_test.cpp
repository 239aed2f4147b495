// The read of new text over the real socket: SocketLink against a LinkServer on a thread of its
// own. What came after the program's text arrives alone; a restarted client, a transcript that
// shrank, and new text that ends inside a character or a CR LF all bring the whole text, and the
// lines the program holds are always those of the whole text.
#include "chat/client/link_server.h"
#include "player/chatlink/link_session.h"
#include "player/chatlink/socket_link.h"
#include "player/chatlink/transcript.h"
#include "player/chatlink/transcript_follower.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>

namespace {

const QString kTitle = QStringLiteral("Rodir Edozaz");

class Host : public client::LinkHost {
public:
    QByteArray TranscriptText() const override {
        std::lock_guard lock(mutex_);
        return text_;
    }
    // The text in pieces of `pieceBytes` (all in one when 0), as a client that keeps its
    // transcript in pieces hands it out: the text after the program's may begin in any piece.
    QList<QByteArray> TranscriptPieces() const override {
        std::lock_guard lock(mutex_);
        if (pieceBytes_ == 0) {
            return {text_};
        }
        QList<QByteArray> pieces;
        for (qsizetype at = 0; at < text_.size(); at += pieceBytes_) {
            pieces.append(text_.mid(at, pieceBytes_));
        }
        return pieces;
    }
    QByteArray TranscriptSession() const override {
        std::lock_guard lock(mutex_);
        return session_;
    }
    client::SendResult Send(int, const QString&, const QString&) override { return {}; }
    void SetPieceBytes(qsizetype bytes) {
        std::lock_guard lock(mutex_);
        pieceBytes_ = bytes;
    }
    void Set(QByteArray text, QByteArray session) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
        session_ = std::move(session);
    }
    QByteArray Text() const { return TranscriptText(); }
    QByteArray Session() const { return TranscriptSession(); }

private:
    mutable std::mutex mutex_;
    QByteArray text_;
    QByteArray session_;
    qsizetype pieceBytes_ = 0;
};

class ServerThread {
public:
    ServerThread(Host& host, const QString& path) {
        anchor_.moveToThread(&thread_);
        thread_.start();
        Run([&] {
            server_ = new client::LinkServer(host);
            listening_ = server_->Listen(path, nullptr);
        });
    }
    ~ServerThread() {
        Run([this] { delete server_; });
        thread_.quit();
        thread_.wait();
    }
    bool listening() const { return listening_; }

private:
    void Run(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&anchor_, work, Qt::BlockingQueuedConnection);
    }
    QThread thread_;
    QObject anchor_;
    client::LinkServer* server_ = nullptr;
    bool listening_ = false;
};

struct Program {
    explicit Program(const QString& path)
        : link(path), session(link, kTitle, chatlink::LinkSession::Hooks{}) {
        session.Start();
    }
    chatlink::SocketLink link;
    chatlink::LinkSession session;
    chatlink::TranscriptFollower follower;
};

// The text as the whole-text read gives it, over a link of its own.
QString WholeText(const QString& path) {
    chatlink::SocketLink link(path);
    QString text;
    chatlink::LinkCallbacks callbacks;
    callbacks.onAllText = [&](const QString& t) { text = t; };
    link.InitLink(kTitle, callbacks);
    EXPECT_EQ(link.LinkGetAllText(kTitle), linkproto::kLinkSent);
    return text;
}

TEST(FollowLink, OnlyWhatCameAfterArrivesAndEveryFaultBringsTheWholeText) {
    const QByteArray start = "Kim: *** welcome ***\r\nAnn: hello \xE2\x99\xA0";
    const struct {
        const char* what;
        QByteArray added;    // appended to the transcript after the first read
        bool restart;        // the client runs anew, with a new session
        QByteArray replace;  // the transcript as it is now instead, when not empty
        bool followed;       // the text read after it is built on by the next read
        bool appended;       // the second read brought only what was new
    } cases[] = {
        {"new lines", "\r\nBob: hi\r\nCy: caf\xC3\xA9", false, {}, true, true},
        {"no new lines", "", false, {}, true, true},
        {"new lines, two of them Windows-1252",
         "\r\nBob: caf\xE9\r\nCy: \x80 and \xC3\xA9\r\nok",
         false,
         {},
         true,
         true},
        {"a client restarted between reads", "\r\nBob: hi", true, {}, true, false},
        {"a transcript that shrank", {}, false, "Zed: new", true, false},
        {"new text ending inside a UTF-8 sequence", "\r\nBob: caf\xC3", false, {}, false, false},
        {"new text ending in a CR, half of a CR LF", "\r\nBob: hi\r", false, {}, false, false},
    };
    for (const auto& c : cases) {
        for (const qsizetype pieceBytes : {0, 1, 3, 7}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(pieceBytes);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("link"));
            Host host;
            host.SetPieceBytes(pieceBytes);
            host.Set(start, "first");
            auto server = std::make_unique<ServerThread>(host, path);
            ASSERT_TRUE(server->listening());
            Program program(path);
            ASSERT_TRUE(program.session.ReadNewText(program.follower));
            EXPECT_EQ(program.follower.AllLines(), chatlink::SplitChatLines(WholeText(path)));
            EXPECT_EQ(program.follower.session(), QByteArray("first"));
            EXPECT_EQ(program.follower.heldBytes(), start.size());
            const quint64 firstRead = program.follower.generation();

            if (c.restart) {
                server.reset();
                host.Set(start + c.added, "second");
                server = std::make_unique<ServerThread>(host, path);
                ASSERT_TRUE(server->listening());
            } else if (!c.replace.isEmpty()) {
                host.Set(c.replace, host.Session());
            } else {
                host.Set(start + c.added, host.Session());
            }
            ASSERT_TRUE(program.session.ReadNewText(program.follower));
            EXPECT_EQ(program.follower.AllLines(), chatlink::SplitChatLines(WholeText(path)));
            EXPECT_EQ(program.follower.Text(), WholeText(path));
            EXPECT_EQ(program.follower.generation() == firstRead, c.appended);
            EXPECT_EQ(program.follower.session().isEmpty(), !c.followed);

            // A line more: the lines are still exactly those of the whole text.
            host.Set(host.Text() + "\r\nDee: later", host.Session());
            ASSERT_TRUE(program.session.ReadNewText(program.follower));
            EXPECT_EQ(program.follower.AllLines(), chatlink::SplitChatLines(WholeText(path)));
        }
    }
}

TEST(FollowLink, TheClientAnswersFromTheHeldBytesOnlyWhereALineEnds) {
    const QByteArray text = "Ann: a\r\nBob: b\r\nCy: c";
    const struct {
        const char* what;
        QByteArray session;
        qint64 held;
        qint64 from;  // 0: the whole text
    } cases[] = {
        {"at a CR LF", "s", 6, 6},
        {"at the second CR LF", "s", 14, 14},
        {"at the end", "s", text.size(), text.size()},
        {"nothing held", "s", 0, 0},
        {"inside a line", "s", 3, 0},
        {"between CR and LF", "s", 7, 0},
        {"past the end", "s", text.size() + 1, 0},
        {"another session", "t", 6, 0},
        {"no session", "", 6, 0},
    };
    for (const qsizetype pieceBytes : {0, 1, 3, 7}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("link"));
        Host host;
        host.SetPieceBytes(pieceBytes);
        host.Set(text, "s");
        ServerThread server(host, path);
        ASSERT_TRUE(server.listening());
        chatlink::SocketLink link(path);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(pieceBytes);
            chatlink::NewText update;
            ASSERT_EQ(link.LinkGetNewText(kTitle, c.session, c.held, &update),
                      linkproto::kLinkSent);
            EXPECT_EQ(update.session, QByteArray("s"));
            EXPECT_EQ(update.from, c.from);
            EXPECT_EQ(QString::fromUtf8(update.text), QString::fromUtf8(text.sliced(c.from)));
            EXPECT_EQ(update.bytes, text.size() - c.from);
        }
    }
}

}  // namespace

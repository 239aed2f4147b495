// The chat link to a chat client on this machine, over its local socket (see
// linkproto/link_wire.h and docs/link-protocol.md).
//
// Every operation blocks its thread: it sends one request and waits for the one answer, each wait
// bounded by the time-out. A big answer may take longer while its bytes keep arriving, up to the
// transfer limit. The connection is made on the first operation and made again after a failure,
// so a chat client started after the program is found later; the titles registered before are
// then registered again.
#pragma once

#include "common/linkproto/link_wire.h"
#include "common/linkproto/socket_path.h"
#include "player/chatlink/chat_link.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

namespace chatlink {

class SocketLink : public ChatLink {
public:
    explicit SocketLink(QString path = linkproto::DefaultLinkSocketPath(),
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~SocketLink() override;
    SocketLink(const SocketLink&) = delete;
    SocketLink& operator=(const SocketLink&) = delete;

    // Keeps the callbacks, then connects: 0 when a chat client answers, 7 when none runs.
    int InitLink(const QString& title, LinkCallbacks callbacks) override;
    int LinkRegister(const QString& title) override;
    int LinkGetAllText(const QString& title) override;
    int LinkCommunicate(const QString& title, int mode, const QString& target,
                        const QString& text) override;
    int LinkUnregister(const QString& title) override;
    int LinkGetNewText(const QString& title, const QByteArray& session, qint64 held,
                       NewText* out) override;
    // Closes the connection and forgets the registered titles.
    int KillLink() override;

    // How long one answer may keep arriving in all, however steadily its bytes come.
    void SetTransferLimit(std::chrono::milliseconds limit) { transferLimit_ = limit; }

    const QString& path() const { return path_; }
    bool connected() const { return fd_ >= 0; }
    // The status text of the last operation, e.g. "0 sent" or "7 not connected: ...".
    const QString& lastStatus() const { return lastStatus_; }

private:
    struct Answer {
        linkproto::Status status = linkproto::Status::Sent;
        QString explanation;
        QString text;  // the payload, decoded, when it was wanted
        // GetNewText: the payload's text decoded as UTF-8, its prefix, the text's byte count as
        // it came and its last bytes.
        QByteArray utf8;
        linkproto::NewTextPrefix prefix;
        qint64 textBytes = 0;
        QByteArray tail;
    };

    // Sends a request and reads its answer, connecting first when needed.
    linkproto::Status Call(const linkproto::LinkRequest& request, Answer* answer,
                           bool wantText = false);
    linkproto::Status Connect(Answer* answer);
    // One request and its answer on the open connection; closes it on any failure.
    linkproto::Status Exchange(const linkproto::LinkRequest& request, Answer* answer,
                               bool wantText = false);
    bool PeerHungUp() const;
    linkproto::Status Fail(linkproto::Status status, const QString& explanation, Answer* answer);
    void Disconnect();

    QString path_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds transferLimit_{std::chrono::seconds(60)};
    LinkCallbacks callbacks_;
    QStringList registered_;
    QString lastStatus_;
    int fd_ = -1;
    // The last exchange found the connection closed before any of its request was sent.
    bool refusedUnsent_ = false;
    QByteArray scratch_;  // where an answer's payload arrives, piece by piece
};

}  // namespace chatlink

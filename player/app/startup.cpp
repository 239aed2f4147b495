#include "player/app/startup.h"

#include "common/linkserver/peer_user.h"
#include "player/app/layout.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace app {

QString InUseMessage(const QString& lockFile) {
    // Each of the three points on a line of its own.
    return lockFile + QStringLiteral(" is already in use. ") +
           QStringLiteral("There are only three possible explanations.\n") +
           QStringLiteral(
               "1. Another program is using the file. Close the other program and run "
               "poker again.\n") +
           QStringLiteral(
               "2. You already have a copy of poker running. Only one copy may be run "
               "at a time.\n") +
           QStringLiteral("3. You have had a program crash and ") + lockFile +
           QStringLiteral(" is still locked. Ending the crashed program will fix this problem.");
}

QString MissingLibraryMessage(const QString& deckFile) {
    return QStringLiteral("Poker could not find the file ") + deckFile +
           QStringLiteral(" which is needed for this program to run. ") + deckFile +
           QStringLiteral(
               " must be installed with Debian's package kdegames-card-data-kf5 "
               "(apt-get install kdegames-card-data-kf5). ");
}

std::unique_ptr<table::DeckArt> PrepareCardLibrary(
    table::CardSurface* surface, const std::function<void(const QString&)>& showMessage,
    const QString& deckFile, const QString& lockFile, const std::function<void()>& onInUse) {
    const QString inUse = InUseMessage(lockFile);
    std::unique_ptr<table::DeckArt> deck = table::DeckArt::Load(deckFile);
    if (!deck) {
        showMessage(MissingLibraryMessage(deckFile));
        return nullptr;
    }
    if (deck->InitializeDeck(surface, lockFile) == 0) {
        if (onInUse) {
            onInUse();
        }
        showMessage(inUse);
        return nullptr;
    }
    return deck;
}

void ShowMessageBox(const QString& text, QWidget* owner) {
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok, owner);
    if (!owner) {
        // Before the window, or a second copy's: above the running copy's window on top.
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    box.exec();
}

QString RaiseSocketPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return QDir(folder).filePath(QStringLiteral("rodir-edozaz-raise"));
}

RaiseListener::RaiseListener(const QString& path, std::function<void()> raise, QObject* parent)
    : QObject(parent),
      server_(new QLocalServer(this)),
      raise_(std::move(raise)),
      allowedUid_(::geteuid()) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the copy that holds the lock listens, so a socket already there is a dead copy's.
    QLocalServer::removeServer(path);
    server_->listen(path);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            if (!linkserver::PeerIsUser(int(peer->socketDescriptor()), allowedUid_)) {
                peer->abort();
                peer->deleteLater();
                continue;
            }
            // Never more than a request's worth is held, however much the peer sends.
            peer->setReadBufferSize(kMaxRequestBytes);
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] { Answer(peer); });
            // A peer that never asks is let go.
            QTimer::singleShot(std::chrono::seconds(5), peer, [peer] { peer->abort(); });
            Answer(peer);
        }
    });
}

void RaiseListener::Answer(QLocalSocket* peer) {
    // The answer waits for the whole request: a socket closed with a request still unread
    // resets the connection, and the asking copy would lose the answer with it.
    if (!peer->canReadLine()) {
        if (peer->bytesAvailable() >= kMaxRequestBytes) {
            peer->abort();  // no request is that long
        }
        return;
    }
    peer->readAll();
    peer->write("ok\n");
    peer->flush();
    peer->disconnectFromServer();
    if (raise_) {
        raise_();
    }
}

bool RaiseListener::listening() const {
    return server_->isListening();
}

bool AskRunningCopyToRaise(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(3000)) {
        return false;
    }
    socket.write("raise\n");
    socket.flush();
    // The answer tells that the request was taken; a copy that hangs leaves this at a few
    // seconds, long enough for one that is only busy on a loaded machine.
    return socket.waitForReadyRead(3000) && socket.readAll().startsWith("ok");
}

void BringForward(QWidget* window) {
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace app

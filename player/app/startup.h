// The first step of start-up: the card library. When it cannot be loaded, or another copy of
// the program is running, the user is told why and the program ends before any window shows.
#pragma once

#include "player/table/deck_art.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace app {

// The message shown when another copy holds the card library (the lock file named).
QString InUseMessage(const QString& lockFile);
// The message shown when the card images cannot be read (the deck file named).
QString MissingLibraryMessage(const QString& deckFile);

// Loads the card images and initialises them on `surface`. Returns nullptr after showing the
// matching message through `showMessage` when the program must end. When another copy runs,
// `onInUse` (if given) runs first: it brings that copy's window forward.
std::unique_ptr<table::DeckArt> PrepareCardLibrary(
    table::CardSurface* surface, const std::function<void(const QString&)>& showMessage,
    const QString& deckFile = table::DefaultDeckFile(),
    const QString& lockFile = table::LockFilePath(), const std::function<void()>& onInUse = {});

// The running copy listens on a local socket beside the lock, in the user's runtime folder;
// a second copy asks it there to bring its window forward.
QString RaiseSocketPath();
class RaiseListener : public QObject {
    Q_OBJECT
public:
    // The longest request: one short line ("raise"). A peer that sends more without ending its
    // line is let go, and so is one that has not asked within a few seconds.
    static constexpr qint64 kMaxRequestBytes = 64;

    // Listens at `path` (a stale socket left by a copy that died is replaced) and runs `raise`
    // for each request.
    RaiseListener(const QString& path, std::function<void()> raise, QObject* parent = nullptr);
    bool listening() const;

    // Requests are taken from programs of this user only (the system's word for the peer's
    // user, as the chat link takes it); others are let go at once. Ours unless set otherwise.
    void SetAllowedUid(uid_t uid) { allowedUid_ = uid; }

private:
    void Answer(QLocalSocket* peer);

    QLocalServer* server_;
    std::function<void()> raise_;
    uid_t allowedUid_;
};
// Asks the copy listening at `path` to bring its window forward; false when none answered.
bool AskRunningCopyToRaise(const QString& path);
// Brings a window forward: shown, not minimised, raised and activated.
void BringForward(QWidget* window);

// A message box with the program's title, no icon and OK only. With `owner` (the game window) it is
// that window's dialog, so the window manager keeps it above it, Stay on Top or not.
void ShowMessageBox(const QString& text, QWidget* owner = nullptr);

}  // namespace app

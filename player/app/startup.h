// The first step of start-up: the card library. When it cannot be loaded, or another copy of
// the program is running, the user is told why and the program ends before any window shows.
#pragma once

#include "player/table/deck_art.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace app {

// The message shown when another copy holds the card library (the lock file named).
QString InUseMessage(const QString& lockFile);
// The message shown when the card images cannot be read (the deck file named).
QString MissingLibraryMessage(const QString& deckFile);

// Loads the card images and initialises them on `surface`. Returns nullptr after showing the
// matching message through `showMessage` when the program must end.
std::unique_ptr<table::DeckArt> PrepareCardLibrary(
    table::CardSurface* surface, const std::function<void(const QString&)>& showMessage,
    const QString& deckFile = table::DefaultDeckFile(),
    const QString& lockFile = table::LockFilePath());

// A message box with the application title, no icon and an OK button only.
// A message box with the program's title and OK. With `owner` (the game window) it is that
// window's dialog, so the window manager keeps it above it, Stay on Top or not.
void ShowMessageBox(const QString& text, QWidget* owner = nullptr);

}  // namespace app

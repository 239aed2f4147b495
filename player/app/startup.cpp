#include "player/app/startup.h"

#include "player/app/layout.h"

#include <QMessageBox>

namespace app {

QString InUseMessage(const QString& lockFile) {
    return lockFile + QStringLiteral(" is already in use. ") +
           QStringLiteral("There are only three possible explanations. ") +
           QStringLiteral(
               "1. Another program is using the file. Close the other program and run "
               "poker again. ") +
           QStringLiteral(
               "2. You already have a copy of poker running. Only one copy may be run "
               "at a time.") +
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
    const QString& deckFile, const QString& lockFile) {
    const QString inUse = InUseMessage(lockFile);
    std::unique_ptr<table::DeckArt> deck = table::DeckArt::Load(deckFile);
    if (!deck) {
        showMessage(MissingLibraryMessage(deckFile));
        return nullptr;
    }
    if (deck->InitializeDeck(surface, lockFile) == 0) {
        showMessage(inUse);
        return nullptr;
    }
    return deck;
}

void ShowMessageBox(const QString& text, QWidget* owner) {
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace app

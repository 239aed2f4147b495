// rodir-edozaz: play five-card draw with a dealer avatar in the Velmora chat.
#include "app/layout.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "chatlink/socket_link.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScreen>

#include <memory>

Q_LOGGING_CATEGORY(lcStartup, "rodir.startup", QtWarningMsg)

int main(int argc, char* argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication application(argc, argv);
    QApplication::setApplicationName(app::kApplicationTitle);
    QApplication::setWindowIcon(app::ApplicationIcon());

    const qreal dpr = QGuiApplication::primaryScreen()
                          ? QGuiApplication::primaryScreen()->devicePixelRatio()
                          : 1.0;
    table::CardSurface surface(QSize(app::Tw(7335), app::Tw(7200)), app::kLightYellow, dpr);
    std::unique_ptr<table::DeckArt> deck = app::PrepareCardLibrary(&surface, app::ShowMessageBox);
    if (!deck) {
        return 1;
    }

    // The chat client serves the link on a socket in the runtime folder; without a client every
    // operation fails at once and the window says so when a move cannot be sent.
    chatlink::SocketLink link;
    app::RodirEdozaz::Parts parts;
    parts.cards = deck.get();
    parts.surface = &surface;
    parts.link = &link;
    parts.showMessage = app::ShowMessageBox;
    parts.pause = app::PauseRepainting;
    app::RodirEdozaz window(std::move(parts));
    window.StartUp();
    // QT_LOGGING_RULES="rodir.startup.debug=true" tells how long start-up took to the first paint.
    window.SetFirstPaintHandler([&sinceStart] {
        qCDebug(lcStartup, "first paint %lld ms after the program started",
                static_cast<long long>(sinceStart.elapsed()));
    });
    window.show();
    return QApplication::exec();
}

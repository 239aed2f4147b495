// rodir-edozaz: play five-card draw with a dealer avatar in the Velmora chat.
#include "build_info/version.h"
#include "player/app/event_pacing.h"
#include "player/app/layout.h"
#include "player/app/main_window.h"
#include "player/app/startup.h"
#include "player/chatlink/socket_link.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QScreen>

#include <cstdio>
#include <cstring>

#include <memory>

namespace {

constexpr char kHelp[] =
    "Usage: rodir-edozaz [options]\n"
    "Play five-card draw with a dealer avatar in the Velmora chat, beside your chat client.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Show this help.\n"
    "  -v, --version  Show the version.\n"
    "Qt's own options (-platform, -style, ...) are understood as well.\n"
    "\n"
    "Environment:\n"
    "  RODIR_CARD_DECK      a card deck of the same layout instead of\n"
    "                       /usr/share/carddecks/svg-standard/standard.svgz\n"
    "  VELMORA_LINK_SOCKET  the chat client's link socket instead of\n"
    "                       $XDG_RUNTIME_DIR/velmora-link\n";

// Answers --help and --version before the window system is reached, so they work without a
// display. Returns the exit code, or -1 when the program should start.
int AnswerHelpOrVersion(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--version") == 0) {
            std::printf("rodir-edozaz %s\n", build_info::kVersion);
            return 0;
        }
    }
    return -1;
}

}  // namespace

Q_LOGGING_CATEGORY(lcStartup, "rodir.startup", QtWarningMsg)

int main(int argc, char* argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (const int answered = AnswerHelpOrVersion(argc, argv); answered >= 0) {
        return answered;
    }
    QApplication application(argc, argv);
    // QApplication has taken its own options; anything left is a mistake.
    if (const QStringList rest = QApplication::arguments().mid(1); !rest.isEmpty()) {
        std::fprintf(stderr, "rodir-edozaz: unknown argument %s (--help lists the options)\n",
                     qPrintable(rest.first()));
        return 2;
    }
    QApplication::setApplicationName(app::kApplicationTitle);
    QGuiApplication::setDesktopFileName(QStringLiteral("rodir-edozaz"));
    QApplication::setWindowIcon(app::ApplicationIcon());

    const qreal dpr = QGuiApplication::primaryScreen()
                          ? QGuiApplication::primaryScreen()->devicePixelRatio()
                          : 1.0;
    table::CardSurface surface(QSize(app::Tw(7335), app::Tw(7200)), app::kLightYellow, dpr);
    // A second copy brings the running one's window forward, then says why it ends.
    std::unique_ptr<table::DeckArt> deck = app::PrepareCardLibrary(
        &surface, [](const QString& text) { app::ShowMessageBox(text); }, table::DefaultDeckFile(),
        table::LockFilePath(), [] { app::AskRunningCopyToRaise(app::RaiseSocketPath()); });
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
    // Messages are the window's own boxes (Parts::showMessage left empty).
    parts.pause = app::PauseRepainting;
    // The turn alert follows the chat twice a second: a mark comes within a second of its line.
    parts.watchEvery = std::chrono::milliseconds(500);
    // Without a client it waits for the link's socket to appear instead.
    parts.linkSocket = link.path();
    app::RodirEdozaz window(std::move(parts));
    window.StartUp();
    // QT_LOGGING_RULES="rodir.startup.debug=true" tells how long start-up took to the first paint.
    window.SetFirstPaintHandler([&sinceStart] {
        qCDebug(lcStartup, "first paint %lld ms after the program started",
                static_cast<long long>(sinceStart.elapsed()));
    });
    window.show();
    const app::RaiseListener secondCopies(app::RaiseSocketPath(),
                                          [&window] { app::BringForward(&window); });
    return QApplication::exec();
}

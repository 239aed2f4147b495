// velmora-client: a small chat window for the Velmora world that serves its transcript to side
// programs through the link. With --local it hosts a practice locale with a dealer and robots.
#include "build_info/version.h"
#include "chat/client/client_core.h"
#include "chat/client/client_options.h"
#include "chat/client/client_settings.h"
#include "chat/client/client_window.h"
#include "chat/client/first_start.h"
#include "chat/client/irc_backend.h"
#include "chat/client/link_server.h"
#include "chat/client/local_locale.h"
#include "chat/client/local_table.h"
#include "chat/irc/quit_on_signals.h"
#include "common/linkproto/socket_path.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <memory>

// Builds either the practice locale with its table or an IRC backend, then wires the core, window
// and link server to it and runs the event loop. Once the loop returns, the backend is stopped and
// the link closed, before any object is destroyed.
int main(int argc, char* argv[]) {
    // The command line is read first, so --help and mistakes need no display.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(build_info::kVersion));
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QString message;
    bool isHelp = false;
    const QString profilePath = irc::ProfilePath(QStringLiteral("client.conf"));
    // The saved profile, if there is one, supplies defaults to the parser; with none the parser
    // gets a null pointer.
    const auto profile = irc::LoadProfile(profilePath);
    auto options =
        client::ParseClientOptions(arguments, &message, &isHelp, profile ? &*profile : nullptr);
    if (!options) {
        // For help the text goes to stdout and the exit code is 0; a mistake goes to stderr with
        // 2.
        std::fprintf(isHelp ? stdout : stderr, "%s\n", qPrintable(message));
        return isHelp ? 0 : 2;
    }
    // Saving the profile ends the program without a window: exit 0 on success, 1 when the write
    // fails.
    if (options->saveProfile) {
        if (!irc::SaveProfile(profilePath, options->connection, &message)) {
            std::fprintf(stderr, "velmora-client: %s\n", qPrintable(message));
            return 1;
        }
        std::printf("Saved the profile in %s\n", qPrintable(profilePath));
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora-client"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora-client"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("velmora-client")));

    // A first start with no server known asks for one.
    QString warning;
    options = client::CompleteClientOptions(*options, profilePath, &warning);
    if (!options) {
        return 0;  // the user cancelled the connect dialog
    }
    // A warning is printed but does not stop the client.
    if (!warning.isEmpty()) {
        std::fprintf(stderr, "velmora-client: %s\n", qPrintable(warning));
    }

    std::unique_ptr<client::LocaleBackend> backend;
    std::unique_ptr<client::LocalTable> table;
    // The nick is made valid once, and that result is used by either backend.
    const QString nick = irc::MakeValidNick(options->nick);
    if (options->local) {
        auto local = std::make_unique<client::LocalLocale>(nick);
        // The table holds a reference to the locale made before ownership moves into `backend`.
        // Moving a unique_ptr leaves the object where it is, and `table` is declared after
        // `backend`, so it is destroyed first.
        table = std::make_unique<client::LocalTable>(*local);
        backend = std::move(local);
    } else {
        irc::IrcConnection::Settings s;
        QString error;
        // The profile's connection settings come first. The server, channel and nick from the
        // options then overwrite those fields.
        if (!irc::ApplyProfile(options->connection, &s, &error)) {
            std::fprintf(stderr, "velmora-client: %s\n", qPrintable(error));
            return 2;
        }
        s.host = options->server.host;
        s.port = options->server.port;
        s.tls = options->server.tls;
        s.channel = options->channel;
        s.nick = nick;
        backend = std::make_unique<client::IrcBackend>(std::move(s));
    }

    // The core and window take the backend by reference and are declared after it, so they are
    // destroyed before it.
    client::ClientCore core(*backend);
    client::ClientWindow window(core);
    window.PlaceBesidePlayer();
    window.input()->SetHistoryFile(client::InputLine::DefaultHistoryFile());
    // /quit: the window goes at once; the program ends once the locale is left (the server has
    // the QUIT), which takes a few seconds at most.
    QObject::connect(&core, &client::ClientCore::quitRequested, &window, &QWidget::hide);
    QObject::connect(backend.get(), &client::LocaleBackend::quitDone, &app,
                     &QCoreApplication::quit);
    const QString settingsPath = client::ClientSettingsPath();
    client::ClientSettings settings = client::LoadClientSettings(settingsPath);
    // The command line overrides the saved log setting only when it gives one.
    if (options->keepLog) {
        settings.keepLog = *options->keepLog;
    }
    window.UseSettings(settings, settingsPath);

    client::LinkServer server(core);
    QString error;
    // With no socket given the default path is used. When that cannot be made, the path is empty
    // and `error` says why.
    const QString path = options->linkSocket.isEmpty() ? linkproto::DefaultLinkSocketPath(&error)
                                                       : options->linkSocket;
    if (!path.isEmpty() && server.Listen(path, &error)) {
        window.SetLinkText(QStringLiteral("Link ready"));
    } else {
        window.SetLinkText(QStringLiteral("No link"));
        // Without a listening link the client still runs, only the side programs are cut off.
        QMessageBox::warning(
            &window, QStringLiteral("Velmora"),
            QStringLiteral("Side programs cannot reach this client: %1").arg(error));
    }
    QObject::connect(&server, &client::LinkServer::programRegistered, &window,
                     [&window](const QString& title) {
                         window.SetLinkText(QStringLiteral("Linked: %1").arg(title));
                     });
    QObject::connect(
        &server, &client::LinkServer::programUnregistered, &window,
        [&window](const QString&) { window.SetLinkText(QStringLiteral("Link ready")); });

    // The signal handling is set up before the loop runs.
    irc::QuitOnSignals();
    window.show();
    // The window is shown before the backend starts, and the table starts after the backend.
    backend->Start();
    if (table) {
        table->Start();
    }
    const int rc = QApplication::exec();
    backend->Stop();
    server.Close();
    return rc;
}

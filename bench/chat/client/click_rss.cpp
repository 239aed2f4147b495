// Peak memory of both ends of the chat link with a transcript of a million lines. Two processes:
// the chat client's side (its real TranscriptStore, filled line by line, and its LinkServer) and
// the program's side (SocketLink, the game with its spool file, a recording card library), which
// makes the first Get Cards click, Register, and further clicks. Each side's peak resident size
// (VmHWM in /proc/PID/status) is printed beside the transcript's UTF-8 size, together with the
// resident size before the transcript or the first click, which is the libraries' share.
//
//   click_rss [lines]      (1000000 unless told)
#include "chat/client/link_server.h"
#include "chat/client/transcript_store.h"
#include "player/chatlink/link_session.h"
#include "player/chatlink/socket_link.h"
#include "player/game/dealer_messages.h"
#include "player/game/game.h"
#include "recording_card_library.h"
#include "store_host.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A field of /proc/PID/status in kB.
long StatusKb(pid_t pid, const char* field) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

int ClientSide(const QString& path, int lines, int ready) {
    int argc = 1;
    char name[] = "click_rss-client";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const long before = StatusKb(getpid(), "VmRSS:");
    client::TranscriptStore store;
    for (int i = 0; i < lines - 3; ++i) {
        store.Add({linkproto::TranscriptKind::Speech, false, QStringLiteral("Bob"),
                   QStringLiteral("line %1 of chatter in the locale, nothing to see")
                       .arg(i, 7, 10, QLatin1Char('0'))});
    }
    store.Add({linkproto::TranscriptKind::Speech, false, QStringLiteral("Kim"),
               game::BuildDealerMarker()});
    store.Add({linkproto::TranscriptKind::Speech, false, QStringLiteral("Kim"),
               QStringLiteral("Player 1 - Ann")});
    store.Add({linkproto::TranscriptKind::EspFrom, false, QStringLiteral("Kim"),
               QStringLiteral("DEAL1205334007")});
    StoreHost host(store);
    client::LinkServer server(host);
    QString error;
    if (!server.Listen(path, &error)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(error));
        return 1;
    }
    std::fprintf(stderr, "client: %lld bytes of transcript, %ld kB resident before it\n",
                 static_cast<long long>(store.Take().size), before);
    const char byte = 1;
    (void)!write(ready, &byte, 1);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("link"));
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return 1;
    }
    const pid_t client = fork();
    if (client == 0) {
        close(pipeFds[0]);
        return ClientSide(path, lines, pipeFds[1]);
    }
    close(pipeFds[1]);
    char byte = 0;
    if (read(pipeFds[0], &byte, 1) != 1) {
        return 1;
    }
    const long before = StatusKb(getpid(), "VmRSS:");
    {
        chatlink::SocketLink link(path, std::chrono::seconds(60));
        testing_support::RecordingCardLibrary cards;
        std::unique_ptr<game::Game> game;
        chatlink::LinkSession session(
            link, QStringLiteral("Rodir Edozaz"),
            {[&](const QString& text) { game->OnAllText(text); }, {}, {}});
        game::Game::Environment env;
        env.monotonicSeconds = [t = 0.0]() mutable { return t += 1.0; };
        env.sleepSeconds = [](double) {};
        game = std::make_unique<game::Game>(cards, session, env);
        game->StartUp();
        game->SetSpoolPath(dir.filePath(QStringLiteral("temp.tmp")));
        game->TypeDealerName(QStringLiteral("Kim"));
        game->Play(game::Move::GetCards);
        const bool dealt = game->state().Hand[1] == 12;
        game->Play(game::Move::Register);
        for (int i = 0; i < 10; ++i) {
            game->Play(game::Move::GetCards);
            game->Play(game::Move::GetPlayers);
        }
        std::fprintf(stderr, "program: deal %s, host %s, %lld bytes of text, %lld lines\n",
                     dealt ? "found" : "NOT FOUND", qPrintable(game->controls().HostName),
                     static_cast<long long>(game->controls().WorldText.size()),
                     static_cast<long long>(game->transcript().LineCount()));
    }
    const long clientPeak = StatusKb(client, "VmHWM:");
    const long programPeak = StatusKb(getpid(), "VmHWM:");
    kill(client, SIGTERM);
    waitpid(client, nullptr, 0);
    std::printf("program side: peak %ld kB (%ld kB resident before the first click)\n", programPeak,
                before);
    std::printf("client side:  peak %ld kB\n", clientPeak);
    return 0;
}

/*
 * Writes the dealer's log lines to standard error and turns the dealer's outgoing lines into
 * per-game log events. Log drops info lines once SetLogQuiet is on, folds line breaks into blanks
 * and prefixes each line with a journald priority or the program name. GameEvents keeps one Game
 * per game number, filled from roster lines, and gives back a line at the first deal, at the line
 * after the hands, or when a game is not played.
 */
#include "dealer/dealer_log.h"

#include "common/dealercore/protocol.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace dealer {

namespace {

bool quiet = false;

// Whether standard error is the journal's stream (systemd names it in JOURNAL_STREAM as
// "device:inode"): then each line says its priority as sd-daemon(3) describes.
bool ToJournal() {
    // Decided once, on the first call, and kept for the process's life.
    static const bool journal = [] {
        const char* stream = std::getenv("JOURNAL_STREAM");
        struct stat st {};
        if (!stream || ::fstat(STDERR_FILENO, &st) != 0) {
            return false;
        }
        unsigned long long device = 0;
        unsigned long long inode = 0;
        // Both numbers must parse and both must equal standard error's device and inode, so an
        // inherited JOURNAL_STREAM naming another stream reads as a terminal.
        return std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 && device == st.st_dev &&
               inode == st.st_ino;
    }();
    return journal;
}

void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Only debug and info count as kInfo, so --quiet silences qDebug and qInfo as well; warnings,
    // criticals and fatals stay.
    Log(type == QtDebugMsg || type == QtInfoMsg ? LogLevel::kInfo : LogLevel::kWarning, text);
}

}  // namespace

void SetLogQuiet(bool on) {
    quiet = on;
}

void Log(LogLevel level, const QString& text) {
    if (quiet && level == LogLevel::kInfo) {
        return;
    }
    QString line = text;
    // A text carrying CR or LF would otherwise split into several journal entries or terminal
    // lines.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const char* head =
        ToJournal() ? (level == LogLevel::kInfo ? "<6>" : "<4>") : "velmora-dealer: ";
    const QByteArray bytes = head + line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void LogQtMessages() {
    qInstallMessageHandler(QtMessage);
}

std::optional<QString> GameEvents::Take(const ChatAction& line) {
    // A line not marked with a positive game number belongs to no tracked game.
    if (line.game <= 0) {
        return std::nullopt;
    }
    // A newer game's line: the older ones are over, whatever they said last.
    games_.removeIf([&line](const auto& g) { return g.key() < line.game; });
    Game& game = games_[line.game];
    const QString& text = line.text;
    if (line.kind == ChatAction::Kind::kEsp) {
        // Only the first deal ESP of a game logs the start; the roster names gathered so far are
        // its players.
        if (!game.started && text.startsWith(QLatin1String(dealercore::kDealPrefix))) {
            game.started = true;
            return QStringLiteral("game %1 started: %2")
                .arg(line.game)
                .arg(game.players.join(QStringLiteral(", ")));
        }
        return std::nullopt;
    }
    static const QRegularExpression roster(QStringLiteral("^Player ([1-6]) - (.*)$"));
    // Roster lines count only before the deal; a later one falls through to the checks below.
    if (const QRegularExpressionMatch m = roster.match(text); m.hasMatch() && !game.started) {
        game.players.append(m.captured(2));
        return std::nullopt;
    }
    if (text.startsWith(QLatin1String(dealercore::kHandsPrefix))) {
        game.handsShown = true;
        return std::nullopt;
    }
    // Any spoken line after HANDS is taken as the winner line, and the game's entry is dropped.
    if (game.handsShown) {
        // The line after the hands names the winner.
        games_.remove(line.game);
        return QStringLiteral("game %1: %2").arg(line.game).arg(text);
    }
    if (text.startsWith(QLatin1String("Nobody registered"))) {
        games_.remove(line.game);
        return QStringLiteral("game %1 not played: nobody registered").arg(line.game);
    }
    if (text.startsWith(QLatin1String("Not enough players"))) {
        games_.remove(line.game);
        return QStringLiteral("game %1 not played: not enough players").arg(line.game);
    }
    return std::nullopt;
}

}  // namespace dealer

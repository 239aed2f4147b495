// The dealer's log for whoever runs it as a service: one line on standard error for each event an
// operator cares about (a connection made, the channel joined, each game's start and outcome, a
// connection lost and made again, an error). Under journald each line carries its priority; on
// a terminal each begins with "velmora-dealer: ".
#pragma once

#include "common/dealercore/chat_action.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace dealer {

using dealercore::ChatAction;

enum class LogLevel { kInfo, kWarning };

// Only warnings from now on (--quiet).
void SetLogQuiet(bool quiet);
// Writes `text` as one line (line breaks within it become blanks).
void Log(LogLevel level, const QString& text);
inline void LogInfo(const QString& text) {
    Log(LogLevel::kInfo, text);
}
inline void LogWarning(const QString& text) {
    Log(LogLevel::kWarning, text);
}
// Qt's own messages (qInfo, qWarning, ...) go to the log too, each at its level.
void LogQtMessages();

// The games as the dealer's lines tell them, taken in the order they leave: the line to log when
// a game starts (its first deal: "game 3 started: Ann, Bob, Robot1"), when it is decided ("game
// 3: Ann wins with a full house, kings over sevens") or when it is not played ("game 3 not
// played: nobody registered").
class GameEvents {
public:
    std::optional<QString> Take(const ChatAction& line);

private:
    struct Game {
        QStringList players;  // from the roster, by seat
        bool started = false;
        bool handsShown = false;
    };
    QHash<int, Game> games_;  // the games still under way
};

}  // namespace dealer

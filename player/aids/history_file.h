// The user's history: one JSON object per line in history.jsonl, each a game seen to the end.
//
// The file is only ever appended to. A line that cannot be read (damaged, or written by another
// program) is skipped when reading, counted, and left where it is.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace aids {

struct GameRecord {
    QDateTime time;  // UTC
    QString dealer;
    QStringList players;     // by seat, "" for an empty one
    std::vector<int> dealt;  // the user's cards; all empty for an onlooker
    std::vector<int> discarded;
    std::vector<int> final;
    QString hand;         // the user's final hand in words, "Full house, queens over fours"
    QStringList winners;  // names, or "player N" when the roster gave none
    QString winningHand;  // in words
    bool won = false;     // the user is among the winners
    bool folded = false;
    QString check;  // "checked", or "failed: " and why
};

struct HistoryRead {
    std::vector<GameRecord> games;  // oldest first
    int unreadableLines = 0;        // kept in the file as they are
    QString error;                  // the file exists but could not be read at all
};

// $XDG_DATA_HOME/rodir-edozaz/history.jsonl, else ~/.local/share/rodir-edozaz/history.jsonl.
QString DefaultHistoryPath();

QByteArray RecordLine(const GameRecord& record);  // one line, without its line feed
// False, and why, when the line is no record of this program.
bool ParseRecordLine(const QByteArray& line, GameRecord* record);

HistoryRead ReadHistory(const QString& path);
// Appends a line (after a line feed of its own when the file does not end with one, so that
// a damaged last line stays apart), whole or not at all: a failed write (a full disk) leaves the
// file as it was. The file is the user's alone (0600), and so is a folder made for it (0700).
// Empty on success, else why it failed.
QString AppendHistory(const QString& path, const GameRecord& record);

// What the History window shows under the list.
struct HistoryTotals {
    int games = 0;
    int played = 0;  // games with cards of the user's
    int wins = 0;
    QString bestHand;  // in words; empty when none
    std::vector<int> bestCards;
    // Index k: draws of k cards (0-5), how many there were and how many improved the hand
    // (a higher category after the draw than before it).
    std::array<int, 6> draws{};
    std::array<int, 6> improved{};
};
HistoryTotals Totals(const std::vector<GameRecord>& games);

}  // namespace aids

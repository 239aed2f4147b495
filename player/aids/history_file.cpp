/*
 * Turns game records into single compact JSON lines and back, reads a whole history file into
 * records while counting the lines it cannot parse, appends one record through the user-files
 * helper, and sums records into the totals the History window shows. Every line carries a format
 * tag, and ParseRecordLine rejects any line without it, so ReadHistory counts such lines as
 * unreadable instead of failing. Totals runs the poker evaluator over the dealt and final cards to
 * find the best hand and to count how often a draw of k cards raised the hand's category.
 */
#include "player/aids/history_file.h"

#include "common/poker/hand_eval.h"
#include "common/userfiles/user_files.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace aids {

namespace {

// Written into every record and required when reading: a line with any other value, or none, is
// not a record.
const QString kFormat = QStringLiteral("rodir-edozaz game 1");

QJsonArray Numbers(const std::vector<int>& cards) {
    QJsonArray a;
    for (int c : cards) {
        a.append(c);
    }
    return a;
}

// Accepts only an array made wholly of numbers; out is cleared first, so a rejected array may
// leave a partial list, but the caller then drops the whole record.
bool ReadNumbers(const QJsonValue& v, std::vector<int>* out) {
    if (!v.isArray()) {
        return false;
    }
    out->clear();
    for (const QJsonValue& c : v.toArray()) {
        if (!c.isDouble()) {
            return false;
        }
        out->push_back(c.toInt());
    }
    // A list longer than a hand makes the whole line unreadable.
    return out->size() <= 5;
}

bool ReadTexts(const QJsonValue& v, QStringList* out) {
    if (!v.isArray()) {
        return false;
    }
    out->clear();
    for (const QJsonValue& t : v.toArray()) {
        if (!t.isString()) {
            return false;
        }
        *out << t.toString();
    }
    return true;
}

// Gives kNoHand unless there are exactly a hand's worth of cards, so an onlooker's empty list
// never reaches the evaluator.
poker::HandValue Value(const std::vector<int>& cards) {
    if (cards.size() != poker::kHandSize) {
        return poker::kNoHand;
    }
    poker::Hand h{};
    std::copy(cards.begin(), cards.end(), h.begin());
    return poker::EvaluateHand(h);
}

}  // namespace

QString DefaultHistoryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/rodir-edozaz/history.jsonl");
}

// Compact JSON holds no raw line feeds (those inside strings are escaped), so each record stays on
// one line whatever its texts contain; the time is stored in UTC.
QByteArray RecordLine(const GameRecord& r) {
    QJsonObject o;
    o[QStringLiteral("format")] = kFormat;
    o[QStringLiteral("time")] = r.time.toUTC().toString(Qt::ISODate);
    o[QStringLiteral("dealer")] = r.dealer;
    o[QStringLiteral("players")] = QJsonArray::fromStringList(r.players);
    o[QStringLiteral("dealt")] = Numbers(r.dealt);
    o[QStringLiteral("discarded")] = Numbers(r.discarded);
    o[QStringLiteral("final")] = Numbers(r.final);
    o[QStringLiteral("hand")] = r.hand;
    o[QStringLiteral("winners")] = QJsonArray::fromStringList(r.winners);
    o[QStringLiteral("winning_hand")] = r.winningHand;
    o[QStringLiteral("won")] = r.won;
    o[QStringLiteral("folded")] = r.folded;
    o[QStringLiteral("check")] = r.check;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool ParseRecordLine(const QByteArray& line, GameRecord* r) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return false;
    }
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != kFormat) {
        return false;
    }
    // The record is built in a local and moved into *r only at the end, so a rejected line leaves
    // the caller's record untouched.
    GameRecord out;
    out.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODate);
    if (!out.time.isValid() || !ReadTexts(o.value(QStringLiteral("players")), &out.players) ||
        !ReadNumbers(o.value(QStringLiteral("dealt")), &out.dealt) ||
        !ReadNumbers(o.value(QStringLiteral("discarded")), &out.discarded) ||
        !ReadNumbers(o.value(QStringLiteral("final")), &out.final) ||
        !ReadTexts(o.value(QStringLiteral("winners")), &out.winners)) {
        return false;
    }
    // These fields are not checked: a missing or mistyped one reads as empty or false and does not
    // make the line unreadable.
    out.dealer = o.value(QStringLiteral("dealer")).toString();
    out.hand = o.value(QStringLiteral("hand")).toString();
    out.winningHand = o.value(QStringLiteral("winning_hand")).toString();
    out.won = o.value(QStringLiteral("won")).toBool();
    out.folded = o.value(QStringLiteral("folded")).toBool();
    out.check = o.value(QStringLiteral("check")).toString();
    *r = std::move(out);
    return true;
}

HistoryRead ReadHistory(const QString& path) {
    HistoryRead read;
    QFile file(path);
    // A missing file is no error, just an empty read, as for a user with no games yet.
    if (!file.exists()) {
        return read;
    }
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        read.error = QStringLiteral("%1 could not be read: %2").arg(path, file.errorString());
        return read;
    }
    const QByteArray all = file.readAll();
    // Lines end at LF, and a trailing CR is cut so CRLF files read too; blank lines are skipped
    // without being counted.
    for (QByteArray line : all.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.trimmed().isEmpty()) {
            continue;
        }
        GameRecord r;
        if (ParseRecordLine(line, &r)) {
            read.games.push_back(std::move(r));
        } else {
            ++read.unreadableLines;
        }
    }
    return read;
}

QString AppendHistory(const QString& path, const GameRecord& record) {
    QString error;
    if (!userfiles::AppendUserLine(path, RecordLine(record), &error)) {
        return error;
    }
    return {};
}

// Every record counts as a game; only those with five dealt cards count as played. The best hand
// is the first non-folded final that beats all earlier ones, so a tie keeps the older game. Draw
// counts skip folded games, unreadable finals and more than five discards, which keeps k inside
// the six slots. For example, a pair dealt, three discarded and three of a kind at the end adds
// one to draws[3] and one to improved[3]; a higher pair counts only as a draw.
HistoryTotals Totals(const std::vector<GameRecord>& games) {
    HistoryTotals t;
    poker::HandValue best = poker::kNoHand;
    for (const GameRecord& g : games) {
        ++t.games;
        t.wins += g.won ? 1 : 0;
        if (g.dealt.size() != poker::kHandSize) {
            continue;
        }
        ++t.played;
        const poker::HandValue before = Value(g.dealt);
        const poker::HandValue after = Value(g.final);
        if (!g.folded && after > best) {
            best = after;
            t.bestHand = poker::HandName(after);
            t.bestCards = g.final;
        }
        if (g.folded || after == poker::kNoHand || g.discarded.size() > 5) {
            continue;
        }
        const size_t k = g.discarded.size();
        ++t.draws[k];
        if (poker::CategoryOf(after) > poker::CategoryOf(before)) {
            ++t.improved[k];
        }
    }
    return t;
}

}  // namespace aids

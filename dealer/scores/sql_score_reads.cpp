// The store's reads: the standings behind !stats, !rank and !top.
#include "dealer/scores/sql_score_store.h"

#include <QVariant>

namespace scores {

namespace {

// The column order is the one StandingFrom reads by index; a change here must be matched there.
const char kStandingColumns[] = "player, name, games, wins, points, rating, best_hand, last_seen";

Standing StandingFrom(const QSqlQuery& q) {
    Standing s;
    s.identity = q.value(0).toString();
    s.name = q.value(1).toString();
    s.games = q.value(2).toInt();
    s.wins = q.value(3).toInt();
    s.points = q.value(4).toInt();
    s.rating = q.value(5).toDouble();
    s.bestHand = static_cast<poker::HandValue>(q.value(6).toLongLong());
    // last_seen is stored as milliseconds since the epoch, UTC.
    s.lastSeen = QDateTime::fromMSecsSinceEpoch(q.value(7).toLongLong(), Qt::UTC);
    return s;
}

}  // namespace

Read<std::optional<Standing>> SqlScoreStore::Find(const QString& identity, const QString& name,
                                                  const QDateTime& now) {
    Flush();  // games waiting count in the answer, or the database cannot be read
    if (!open_) {
        return {};
    }
    const QString period = PeriodKey(season_, now);
    Read<std::optional<Standing>> found = FindIn(period, QStringLiteral("player"), identity, now);
    // Falls back to the nick only when the identity read succeeded and found nothing; a failed
    // read is returned at once, as is a miss with an empty nick.
    if (found.ok && !found.value && !name.isEmpty()) {
        found = FindIn(period, QStringLiteral("name_key"), NameKey(name), now);
    }
    return found;
}

// `column` is put into the statement's text, not bound, so it must be a column name; Find passes
// only player and name_key.
Read<std::optional<Standing>> SqlScoreStore::FindIn(const QString& period, const QString& column,
                                                    const QString& key, const QDateTime& now) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // When several players last used the same nick, the one seen most recently is taken.
    q.prepare(QStringLiteral("SELECT %1 FROM standings WHERE period = ? AND %2 = ?"
                             " ORDER BY last_seen DESC LIMIT 1")
                  .arg(QLatin1String(kStandingColumns), column));
    q.addBindValue(period);
    q.addBindValue(key);
    if (!q.exec()) {
        Close();
        Down(QStringLiteral("cannot read %1: %2").arg(target_.Describe(), q.lastError().text()));
        return {};
    }
    Read<std::optional<Standing>> r{true, std::nullopt};
    if (q.next()) {
        Standing s = StandingFrom(q);
        // Ends this result before RankOf runs its own query on the same connection.
        q.finish();
        if (!RankOf(&s, period, RankedSince(season_, now))) {
            return {};
        }
        r.value = s;
    }
    return r;
}

// A rank is the number of rows ahead plus one. With rows rated 2.0, and 1.5 with 10 games, a
// player at 1.5 with 8 games has 2 ahead and rank 3. Rows last seen before `since` are not
// counted, as in Top.
bool SqlScoreStore::RankOf(Standing* s, const QString& period, qint64 since) {
    if (s->lastSeen.toMSecsSinceEpoch() < since) {
        // Left out of the ranking, so no count is needed.
        s->rank = 0;
        return true;
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Those ahead in the order of Top: a higher rating, then more games, then the identity.
    q.prepare(QStringLiteral(
        "SELECT COUNT(*) FROM standings WHERE period = ? AND last_seen >= ? AND (rating > ?"
        " OR (rating = ? AND (games > ? OR (games = ? AND player < ?))))"));
    for (const QVariant& v :
         {QVariant(period), QVariant(since), QVariant(s->rating), QVariant(s->rating),
          QVariant(s->games), QVariant(s->games), QVariant(s->identity)}) {
        q.addBindValue(v);
    }
    // A failed count closes the connection like any failed read, and the caller then reports the
    // whole read as failed.
    if (!q.exec() || !q.next()) {
        Close();
        Down(QStringLiteral("cannot read %1: %2").arg(target_.Describe(), q.lastError().text()));
        return false;
    }
    s->rank = q.value(0).toInt() + 1;
    return true;
}

QString SqlScoreStore::TopStatement() {
    // Walks the index standings_by_rating from its top: as many rows as it shows, plus those
    // left out for not being seen.
    return QStringLiteral(
               "SELECT %1 FROM standings WHERE period = ? AND last_seen >= ?"
               " ORDER BY rating DESC, games DESC, player LIMIT ?")
        .arg(QLatin1String(kStandingColumns));
}

Read<std::vector<Standing>> SqlScoreStore::Top(int count, const QDateTime& now) {
    Flush();  // games waiting count in the answer, or the database cannot be read
    if (!open_) {
        return {};
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(TopStatement());
    // The filter and order match RankOf's count, so the n-th row here is the player RankOf would
    // rank n.
    q.addBindValue(PeriodKey(season_, now));
    q.addBindValue(RankedSince(season_, now));
    q.addBindValue(count);
    if (!q.exec()) {
        Close();
        Down(QStringLiteral("cannot read %1: %2").arg(target_.Describe(), q.lastError().text()));
        return {};
    }
    Read<std::vector<Standing>> r{true, {}};
    while (q.next()) {
        r.value.push_back(StandingFrom(q));
        r.value.back().rank = static_cast<int>(r.value.size());
    }
    return r;
}

}  // namespace scores

// How much the dealer answers each avatar in one game, so that nobody can make it talk without
// end, nor two programs answer each other forever: a notice of one kind at most once, and at
// most kPerGame replies, then one last line saying that further messages go unanswered until
// the next game. What the avatar sends is still acted on; only the answers stop.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace dealercore {

class ReplyBudget {
public:
    static constexpr int kPerGame = 4;

    enum class Answer {
        kSay,        // within the budget
        kLastWord,   // the budget is spent: say so instead, once
        kSayNothing  // after the last word
    };

    // A new game: every avatar's budget is whole again.
    void Clear();
    // Counts one reply to the avatar with this key (its nick as compared).
    Answer Take(const QString& key);
    // True the first time in a game for this kind of notice and avatar.
    bool FirstNotice(int kind, const QString& key);

private:
    QSet<QString> noticed_;
    QHash<QString, int> replies_;
};

}  // namespace dealercore

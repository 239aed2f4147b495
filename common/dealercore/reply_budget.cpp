/*
 * Counts replies per avatar key in a hash and records which notices have gone out in a set; Clear
 * empties both at each game.
 */
#include "common/dealercore/reply_budget.h"

namespace dealercore {

void ReplyBudget::Clear() {
    noticed_.clear();
    replies_.clear();
}

ReplyBudget::Answer ReplyBudget::Take(const QString& key) {
    const int sent = replies_[key]++;
    if (sent < kPerGame) {
        return Answer::kSay;
    }
    // With kPerGame at 4, calls one to four may speak, the fifth gets the last word, and every
    // later call gets nothing.
    return sent == kPerGame ? Answer::kLastWord : Answer::kSayNothing;
}

bool ReplyBudget::FirstNotice(int kind, const QString& key) {
    const QString id = QString::number(kind) + QLatin1Char(' ') + key;
    if (noticed_.contains(id)) {
        return false;
    }
    noticed_.insert(id);
    return true;
}

}  // namespace dealercore

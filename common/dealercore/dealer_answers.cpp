// The players' messages to the dealer: "I'm in", a discard, a fold and a fair-deck seed, and
// the dealer's answers to them within each avatar's budget for the game.
#include "common/dealercore/dealer_engine.h"

#include "common/dealercore/discard_rules.h"

namespace dealercore {

// Seats `from` when registration is open, the name fits and a seat is free. Each refusal goes
// through NoticeOnce, which replies only when replies_.FirstNotice allows that kind for that
// avatar.
void DealerEngine::HandleRegister(const QString& from) {
    const int i = seats_.Find(from);
    // A seated avatar asking again is told its seat counted from 1, so index 0 is seat 1.
    if (i >= 0 && (phase_ == DealerPhase::kRegistration || phase_ == DealerPhase::kDrawing)) {
        NoticeOnce(from, Notice::kSeated, QString(QLatin1String(kAlreadySeated)).arg(i + 1));
        return;
    }
    // During the pause, the wait shown runs to the next timed deadline, or is the whole
    // pauseBetweenGames when none is set.
    if (phase_ == DealerPhase::kPause) {
        const std::optional<Millis> next = TimedDeadline();
        NoticeOnce(from, Notice::kClosed,
                   QString(QLatin1String(kBetweenGames))
                       .arg(SecondsText(next ? *next - now_ : options_.pauseBetweenGames)));
        return;
    }
    // Outside registration, a full table is given as the reason ahead of "closed".
    if (phase_ != DealerPhase::kRegistration) {
        if (seats_.IsFull()) {
            NoticeOnce(from, Notice::kFull, QLatin1String(kTableFull));
        } else {
            NoticeOnce(from, Notice::kClosed, QLatin1String(kRegistrationClosed));
        }
        return;
    }
    if (!NameFitsTable(from)) {
        NoticeOnce(from, Notice::kBadName, QLatin1String(kNameUnfit));
        return;
    }
    // Checked after the name, so an unfit name hears about its name, not about the table.
    if (seats_.IsFull()) {
        NoticeOnce(from, Notice::kFull, QLatin1String(kTableFull));
        return;
    }
    seats_.Add(from);
    lastSeatAt_ = now_;
    // The number is the table's size after adding, so the first avatar seated hears 1.
    Reply(from, QString(QLatin1String(kSeated)).arg(seats_.Size()));
    RunDeadlines();
}

void DealerEngine::HandleDiscard(const QString& from, const QString& text) {
    if (phase_ != DealerPhase::kDrawing) {
        NoticeOnce(from, Notice::kNotNow, QLatin1String(kNothingToDiscard));
        return;
    }
    const int i = seats_.Find(from);
    if (i < 0) {
        NoticeOnce(from, Notice::kNotPlaying, QLatin1String(kNotPlaying));
        return;
    }
    Seat& s = seats_[i];
    if (s.state == SeatState::kFolded || s.state == SeatState::kLeft) {
        NoticeOnce(from, Notice::kOut, QLatin1String(kOutOfGame));
        return;
    }
    // An unreadable discard gets a plain Reply, not NoticeOnce, so every bad attempt is answered
    // until the avatar's budget runs out.
    const std::optional<Hand> codes = ReadDiscard(text);
    if (!codes) {
        Reply(s.nick, QLatin1String(kDiscardUnreadable));
        return;
    }
    // Repeating the same discard after drawing is silent; a different one is told that the first
    // already counts.
    if (s.state == SeatState::kDrawn) {
        if (*codes != s.discarded) {
            NoticeOnce(from, Notice::kAlreadyIn, QLatin1String(kDiscardAlreadyIn));
        }
        return;
    }
    if (const std::optional<QString> refusal = DiscardRefusal(*codes, s.hand, DiscardLimit())) {
        Reply(s.nick, *refusal);
        return;
    }
    // The hand is changed with replacements for this seat before the seat becomes kDrawn. The new
    // hand then goes out, and CheckDrawDone may end the drawing.
    ReplaceDiscarded(s.hand, *codes, [&] { return NextReplacement(i); });
    s.discarded = *codes;
    s.state = SeatState::kDrawn;
    Esp(s.nick, RedealText(s.hand));
    CheckDrawDone();
}

void DealerEngine::HandleSeed(const QString& from, const QByteArray& seed) {
    const int i = seats_.Find(from);
    // The phase is checked before the seat, so any late seed, even from an unseated avatar, is
    // told it is late.
    if (phase_ != DealerPhase::kRegistration) {
        NoticeOnce(from, Notice::kSeedLate, QLatin1String(kSeedLate));
        return;
    }
    if (i < 0) {
        NoticeOnce(from, Notice::kSeedUnseated, QLatin1String(kSeedUnseated));
        return;
    }
    if (!commitmentLine_.left) {
        // Until the commitment is out, nobody can tell that the deck was fixed before this seed
        // arrived: such a seed would prove nothing, so it is refused.
        NoticeOnce(from, Notice::kSeedEarly, QLatin1String(kSeedEarly));
        return;
    }
    Seat& s = seats_[i];
    // Sending the same seed again is silent, and a different second seed is refused: each seat
    // keeps its first seed.
    if (s.seed == seed) {
        return;
    }
    if (!s.seed.isEmpty()) {
        NoticeOnce(from, Notice::kSeedIn, QLatin1String(kSeedAlreadyIn));
        return;
    }
    s.seed = seed;
    Esp(s.nick, QLatin1String(kSeedIn));
}

void DealerEngine::HandleFold(const QString& from) {
    const int i = seats_.Find(from);
    if (i < 0) {
        return;
    }
    // The reply is queued before Remove, while seats_[i] still names this avatar. Folding by an
    // unseated avatar, or by a seat already folded or gone, changes nothing and gets no answer.
    if (phase_ == DealerPhase::kRegistration) {
        Reply(seats_[i].nick, QLatin1String(kGaveUpSeat));
        seats_.Remove(i);
    } else if (phase_ == DealerPhase::kDrawing &&
               (seats_[i].state == SeatState::kDrawing || seats_[i].state == SeatState::kDrawn)) {
        seats_[i].state = SeatState::kFolded;
        CheckDrawDone();
    }
}

void DealerEngine::NoticeOnce(const QString& to, Notice kind, const QString& text) {
    // Keyed on the notice kind and the avatar's seats_ key.
    if (replies_.FirstNotice(static_cast<int>(kind), seats_.Key(to))) {
        Reply(to, text);
    }
}

void DealerEngine::Reply(const QString& to, const QString& text) {
    // Each reply spends from the avatar's budget: kSay sends the text, kLastWord sends
    // kEnoughMessages in its place, and kSayNothing drops it.
    switch (replies_.Take(seats_.Key(to))) {
        case ReplyBudget::Answer::kSay:
            Push(ChatAction::Reply(to, text));
            break;
        case ReplyBudget::Answer::kLastWord:
            Push(ChatAction::Reply(to, QLatin1String(kEnoughMessages)));
            break;
        case ReplyBudget::Answer::kSayNothing:
            break;
    }
}

}  // namespace dealercore

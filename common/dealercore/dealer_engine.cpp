// The engine's events and its clock: what each call does in each phase, and which deadline
// comes next. The game's steps are in dealer_game.cpp, the answers to the players in
// dealer_answers.cpp.
#include "common/dealercore/dealer_engine.h"

#include "common/fairdeck/fair_deck.h"

#include <algorithm>

namespace dealercore {

namespace {

bool IsRegisterText(QString t) {
    t.replace(QChar(0x2019), QLatin1Char('\''));
    return t.compare(QLatin1String(kRegisterText), Qt::CaseInsensitive) == 0;
}

// Both the full form with "!" and the short form without it count, in any letter case; OnEsp has
// already trimmed the text.
bool IsFoldText(const QString& t) {
    return t.compare(QLatin1String(kFoldText), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String(kFoldShortText), Qt::CaseInsensitive) == 0;
}

}  // namespace

DealerEngine::DealerEngine(DealerOptions options, RandomSource random)
    : options_(std::move(options)),
      random_(std::move(random)),
      seats_(options_.caseSensitiveNames) {
    // Out-of-range settings are pulled into range rather than refused: maxDiscards 7 becomes
    // kHandSize, and minPlayers 0 becomes 1. Negative durations become zero, so no deadline falls
    // before the line it counts from.
    options_.maxDiscards = std::clamp(options_.maxDiscards, 0, kHandSize);
    options_.minPlayers = std::clamp(options_.minPlayers, 1, kMaxSeats);
    for (Millis* t : {&options_.registrationTime, &options_.waitForLimit, &options_.discardTime,
                      &options_.pauseBetweenGames, &options_.seedGrace}) {
        *t = std::max(*t, Millis{0});
    }
    // An all-blank waitFor trims to empty, which means nobody is waited for.
    options_.waitFor = options_.waitFor.trimmed();
}

// --- Events -------------------------------------------------------------------------------

void DealerEngine::Start(Millis now) {
    // Deadlines already due are applied first, so a game still in registration or drawing is left
    // alone. The following RunDeadlines closes nothing, since the new registration has no deadline
    // until its line is reported sent.
    Advance(now);
    if (phase_ == DealerPhase::kStopped || phase_ == DealerPhase::kIdle ||
        phase_ == DealerPhase::kPause) {
        StartGame();
    }
    RunDeadlines();
}

void DealerEngine::Tick(Millis now) {
    Advance(now);
}

void DealerEngine::OnEsp(const QString& from, const QString& text, Millis now) {
    const QString t = text.trimmed();
    const std::optional<QByteArray> seed =
        options_.fairDeck && t.startsWith(QLatin1String(fairdeck::kSeedTag)) ? fairdeck::ReadSeed(t)
                                                                             : std::nullopt;
    // A seed answers the last commitment said, and the next game's is not said yet even when
    // that game is due by now: a seed that finds registration closed is answered as this
    // game's, before the next banner, and it does not wake an idle dealer.
    now_ = std::max(now_, now);
    RunDeadlines(/*startNextGame=*/!seed);
    // Deadlines have already run at this point, but a stopped dealer, or a message with no sender,
    // gets no answer.
    if (phase_ == DealerPhase::kStopped || from.isEmpty()) {
        return;
    }
    if (phase_ == DealerPhase::kIdle && !seed) {
        StartGame();
    }
    if (IsRegisterText(t)) {
        HandleRegister(from);
    } else if (t.startsWith(QLatin1String(kDiscardPrefix), Qt::CaseInsensitive)) {
        HandleDiscard(from, t);
    } else if (IsFoldText(t)) {
        HandleFold(from);
    } else if (seed) {
        HandleSeed(from, *seed);
    } else {
        // Reached by anything unreadable, including a seed line when fairDeck is off or when
        // ReadSeed found no seed in it.
        NoticeOnce(from, Notice::kHelp, QLatin1String(kHelp));
    }
    // The handler may have taken the sixth seat or ended everyone's draw. This run applies the
    // deadline that moves forward, and it may also start the next game once the seed was answered.
    RunDeadlines();
}

void DealerEngine::OnSpoken(const QString&, const QString&, Millis now) {
    // What players say (their discard announcements, their folds) is for the room only.
    Advance(now);
}

void DealerEngine::OnArrived(const QString&, Millis now) {
    Advance(now);
    if (phase_ == DealerPhase::kIdle) {
        StartGame();
        RunDeadlines();
    }
}

void DealerEngine::OnLeft(const QString& nick, Millis now) {
    Advance(now);
    const int i = seats_.Find(nick);
    if (i < 0) {
        return;
    }
    // A registration seat is simply freed. A drawing or drawn seat becomes kLeft; folded seats and
    // other phases are untouched. If the leaver was the last one drawing, CheckDrawDone ends the
    // draw.
    if (phase_ == DealerPhase::kRegistration) {
        seats_.Remove(i);
    } else if (phase_ == DealerPhase::kDrawing) {
        if (seats_[i].state == SeatState::kDrawing || seats_[i].state == SeatState::kDrawn) {
            seats_[i].state = SeatState::kLeft;
            CheckDrawDone();
        }
    }
    RunDeadlines();
}

void DealerEngine::OnRenamed(const QString& oldNick, const QString& newNick, Millis now) {
    Advance(now);
    seats_.Rename(oldNick, newNick);
    // waitFor follows the avatar it names when the two nicks match under the seating's own
    // comparison.
    if (!options_.waitFor.isEmpty() && seats_.Key(options_.waitFor) == seats_.Key(oldNick)) {
        options_.waitFor = newNick;
    }
    RunDeadlines();
}

void DealerEngine::OnLineSent(std::uint64_t serial, Millis now) {
    Advance(now);
    for (Announcement* a : {&commitmentLine_, &registrationLine_, &timedLine_}) {
        // A reported serial covers every earlier line, hence >=. Only the first report sets the
        // time, so a later report never delays a deadline. For example, a registration line with
        // serial 2, reported at serial 5 at 1000 ms, closes at 31000 ms with the default 30 s.
        if (a->serial != 0 && !a->left && serial >= a->serial) {
            a->left = now_;
        }
    }
    RunDeadlines();
}

std::vector<ChatAction> DealerEngine::TakeActions() {
    std::vector<ChatAction> out;
    out.swap(actions_);
    return out;
}

std::optional<Millis> DealerEngine::NextDeadline() const {
    switch (phase_) {
        case DealerPhase::kRegistration:
            return RegistrationCloses();
        case DealerPhase::kDrawing:
        case DealerPhase::kPause:
            return TimedDeadline();
        case DealerPhase::kStopped:
        case DealerPhase::kIdle:
            break;
    }
    return std::nullopt;
}

int DealerEngine::DiscardLimit() const {
    // A full table caps the limit at three. With maxDiscards 5, six seats give 3 and five seats
    // give 5.
    return seats_.IsFull() ? std::min(options_.maxDiscards, 3) : options_.maxDiscards;
}

// --- Time -----------------------------------------------------------------------------------

void DealerEngine::Advance(Millis now) {
    // A `now` earlier than one already seen never moves the clock back.
    now_ = std::max(now_, now);
    RunDeadlines();
}

void DealerEngine::RunDeadlines(bool startNextGame) {
    // Each step leaves a later deadline or none, so this ends; the bound is only a guard.
    for (int guard = 0; guard < 8; ++guard) {
        const std::optional<Millis> at = NextDeadline();
        if (!at || now_ < *at) {
            return;
        }
        if (phase_ == DealerPhase::kRegistration) {
            CloseRegistration();
        } else if (phase_ == DealerPhase::kDrawing) {
            EndDraw(true);
        } else if (phase_ == DealerPhase::kPause && startNextGame) {
            StartGame();
        } else {
            return;
        }
    }
}

std::optional<Millis> DealerEngine::RegistrationCloses() const {
    std::optional<Millis> at;
    if (const auto opened = registrationLine_.left) {
        // Example: the line left at 1000 ms, registrationTime is 30 s and waitFor has not
        // registered, waitForLimit 60 s gives 61000 ms. Once that avatar is seated, the deadline
        // is 31000 ms.
        at = *opened + options_.registrationTime;
        if (!options_.waitFor.isEmpty() && seats_.Find(options_.waitFor) < 0) {
            at = std::max(*at, *opened + options_.waitForLimit);
        }
    }
    if (seats_.IsFull()) {
        // A full table closes at the moment its last seat was taken, even before the registration
        // line is reported sent.
        at = lastSeatAt_;
    }
    if (at && options_.fairDeck && !seats_.IsEmpty()) {
        // Seed grace only pushes an existing deadline later. For example, a last seat taken at
        // 29500 ms with 2 s of grace moves a deadline of 31000 ms to 31500 ms.
        at = std::max(*at, lastSeatAt_ + options_.seedGrace);
    }
    return at;
}

std::optional<Millis> DealerEngine::TimedDeadline() const {
    if (!timedLine_.left) {
        return std::nullopt;
    }
    // Example: "The cards are out" left at 5000 ms with a 60 s discard time gives 65000 ms.
    return *timedLine_.left + timedLength_;
}

// --- The lines --------------------------------------------------------------------------------

std::uint64_t DealerEngine::Push(ChatAction action) {
    // Serials start at 1, which keeps 0 free for an Announcement that has no line queued.
    action.serial = ++serial_;
    action.game = gameNumber_;
    actions_.push_back(std::move(action));
    return serial_;
}

std::uint64_t DealerEngine::Say(const QString& text) {
    return Push(ChatAction::Say(text));
}

std::uint64_t DealerEngine::SayTimed(const QString& text) {
    const std::uint64_t serial = Say(text);
    // The timed flag goes on the action Say has just appended as the last one in the queue.
    actions_.back().timed = true;
    return serial;
}

void DealerEngine::Esp(const QString& to, const QString& text) {
    Push(ChatAction::Esp(to, text));
}

}  // namespace dealercore

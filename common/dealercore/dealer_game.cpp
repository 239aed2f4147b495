// The game's steps, from the banner to the showdown: the lines the dealer says at each, and the
// deck it deals from.
#include "common/dealercore/dealer_engine.h"

#include "common/fairdeck/fair_deck.h"

#include <algorithm>

namespace dealercore {

void DealerEngine::StartGame() {
    ++gameNumber_;
    seats_.Clear();
    replies_.Clear();
    nextCard_ = 0;
    phase_ = DealerPhase::kRegistration;
    commitmentLine_ = {};
    registrationLine_ = {};
    timedLine_ = {};
    Say(BannerText());
    // The commitment goes before the registration line: nobody can register, and so send a
    // seed, before the deck is fixed and said.
    if (options_.fairDeck) {
        commitmentLine_.serial = Say(fair_.Commit(random_));
        if (options_.swapAfterCommitment) {
            fair_.SwapAfterCommitment();
        }
    }
    // The time it keeps registration open, waiting for its user included.
    const Millis open = options_.waitFor.isEmpty()
                            ? options_.registrationTime
                            : std::max(options_.registrationTime, options_.waitForLimit);
    registrationLine_.serial =
        SayTimed(QString(QLatin1String(kRegistrationOpen)).arg(SecondsText(open)));
}

void DealerEngine::CloseRegistration() {
    if (seats_.IsEmpty()) {
        if (options_.continuous) {
            Say(QLatin1String(kNobodyRegisteredIdle));
            phase_ = DealerPhase::kIdle;
        } else {
            Say(QLatin1String(kNobodyRegistered));
            phase_ = DealerPhase::kStopped;
        }
        return;
    }
    if (seats_.Size() < options_.minPlayers) {
        Say(QLatin1String(kNotEnoughPlayers));
        EndGame();
        return;
    }
    for (int i = 0; i < seats_.Size(); ++i) {
        Say(RosterLine(i + 1, seats_[i].name));
    }
    Deal();
}

void DealerEngine::Deal() {
    deck_ = options_.fairDeck ? fair_.Mix(seats_.All()) : ShuffledDeck(random_);
    nextCard_ = 0;
    for (int k = 0; k < kHandSize; ++k) {
        for (Seat& s : seats_.All()) {
            s.hand[k] = deck_[nextCard_++];
        }
    }
    for (Seat& s : seats_.All()) {
        s.state = SeatState::kDrawing;
        Esp(s.nick, DealText(s.hand));
    }
    phase_ = DealerPhase::kDrawing;
    timedLength_ = options_.discardTime;
    timedLine_ = {};
    timedLine_.serial =
        SayTimed(QString(QLatin1String(kCardsOut))
                     .arg(SecondsText(options_.discardTime), CardsText(DiscardLimit())));
}

int DealerEngine::NextReplacement(int seat) {
    Seat& s = seats_[seat];
    if (options_.fairDeck) {
        // Each seat's own block: the order of the discards does not matter. The blocks hold
        // at least as many cards as a seat may discard.
        return deck_[static_cast<size_t>(
            fairdeck::ReplacementPosition(seat, s.drawn++, seats_.Size()))];
    }
    // The seat count and discard limits keep the draw within the deck.
    return nextCard_ < kDeckSize ? deck_[static_cast<size_t>(nextCard_++)] : 0;
}

void DealerEngine::CheckDrawDone() {
    if (!seats_.AnyDrawing()) {
        EndDraw(false);
    }
}

void DealerEngine::EndDraw(bool timedOut) {
    if (timedOut) {
        for (Seat& s : seats_.All()) {
            if (s.state == SeatState::kDrawing) {
                Esp(s.nick, QLatin1String(kTimeUp));
                Esp(s.nick, RedealText(s.hand));
                s.state = SeatState::kDrawn;
            }
        }
    }
    Say(HandsLine(seats_.FinalHands()));
    Say(WinnerLine(seats_.StillIn()));
    if (options_.fairDeck) {
        for (const QString& line : fair_.RevealLines()) {
            Say(line);
        }
    }
    EndGame();
}

void DealerEngine::EndGame() {
    if (!options_.continuous) {
        phase_ = DealerPhase::kStopped;
        return;
    }
    phase_ = DealerPhase::kPause;
    timedLength_ = options_.pauseBetweenGames;
    timedLine_ = {};
    if (WholeSeconds(options_.pauseBetweenGames) > 0) {
        timedLine_.serial = SayTimed(
            QString(QLatin1String(kNextGame)).arg(SecondsText(options_.pauseBetweenGames)));
    } else {
        timedLine_.left = now_;  // nothing to announce: the pause starts now
    }
}

}  // namespace dealercore

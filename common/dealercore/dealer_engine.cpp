// The dealer's engine: registration, the deal, discards, folds, time-outs, the showdown and the
// fair deck's commitment and reveal, as a state machine with time and randomness injected and
// actions out as values. Over 500 lines because a game's phases share one state; the hand
// evaluator (poker/), the fair deck's arithmetic (fairdeck/) and the lines' wording (protocol)
// live apart.
#include "common/dealercore/dealer_engine.h"

#include "common/fairdeck/fair_deck.h"

#include <QStringList>

#include <algorithm>

namespace dealercore {

enum class DealerEngine::Notice {
    kSeated,
    kFull,
    kClosed,
    kBadName,
    kNotNow,
    kNotPlaying,
    kOut,
    kAlreadyIn,
    kSeedIn,
    kSeedLate,
    kSeedUnseated,
    kSeedEarly,
    kHelp,
};

namespace {

int WholeSeconds(Millis t) {
    return static_cast<int>((std::max<Millis::rep>(t.count(), 0) + 999) / 1000);
}

QString Seconds(Millis t) {
    const int n = WholeSeconds(t);
    return n == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(n);
}

QString Cards(int n) {
    return n == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(n);
}

bool IsRegisterText(QString t) {
    t.replace(QChar(0x2019), QLatin1Char('\''));
    return t.compare(QLatin1String(kRegisterText), Qt::CaseInsensitive) == 0;
}

bool IsFoldText(const QString& t) {
    return t.compare(QLatin1String(kFoldText), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("I Fold"), Qt::CaseInsensitive) == 0;
}

QString TwoDigits(int code) {
    return CardCodes(&code, 1);
}

}  // namespace

DealerEngine::DealerEngine(DealerOptions options, RandomSource random)
    : options_(std::move(options)), random_(std::move(random)) {
    options_.maxDiscards = std::clamp(options_.maxDiscards, 0, kHandSize);
    options_.minPlayers = std::clamp(options_.minPlayers, 1, kMaxSeats);
    for (Millis* t : {&options_.registrationTime, &options_.waitForLimit, &options_.discardTime,
                      &options_.pauseBetweenGames, &options_.seedGrace}) {
        *t = std::max(*t, Millis{0});
    }
    options_.waitFor = options_.waitFor.trimmed();
}

// --- Events -------------------------------------------------------------------------------

void DealerEngine::Start(Millis now) {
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
        NoticeOnce(from, Notice::kHelp,
                   QStringLiteral("I deal five-card draw. ESP me \"I'm in\" after my banner to "
                                  "play; after the deal ESP me DISCARD with ten digits (the "
                                  "code of each card you throw away, 00 for each card you "
                                  "keep), or \"I Fold!\"."));
    }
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
    const int i = FindSeat(nick);
    if (i < 0) {
        return;
    }
    if (phase_ == DealerPhase::kRegistration) {
        RemoveSeat(i);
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
    const int i = FindSeat(oldNick);
    if (i >= 0 && !newNick.isEmpty()) {
        seats_[i].nick = newNick;
        seats_[i].key = Key(newNick);
    }
    if (!options_.waitFor.isEmpty() && Key(options_.waitFor) == Key(oldNick)) {
        options_.waitFor = newNick;
    }
    RunDeadlines();
}

void DealerEngine::OnLineSent(std::uint64_t serial, Millis now) {
    Advance(now);
    for (Announcement* a : {&commitmentLine_, &registrationLine_, &timedLine_}) {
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
    return static_cast<int>(seats_.size()) == kMaxSeats ? std::min(options_.maxDiscards, 3)
                                                        : options_.maxDiscards;
}

// --- Time -----------------------------------------------------------------------------------

void DealerEngine::Advance(Millis now) {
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
        at = *opened + options_.registrationTime;
        if (!options_.waitFor.isEmpty() && !WaitedForIsSeated()) {
            at = std::max(*at, *opened + options_.waitForLimit);
        }
    }
    if (static_cast<int>(seats_.size()) >= kMaxSeats) {
        at = lastSeatAt_;
    }
    if (at && options_.fairDeck && !seats_.empty()) {
        at = std::max(*at, lastSeatAt_ + options_.seedGrace);
    }
    return at;
}

std::optional<Millis> DealerEngine::TimedDeadline() const {
    if (!timedLine_.left) {
        return std::nullopt;
    }
    return *timedLine_.left + timedLength_;
}

bool DealerEngine::WaitedForIsSeated() const {
    return FindSeat(options_.waitFor) >= 0;
}

// --- The game -------------------------------------------------------------------------------

void DealerEngine::StartGame() {
    ++gameNumber_;
    seats_.clear();
    noticed_.clear();
    replies_.clear();
    nextCard_ = 0;
    phase_ = DealerPhase::kRegistration;
    commitmentLine_ = {};
    registrationLine_ = {};
    timedLine_ = {};
    Say(BannerText());
    // The commitment goes before the registration line: nobody can register, and so send a
    // seed, before the deck is fixed and said.
    if (options_.fairDeck) {
        secret_.clear();
        for (int i = 0; i < fairdeck::kSecretBytes / 4; ++i) {
            const std::uint32_t w = random_();
            for (int shift = 24; shift >= 0; shift -= 8) {
                secret_ += static_cast<char>((w >> shift) & 0xff);
            }
        }
        order_ = ShuffledDeck(random_);
        seeds_.clear();
        commitmentLine_.serial =
            Say(fairdeck::CommitmentLine(fairdeck::Commitment(secret_, order_)));
        if (options_.swapAfterCommitment) {
            std::swap(order_.front(), order_.back());
        }
    }
    // The time it keeps registration open, waiting for its user included.
    const Millis open = options_.waitFor.isEmpty()
                            ? options_.registrationTime
                            : std::max(options_.registrationTime, options_.waitForLimit);
    registrationLine_.serial = SayTimed(
        QStringLiteral("Registration is open: ESP me \"I'm in\" within %1 to take one of six "
                       "seats.")
            .arg(Seconds(open)));
}

void DealerEngine::CloseRegistration() {
    if (seats_.empty()) {
        if (options_.continuous) {
            Say(QStringLiteral("Nobody registered. ESP me \"I'm in\" to start the next game."));
            phase_ = DealerPhase::kIdle;
        } else {
            Say(QStringLiteral("Nobody registered."));
            phase_ = DealerPhase::kStopped;
        }
        return;
    }
    if (static_cast<int>(seats_.size()) < options_.minPlayers) {
        Say(QStringLiteral("Not enough players this time."));
        EndGame();
        return;
    }
    for (int i = 0; i < static_cast<int>(seats_.size()); ++i) {
        Say(RosterLine(i + 1, seats_[i].name));
    }
    Deal();
}

void DealerEngine::Deal() {
    if (options_.fairDeck) {
        // A seed two players sent is one seed: it goes into the mix, and the reveal, once.
        seeds_.clear();
        for (const Seat& s : seats_) {
            if (!s.seed.isEmpty() && !seeds_.contains(s.seed)) {
                seeds_ << s.seed;
            }
        }
        deck_ = fairdeck::MixedDeck(order_, secret_, seeds_);
    } else {
        deck_ = ShuffledDeck(random_);
    }
    nextCard_ = 0;
    for (int k = 0; k < kHandSize; ++k) {
        for (Seat& s : seats_) {
            s.hand[k] = deck_[nextCard_++];
        }
    }
    for (Seat& s : seats_) {
        s.state = SeatState::kDrawing;
        Esp(s.nick, DealText(s.hand));
    }
    phase_ = DealerPhase::kDrawing;
    timedLength_ = options_.discardTime;
    timedLine_ = {};
    timedLine_.serial =
        SayTimed(QStringLiteral("The cards are out. ESP me your discard within %1 (at most %2), or "
                                "\"I Fold!\" to fold.")
                     .arg(Seconds(options_.discardTime), Cards(DiscardLimit())));
}

void DealerEngine::EndDraw(bool timedOut) {
    if (timedOut) {
        for (Seat& s : seats_) {
            if (s.state == SeatState::kDrawing) {
                Esp(s.nick, QStringLiteral("Time is up: you keep your cards."));
                Esp(s.nick, RedealText(s.hand));
                s.state = SeatState::kDrawn;
            }
        }
    }
    std::array<Hand, kMaxSeats> hands{};
    std::vector<ShowdownHand> in;
    for (int i = 0; i < static_cast<int>(seats_.size()); ++i) {
        if (seats_[i].state == SeatState::kDrawn) {
            hands[i] = seats_[i].hand;
            in.push_back({seats_[i].name, seats_[i].hand});
        }
    }
    Say(HandsLine(hands));
    Say(WinnerLine(in));
    if (options_.fairDeck) {
        Say(fairdeck::SecretLine(secret_));
        Say(fairdeck::OrderLine(order_));
        Say(fairdeck::SeedsLine(seeds_));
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
        timedLine_.serial =
            SayTimed(QStringLiteral("Next game in %1.").arg(Seconds(options_.pauseBetweenGames)));
    } else {
        timedLine_.left = now_;  // nothing to announce: the pause starts now
    }
}

void DealerEngine::CheckDrawDone() {
    for (const Seat& s : seats_) {
        if (s.state == SeatState::kDrawing) {
            return;
        }
    }
    EndDraw(false);
}

void DealerEngine::RemoveSeat(int index) {
    seats_.erase(seats_.begin() + index);
}

// --- The players' messages ------------------------------------------------------------------

void DealerEngine::HandleRegister(const QString& from) {
    const int i = FindSeat(from);
    if (i >= 0 && (phase_ == DealerPhase::kRegistration || phase_ == DealerPhase::kDrawing)) {
        NoticeOnce(from, Notice::kSeated, QStringLiteral("You already have seat %1.").arg(i + 1));
        return;
    }
    if (phase_ == DealerPhase::kPause) {
        const std::optional<Millis> next = TimedDeadline();
        NoticeOnce(from, Notice::kClosed,
                   QStringLiteral("The next game starts in %1; register after my banner.")
                       .arg(Seconds(next ? *next - now_ : options_.pauseBetweenGames)));
        return;
    }
    if (phase_ != DealerPhase::kRegistration) {
        if (static_cast<int>(seats_.size()) >= kMaxSeats) {
            NoticeOnce(from, Notice::kFull,
                       QStringLiteral("Sorry, the table is full. Please wait for the next game."));
        } else {
            NoticeOnce(from, Notice::kClosed,
                       QStringLiteral("Registration is closed. Please wait for the next game."));
        }
        return;
    }
    if (!NameFitsTable(from)) {
        NoticeOnce(from, Notice::kBadName,
                   QStringLiteral("Sorry, your name can't be used at this table: the players' "
                                  "card programs would misread it. Please change your nick and "
                                  "register again."));
        return;
    }
    if (static_cast<int>(seats_.size()) >= kMaxSeats) {
        NoticeOnce(from, Notice::kFull,
                   QStringLiteral("Sorry, the table is full. Please wait for the next game."));
        return;
    }
    Seat s;
    s.name = from;
    s.nick = from;
    s.key = Key(from);
    seats_.push_back(s);
    lastSeatAt_ = now_;
    Reply(from, QStringLiteral("You have seat %1.").arg(seats_.size()));
    RunDeadlines();
}

void DealerEngine::HandleDiscard(const QString& from, const QString& text) {
    if (phase_ != DealerPhase::kDrawing) {
        NoticeOnce(from, Notice::kNotNow, QStringLiteral("There is nothing to discard now."));
        return;
    }
    const int i = FindSeat(from);
    if (i < 0) {
        NoticeOnce(from, Notice::kNotPlaying, QStringLiteral("You are not playing in this game."));
        return;
    }
    Seat& s = seats_[i];
    if (s.state == SeatState::kFolded || s.state == SeatState::kLeft) {
        NoticeOnce(from, Notice::kOut, QStringLiteral("You are out of this game."));
        return;
    }
    QString digits = text.mid(qsizetype(sizeof(kDiscardPrefix)) - 1);
    digits.remove(QLatin1Char(' '));
    const auto codes = ParseCardCodes(digits);
    if (!codes) {
        Reply(s.nick, QStringLiteral("I could not read that discard. Send DISCARD followed by ten "
                                     "digits: the code of each card you throw away, 00 for each "
                                     "card you keep."));
        return;
    }
    Hand sorted = *codes;
    std::sort(sorted.begin(), sorted.end());
    if (s.state == SeatState::kDrawn) {
        if (sorted != s.discarded) {
            NoticeOnce(from, Notice::kAlreadyIn, QStringLiteral("Your discard is already in."));
        }
        return;
    }
    int count = 0;
    for (int k = 0; k < kHandSize; ++k) {
        const int code = sorted[k];
        if (code == 0) {
            continue;
        }
        if (k > 0 && sorted[k - 1] == code) {
            Reply(s.nick, QStringLiteral("The code %1 appears twice. Please send your discard "
                                         "again.")
                              .arg(TwoDigits(code)));
            return;
        }
        if (std::find(s.hand.begin(), s.hand.end(), code) == s.hand.end()) {
            Reply(s.nick, QStringLiteral("The code %1 is not a card in your hand. Please send your "
                                         "discard again.")
                              .arg(TwoDigits(code)));
            return;
        }
        ++count;
    }
    if (count > DiscardLimit()) {
        Reply(s.nick, QStringLiteral("You may discard at most %1 in this game. Please send your "
                                     "discard again.")
                          .arg(Cards(DiscardLimit())));
        return;
    }
    for (int& card : s.hand) {
        if (std::find(sorted.begin(), sorted.end(), card) != sorted.end()) {
            card = NextReplacement(i);
        }
    }
    s.discarded = sorted;
    s.state = SeatState::kDrawn;
    Esp(s.nick, RedealText(s.hand));
    CheckDrawDone();
}

int DealerEngine::NextReplacement(int seat) {
    Seat& s = seats_[static_cast<size_t>(seat)];
    if (options_.fairDeck) {
        // Each seat's own block: the order of the discards does not matter. The blocks hold
        // at least as many cards as a seat may discard.
        const int n = static_cast<int>(seats_.size());
        return deck_[static_cast<size_t>(fairdeck::ReplacementPosition(seat, s.drawn++, n))];
    }
    // The seat count and discard limits keep the draw within the deck.
    return nextCard_ < kDeckSize ? deck_[static_cast<size_t>(nextCard_++)] : 0;
}

void DealerEngine::HandleSeed(const QString& from, const QByteArray& seed) {
    const int i = FindSeat(from);
    if (phase_ != DealerPhase::kRegistration) {
        NoticeOnce(from, Notice::kSeedLate,
                   QStringLiteral("Your fair deck seed came too late: send it while registration "
                                  "is open."));
        return;
    }
    if (i < 0) {
        NoticeOnce(from, Notice::kSeedUnseated,
                   QStringLiteral("ESP me \"I'm in\" first, then your fair deck seed."));
        return;
    }
    if (!commitmentLine_.left) {
        // Until the commitment is out, nobody can tell that the deck was fixed before this seed
        // arrived: such a seed would prove nothing, so it is refused.
        NoticeOnce(from, Notice::kSeedEarly,
                   QStringLiteral("Your fair deck seed came before my commitment: send it once "
                                  "you have seen my \"Fair deck commitment:\" line."));
        return;
    }
    Seat& s = seats_[static_cast<size_t>(i)];
    if (s.seed == seed) {
        return;
    }
    if (!s.seed.isEmpty()) {
        NoticeOnce(from, Notice::kSeedIn, QStringLiteral("Your seed is already in."));
        return;
    }
    s.seed = seed;
    Esp(s.nick, QStringLiteral("Your seed is in."));
}

void DealerEngine::HandleFold(const QString& from) {
    const int i = FindSeat(from);
    if (i < 0) {
        return;
    }
    if (phase_ == DealerPhase::kRegistration) {
        Reply(seats_[i].nick, QStringLiteral("You gave up your seat."));
        RemoveSeat(i);
    } else if (phase_ == DealerPhase::kDrawing &&
               (seats_[i].state == SeatState::kDrawing || seats_[i].state == SeatState::kDrawn)) {
        seats_[i].state = SeatState::kFolded;
        CheckDrawDone();
    }
}

// --- Helpers --------------------------------------------------------------------------------

int DealerEngine::FindSeat(const QString& nick) const {
    if (nick.isEmpty()) {
        return -1;
    }
    const QString k = Key(nick);
    for (int i = 0; i < static_cast<int>(seats_.size()); ++i) {
        if (seats_[i].key == k) {
            return i;
        }
    }
    return -1;
}

QString DealerEngine::Key(const QString& nick) const {
    if (options_.caseSensitiveNames) {
        return nick;
    }
    QString k = nick;
    for (QChar& c : k) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return k;
}

std::uint64_t DealerEngine::Push(ChatAction action) {
    action.serial = ++serial_;
    action.game = gameNumber_;
    actions_.push_back(std::move(action));
    return serial_;
}

std::uint64_t DealerEngine::SayTimed(const QString& text) {
    const std::uint64_t serial = Say(text);
    actions_.back().timed = true;
    return serial;
}

std::uint64_t DealerEngine::Say(const QString& text) {
    return Push(ChatAction::Say(text));
}

void DealerEngine::Esp(const QString& to, const QString& text) {
    Push(ChatAction::Esp(to, text));
}

void DealerEngine::NoticeOnce(const QString& to, Notice kind, const QString& text) {
    const QString id = QString::number(static_cast<int>(kind)) + QLatin1Char(' ') + Key(to);
    if (noticed_.contains(id)) {
        return;
    }
    noticed_.insert(id);
    Reply(to, text);
}

void DealerEngine::Reply(const QString& to, const QString& text) {
    const int sent = replies_[Key(to)]++;
    if (sent < kRepliesPerGame) {
        Push(ChatAction::Reply(to, text));
    } else if (sent == kRepliesPerGame) {
        Push(ChatAction::Reply(
            to, QStringLiteral("That is enough messages from you for this game: I will not "
                               "answer you again until the next one. A good discard or \"I "
                               "Fold!\" still counts.")));
    }
}

}  // namespace dealercore

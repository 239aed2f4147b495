/*
 * Follows the read-only game through After, called once for each move the window makes. Register
 * resets the state kept per game and settles the fair-deck seed; Discard notes which cards were
 * thrown and the deal they came from; Fold sets a flag; Show All at game over builds the showdown,
 * running the dealer check and the fair-deck check, naming each seat's hand and the winners, and
 * writing one history record per game. Secrets revealed in earlier games are kept across games for
 * the fair-deck check. Hand, Marks and Choosing read the live table on every call rather than any
 * stored copy.
 */
#include "player/aids/table_watch.h"

#include "player/game/dealer_messages.h"

#include <algorithm>
#include <utility>

namespace aids {

namespace {

// Never gives nullopt: whatever the card text holds is copied into a zeroed hand.
std::optional<poker::Hand> Cards(const QString& cardString) {
    const auto cards = game::ReadCards(cardString, poker::kHandSize);
    poker::Hand h{};
    std::copy(cards.begin(), cards.end(), h.begin());
    return h;
}

// The first line, in order, that reads as a commitment wins.
std::optional<QByteArray> Commitment(const QStringList& dealerLines) {
    for (const QString& line : dealerLines) {
        if (auto c = fairdeck::ReadCommitment(line)) {
            return c;
        }
    }
    return std::nullopt;
}

// No hand gives an empty vector, which is how an onlooker's record gets empty card lists.
std::vector<int> AsVector(const std::optional<poker::Hand>& h) {
    return h ? std::vector<int>(h->begin(), h->end()) : std::vector<int>();
}

}  // namespace

// Without a clock given, the current UTC time is used.
TableWatch::TableWatch(const game::Game& game, QString historyPath, std::function<QDateTime()> now)
    : game_(game), historyPath_(std::move(historyPath)), now_(std::move(now)) {
    if (!now_) {
        now_ = [] { return QDateTime::currentDateTimeUtc(); };
    }
    randomBytes_ = fairdeck::SystemRandomBytes;
    // Walking back from the newest record, since the history is oldest first, finds the dealer of
    // the last game the user had cards in, so lastDealer survives a restart.
    if (!historyPath_.isEmpty()) {
        const HistoryRead history = ReadHistory(historyPath_);
        for (auto game = history.games.rbegin(); game != history.games.rend(); ++game) {
            if (!game->dealt.empty() && !game->dealer.isEmpty()) {
                lastDealer_ = game->dealer;
                break;
            }
        }
    }
}

// Hands out the pending line and empties it, so a second call gets nothing until the next
// Register.
QString TableWatch::TakeSeedLine() {
    return std::exchange(seedLine_, QString());
}

// The game's Hand slots run 1-5 and are copied to positions 0-4; a zero evaluation means the slots
// do not yet hold a readable hand, which is reported as no hand.
std::optional<poker::Hand> TableWatch::Hand() const {
    if (game_.state().GamePhase != game::Phase::Deal) {
        return std::nullopt;
    }
    poker::Hand h{};
    for (int p = 1; p <= poker::kHandSize; ++p) {
        h[static_cast<size_t>(p - 1)] = game_.state().Hand[static_cast<size_t>(p)];
    }
    if (poker::EvaluateHand(h) == poker::kNoHand) {
        return std::nullopt;
    }
    return h;
}

// Checkbox p sets bit p: checkboxes 0 and 3 checked give 0b1001, that is 9.
poker::DiscardMask TableWatch::Marks() const {
    poker::DiscardMask m = 0;
    for (int p = 0; p < poker::kHandSize; ++p) {
        if (game_.controls().DiscardThisCard[static_cast<size_t>(p)].checked) {
            m |= 1u << p;
        }
    }
    return m;
}

// The first discard checkbox being visible stands for the discard still being open.
bool TableWatch::Choosing() const {
    return Hand() && game_.controls().DiscardThisCard[0].visible;
}

void TableWatch::After(game::Move move) {
    switch (move) {
        // Forgets the discard, deal, fold and showdown of the game before.
        case game::Move::Register: {
            discarded_.clear();
            dealLine_.clear();
            folded_ = false;
            showdown_.reset();
            // A fresh seed for each game whose dealer committed to its deck; registering again
            // in the same game sends the same seed again (the dealer ignores the repeat).
            const auto commitment = Commitment(game_.found().FromDealerLines());
            // No commitment drops the seed so no seed line goes out; a commitment different from
            // the one kept, or no seed yet, draws a new one, while the same commitment keeps the
            // seed so it is resent unchanged.
            if (!commitment) {
                commitment_.clear();
                mySeed_.clear();
            } else if (*commitment != commitment_ || mySeed_.isEmpty()) {
                commitment_ = *commitment;
                mySeed_ = randomBytes_(fairdeck::kSeedBytes);
            }
            seedLine_ = commitment ? fairdeck::SeedLine(mySeed_) : QString();
            break;
        }
        case game::Move::Discard:
            // Nothing is noted unless a deal line is found; the discard is tied to that exact text
            // so TakeShowdown uses it only for the same deal. Hand slot p pairs with checkbox p-1.
            if (const auto deal = game_.found().Deal()) {
                dealLine_ = *deal;
                discarded_.clear();
                for (int p = 1; p <= poker::kHandSize; ++p) {
                    if (game_.controls().DiscardThisCard[static_cast<size_t>(p - 1)].checked) {
                        discarded_.push_back(game_.state().Hand[static_cast<size_t>(p)]);
                    }
                }
            }
            break;
        case game::Move::Fold:
            folded_ = true;
            break;
        case game::Move::ShowAll:
            // Before game over, or before the final hands line arrives, the earlier showdown stays
            // as it was.
            if (game_.state().GamePhase == game::Phase::GameOver && game_.found().FinalHands()) {
                TakeShowdown();
            }
            break;
        default:
            break;
    }
}

// Builds a Sighting from the dealer lines: the commitment, whether any reveal tag appeared, and
// the secret, order and seeds. The user's seed is offered only when the commitment matches the one
// seen at Register. Secrets of other games go in as earlier ones, and this game's secret is stored
// afterwards, once, keyed by the commitment in hex plus the final hands line.
fairdeck::FairVerdict TableWatch::CheckFairDeck(const UserCards& user, const FinalHands& finals,
                                                const QString& handsLine) {
    const QStringList& lines = game_.found().FromDealerLines();
    fairdeck::Sighting seen;
    seen.commitment = Commitment(lines).value_or(QByteArray());
    for (const QString& line : lines) {
        const bool secret = line.contains(QLatin1String(fairdeck::kSecretTag));
        const bool order = line.contains(QLatin1String(fairdeck::kOrderTag));
        const bool seeds = line.contains(QLatin1String(fairdeck::kSeedsTag));
        // Set by a tag alone, even when reading the line then gives nothing.
        seen.revealSeen = seen.revealSeen || secret || order || seeds;
        // A line is read only while nothing has been read for that tag, so a later line is tried
        // if an earlier one failed to read.
        if (secret && !seen.secret) {
            seen.secret = fairdeck::ReadSecret(line);
        }
        if (order && !seen.order) {
            seen.order = fairdeck::ReadOrder(line);
        }
        if (seeds && !seen.seeds) {
            seen.seeds = fairdeck::ReadSeeds(line);
        }
    }
    // The seats: the dealer's roster lines, each entry once.
    QStringList roster;
    for (const QString& line : lines) {
        if (game::IsRosterLine(line, game_.controls().HostName)) {
            roster << game::RosterEntry(line);
        }
    }
    // A roster line repeated counts as one seat.
    roster.removeDuplicates();
    seen.seats = static_cast<int>(roster.size());
    for (int seat = 1; seat <= 6; ++seat) {
        seen.names << SeatName(seat);
    }
    seen.dealt = user.dealt;
    seen.redealt = user.redealt;
    std::copy(finals.begin(), finals.end(), seen.finals.begin());
    if (!seen.commitment.isEmpty() && seen.commitment == commitment_) {
        seen.mySeed = mySeed_;
    }
    const QString game = QString::fromLatin1(seen.commitment.toHex()) + u'\n' + handsLine;
    for (const auto& [key, secret] : secrets_) {
        if (key != game) {
            seen.earlierSecrets << secret;
        }
    }
    const fairdeck::FairVerdict verdict = fairdeck::CheckFairDeck(seen);
    // Stored only after the check, so this game's secret is never among its own earlier secrets.
    if (seen.secret && std::none_of(secrets_.begin(), secrets_.end(),
                                    [&](const auto& s) { return s.first == game; })) {
        secrets_.emplace_back(game, *seen.secret);
    }
    return verdict;
}

QString TableWatch::SeatName(int seat) const {
    // Seats are 1-6, captions 0-5; a blank caption or "None" becomes "Player N".
    const QString& caption = game_.controls().PlayerNam[static_cast<size_t>(seat - 1)].caption;
    if (caption.trimmed().isEmpty() || caption == QLatin1String("None")) {
        return QStringLiteral("Player %1").arg(seat);
    }
    return caption;
}

// Gathers the user's cards from the deal and redeal lines, copies the table's 30 final cards, runs
// both checks, evaluates each seat and marks the winners, then appends a history record unless
// this game was written already.
void TableWatch::TakeShowdown() {
    const std::optional<QString> hands = game_.found().FinalHands();
    std::optional<QString> deal = game_.found().Deal();
    const std::optional<QString> redeal = game_.found().Redeal();
    // A redeal passes the deal test: a deal that is the redeal is no deal of its own.
    if (deal && redeal && deal == redeal) {
        deal.reset();  // the same text passes both tests: it is the redeal
    }

    UserCards user;
    if (deal) {
        user.dealt = Cards(game::DealCardString(*deal));
        // The discard belongs to this game only if it was noted against the same deal text; the
        // fold counts only when the user was dealt.
        if (*deal == dealLine_) {
            user.discarded = discarded_;
        }
        user.folded = folded_;
    }
    if (redeal && deal) {
        user.redealt = Cards(game::RedealCardString(*redeal));
    }
    FinalHands finals{};
    // Table slots 1-30 become 0-29; seat s holds indices (s-1)*5 to (s-1)*5+4, so seat 3 has
    // 10-14.
    for (int i = 1; i <= 30; ++i) {
        finals[static_cast<size_t>(i - 1)] = game_.state().TableCards[static_cast<size_t>(i)];
    }

    Showdown s;
    s.check = CheckDealer(user, finals);
    s.fair = CheckFairDeck(user, finals, *hands);
    s.played = user.dealt.has_value();
    const int count = game_.PlayerCount();
    // A player count outside 1-6 shows all six seats.
    const int seats = count >= 1 && count <= 6 ? count : 6;
    poker::HandValue best = poker::kNoHand;
    for (int seat = 1; seat <= seats; ++seat) {
        SeatResult r;
        r.seat = seat;
        r.name = SeatName(seat);
        for (int k = 0; k < poker::kHandSize; ++k) {
            r.cards[static_cast<size_t>(k)] = finals[static_cast<size_t>((seat - 1) * 5 + k)];
        }
        r.value = poker::EvaluateHand(r.cards);
        r.mine = seat == s.check.userSeat;
        best = std::max(best, r.value);
        s.seats.push_back(r);
    }
    // When every seat is kNoHand there are no winners; otherwise each seat equal to the best wins,
    // so equal hands split.
    if (best != poker::kNoHand) {
        for (SeatResult& r : s.seats) {
            r.winner = r.value == best;
            if (r.winner) {
                s.winners << r.name;
            }
        }
        s.winningHand = poker::HandName(best);
    }
    showdown_ = s;

    // One history line per game, however often Show All is clicked.
    const QString key = *hands + QLatin1Char('\n') + (deal ? *deal : QString());
    // The showdown above is still refreshed when nothing is written.
    if (key == recordedKey_ || historyPath_.isEmpty()) {
        return;
    }
    recordedKey_ = key;
    GameRecord rec;
    rec.time = now_();
    rec.dealer = game_.controls().HostName.trimmed();
    for (const SeatResult& r : s.seats) {
        rec.players << r.name;
    }
    rec.dealt = AsVector(user.dealt);
    rec.discarded = user.discarded;
    rec.folded = user.folded;
    // With the user's seat found the final cards come from the table; otherwise an unfolded redeal
    // stands in, and won stays false.
    if (s.check.userSeat > 0) {
        const SeatResult& mine = s.seats[static_cast<size_t>(s.check.userSeat - 1)];
        rec.final = AsVector(mine.cards);
        rec.hand = poker::HandName(mine.value);
        rec.won = mine.winner;
    } else if (user.redealt && !user.folded) {
        rec.final = AsVector(user.redealt);
        rec.hand = poker::HandName(poker::EvaluateHand(*user.redealt));
    }
    rec.winners = s.winners;
    rec.winningHand = s.winningHand;
    rec.check = s.check.Summary();
    historyError_ = AppendHistory(historyPath_, rec);
    // The last dealer moves on only after a successful write of a game the user was dealt into.
    if (historyError_.isEmpty() && !rec.dealt.empty() && !rec.dealer.isEmpty()) {
        lastDealer_ = rec.dealer;
    }
}

}  // namespace aids

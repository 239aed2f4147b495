#include "player/game/turn_cues.h"

#include "common/linkproto/transcript_line.h"
#include "player/game/dealer_messages.h"
#include "player/game/discard_answer.h"

#include <QRegularExpression>

#include <cmath>

namespace game {

namespace {

size_t Index(Move turn) {
    return static_cast<size_t>(turn);
}

// The dealer (named, not blank) left the locale.
bool DealerLeft(QStringView line, QStringView dealer) {
    const std::optional<linkproto::TranscriptLineView> read = linkproto::ReadTranscriptLine(line);
    return read && read->kind == linkproto::TranscriptKind::Departure && !read->name.isEmpty() &&
           !dealer.isEmpty() && SameChatName(read->name, dealer);
}

TurnCue Button(Move turn) {
    TurnCue cue;
    cue.turn = turn;
    return cue;
}

}  // namespace

std::optional<int> AnnouncedLimit(QStringView text) {
    static const QRegularExpression limit(QStringLiteral("\\bwithin (\\d{1,5}) seconds?\\b"));
    const QRegularExpressionMatch m = limit.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    return m.capturedView(1).toInt();
}

std::vector<TurnCue> RecogniseTurns(const QStringList& newLines, QStringView host,
                                    QStringView marker) {
    std::vector<TurnCue> cues;
    QString dealer = host.toString();
    for (const QString& line : newLines) {
        if (DealerLeft(line, dealer)) {
            TurnCue cue;
            cue.kind = TurnCue::Kind::DealerLeft;
            cues.push_back(cue);
        } else if (IsBannerLine(line, marker)) {
            // Once the dealer is known, another avatar's banner opens no game.
            const QString speaker = BannerSpeaker(line, marker);
            if (TrimBlanks(dealer).isEmpty() || SameChatName(speaker, dealer)) {
                TurnCue cue = Button(Move::Register);
                cue.dealer = speaker;
                dealer = speaker;
                cues.push_back(cue);
            }
        } else if (IsRedealLine(line, dealer)) {
            cues.push_back(Button(Move::NewCards));
        } else if (IsDealLine(line, dealer)) {
            cues.push_back(Button(Move::GetCards));
        } else if (IsFinalHandsLine(line, dealer)) {
            cues.push_back(Button(Move::ShowAll));
        } else if (IsRosterLine(line, dealer)) {
            // One cue for the roster's run of lines: the button reads them all at once.
            if (cues.empty() || cues.back() != Button(Move::GetPlayers)) {
                cues.push_back(Button(Move::GetPlayers));
            }
        } else if (IsDiscardRefusal(line, dealer)) {
            TurnCue cue;
            cue.kind = TurnCue::Kind::DiscardRefused;
            cues.push_back(cue);
        } else if (FromDealer(line, dealer)) {
            if (const auto seconds = AnnouncedLimit(Payload(line))) {
                TurnCue cue;
                cue.kind = TurnCue::Kind::TimeLimit;
                cue.seconds = *seconds;
                cues.push_back(cue);
            }
        }
    }
    return cues;
}

std::vector<Move> TurnBoard::Take(const std::vector<TurnCue>& cues, double now) {
    std::vector<Move> raised;
    for (const TurnCue& cue : cues) {
        if (cue.kind == TurnCue::Kind::DealerLeft) {
            // Nothing the dealer asked for can be done any more.
            if (deadline_) {
                stoppedWhy_ = QStringLiteral("dealer left");
            }
            deadline_.reset();
            discardDeadline_.reset();
            std::fill(std::begin(due_), std::end(due_), false);
            continue;
        }
        if (cue.kind == TurnCue::Kind::DiscardRefused) {
            // The dealer's time to discard did not stop for the refusal.
            if (discardDeadline_ && limitFor_ == QLatin1String("to discard")) {
                deadline_ = discardDeadline_;
            }
            continue;
        }
        if (cue.kind == TurnCue::Kind::TimeLimit) {
            if (last_ == Move::GetPlayers) {
                // A limit after the roster with no deal for this user: the cards went to the
                // others, and reading the roster is of no more use.
                due_[Index(Move::Register)] = false;
                due_[Index(Move::GetPlayers)] = false;
            }
            if (last_ == Move::Register || last_ == Move::GetCards) {
                stoppedWhy_.clear();
                deadline_ = now + cue.seconds;
                limitFor_ = last_ == Move::Register ? QStringLiteral("to register")
                                                    : QStringLiteral("to discard");
            }
            continue;
        }
        discardDeadline_.reset();  // the game moved on
        switch (cue.turn) {
            case Move::Register:
                // A new game: what the last one asked for is over.
                std::fill(std::begin(due_), std::end(due_), false);
                deadline_.reset();
                stoppedWhy_.clear();
                dealer_ = cue.dealer;
                break;
            case Move::GetPlayers:
                // The roster closes the registration.
                due_[Index(Move::Register)] = false;
                if (limitFor_ == QLatin1String("to register")) {
                    deadline_.reset();
                }
                break;
            case Move::NewCards:
                deadline_.reset();
                break;
            case Move::ShowAll:
                // The game is over: registering, the roster and the deal are past. (New Cards
                // stays: it is what enables Show All after a discard.)
                due_[Index(Move::Register)] = false;
                due_[Index(Move::GetPlayers)] = false;
                due_[Index(Move::GetCards)] = false;
                deadline_.reset();
                break;
            case Move::GetCards:
            case Move::Discard:
            case Move::SortHand:
            case Move::Fold:
                break;  // no line of the dealer's calls for these
        }
        last_ = cue.turn;
        if (!due_[Index(cue.turn)]) {
            due_[Index(cue.turn)] = true;
            raised.push_back(cue.turn);
        }
    }
    return raised;
}

void TurnBoard::Clicked(Move turn) {
    due_[Index(turn)] = false;
    if (turn == Move::Register && limitFor_ == QLatin1String("to register")) {
        deadline_.reset();
    }
}

void TurnBoard::DiscardDone() {
    if (limitFor_ == QLatin1String("to discard") && deadline_) {
        discardDeadline_ = deadline_;
        deadline_.reset();
    }
}

bool TurnBoard::Due(Move turn) const {
    return due_[Index(turn)];
}

std::optional<int> TurnBoard::SecondsLeft(double now) const {
    if (!deadline_ || now >= *deadline_) {
        return std::nullopt;
    }
    return static_cast<int>(std::ceil(*deadline_ - now));
}

}  // namespace game

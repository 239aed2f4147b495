#include "player/game/discard_answer.h"

#include "player/game/dealer_messages.h"
#include "player/game/game.h"

#include <QRegularExpression>

namespace game {

bool IsDiscardRefusal(QStringView line, QStringView host) {
    if (!FromDealerEsp(line, host) || IsDealLine(line, host)) {
        return false;
    }
    const QStringView payload = Payload(line);
    return payload.contains(u"discard", Qt::CaseInsensitive) &&
           payload.contains(u"send", Qt::CaseInsensitive);
}

QString RefusalReason(QStringView line) {
    return Payload(line).toString();
}

std::optional<int> DiscardLimitIn(QStringView text) {
    static const QRegularExpression limit(QStringLiteral("\\bat most (\\d) cards?\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = limit.match(text.toString());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    return m.capturedView(1).toInt();
}

// --- The game's side: a refused discard comes back -------------------------------------------

std::vector<std::optional<QString>> Game::DiscardAnswers() {
    // Also between clicks, when the chat was read for watching it: the dealer's lines as read.
    found_.Follow(transcript_, controls_.HostName, state_.DealerMarker);
    std::vector<std::optional<QString>> answers;
    for (const QString& line : found_.DiscardAnswers()) {
        if (IsRedealLine(line, controls_.HostName)) {
            answers.emplace_back();
        } else {
            answers.emplace_back(RefusalReason(line));
        }
    }
    return answers;
}

void Game::RememberBeforeDiscard() {
    if (beforeDiscard_) {
        return;  // the same discard again, before the dealer answered: the first one is kept
    }
    BeforeDiscard before;
    before.controls = controls_;
    before.hand = state_.Hand;
    before.phase = state_.GamePhase;
    before.answersBefore = DiscardAnswers().size();
    beforeDiscard_ = std::move(before);
    refusedDiscard_.clear();
}

void Game::ForgetDiscard() {
    beforeDiscard_.reset();
    refusedDiscard_.clear();
}

void Game::PutBackControls(const Controls& was) {
    // Register is never disabled: the buttons are put back whole.
    controls_.enabled = was.enabled;
    controls_.DiscardThisCard = was.DiscardThisCard;
}

void Game::PutBackBeforeDiscard() {
    if (!beforeDiscard_) {
        return;
    }
    PutBackControls(beforeDiscard_->controls);
    state_.Hand = beforeDiscard_->hand;
    state_.GamePhase = beforeDiscard_->phase;
    beforeDiscard_.reset();
    DrawHandRow();
}

std::optional<QString> Game::TakeBackRefusedDiscard() {
    if (Busy()) {
        return std::nullopt;
    }
    std::optional<QString> why = PutBackRefusedDiscard();
    if (why) {
        emit changed();
    }
    return why;
}

std::optional<QString> Game::PutBackRefusedDiscard() {
    if (!beforeDiscard_) {
        return std::nullopt;
    }
    const std::vector<std::optional<QString>> answers = DiscardAnswers();
    const size_t first = beforeDiscard_->answersBefore;
    if (answers.size() <= first) {
        return std::nullopt;  // no answer yet
    }
    if (!answers[first]) {
        beforeDiscard_.reset();  // redealt: the discard was taken
        return std::nullopt;
    }
    const QString why = *answers[first];
    PutBackBeforeDiscard();
    refusedDiscard_ = why;
    return why;
}

std::optional<int> Game::DealerDiscardLimit() const {
    std::optional<int> limit;
    for (const QString& line : found_.FromDealerLines()) {
        if (!IsDealLine(line, controls_.HostName)) {
            if (const auto n = DiscardLimitIn(Payload(line))) {
                limit = n;
            }
        }
    }
    return limit;
}

}  // namespace game

// The handlers of the game buttons and the discard boxes.
#include "player/game/dealer_messages.h"
#include "player/game/game.h"
#include "player/game/table_paint.h"
#include "player/table/hand_sort.h"

#include <algorithm>

namespace game {

namespace {

size_t At(int i) {
    return static_cast<size_t>(i);
}

}  // namespace

void Game::NewGame_Click() {
    const Controls before = controls_;
    const PhaseName phaseBefore = state_.GamePhase;
    state_.GamePhase = Phase::Register;
    for (int i = 0; i < kHandSize; ++i) {
        controls_.DiscardThisCard[At(i)].visible = false;
        SetBox(i, false);
        controls_.PlayerNam[At(i)].visible = false;
        controls_.PlayerNam[At(i + 1)].visible = false;
        controls_.PlayerNam[At(i + 1)].caption.clear();
    }
    controls_.AllPlayers.visible = false;
    Enable({Move::Fold, Move::GetCards, Move::Discard, Move::NewCards, Move::ShowAll}, false);
    controls_.List2.clear();
    FindDealer();
    if (!link_.SendEsp(controls_.HostName, kRegistrationText)) {
        // Not registered: the table stays as it was, but for the dealer's name just found.
        const QString host = controls_.HostName;
        controls_ = before;
        controls_.HostName = host;
        state_.GamePhase = phaseBefore;
        moveUndone_ = true;
        return;
    }
    ForgetDiscard();
    emit registrationSent();
    Enable({Move::GetPlayers}, true);
    for (int c = 1; c <= kTableColumns; ++c) {
        for (int r = 1; r <= kTableRows; ++r) {
            cards_.DrawBack(state_.BackDesign, PlaceX(c), PlaceY(r));
        }
    }
    ShuffleAnimation();
    game::DrawPlaceholdersByColumn(cards_);
}

void Game::GetPlayers_Click() {
    ReadDealerLines();
    QStringList& roster = controls_.List2;
    roster.clear();
    roster = found_.RosterEntries();
    // The list keeps its entries sorted as text (ordinal, case-sensitive) and each entry once.
    std::sort(roster.begin(), roster.end());
    roster.erase(std::unique(roster.begin(), roster.end()), roster.end());

    Enable({Move::GetCards}, true);
    controls_.NumPlayers = static_cast<int>(roster.size());
    QString all = QStringLiteral("Players - ") + controls_.NumPlayers.caption();
    for (qsizetype i = 0; i < roster.size(); ++i) {
        all += QLatin1Char('\r');
        all += roster[i];
        // Six name labels: later entries are counted and listed, but have no label.
        if (i < kTableRows) {
            controls_.PlayerNam[At(static_cast<int>(i))].caption = RosterName(roster[i]);
        }
    }
    controls_.AllPlayers.caption = all;
    controls_.AllPlayers.visible = true;
}

void Game::TakeHand(const QString& cardString) {
    for (int p = 1; p <= kHandSize; ++p) {
        state_.Hand[At(p)] = CardField(cardString, p);
    }
    for (int p = 1; p <= kHandSize; ++p) {
        cards_.DrawCard(state_.Hand[At(p)], PlaceX(p), kHandRowY);
    }
}

void Game::GetCards_Click() {
    for (int i = 0; i < kHandSize; ++i) {
        SetBox(i, false);
    }
    ReadDealerLines();
    const std::optional<QString> deal = found_.Deal();
    if (!deal) {
        return;  // not dealt yet: the player may click again
    }
    ForgetDiscard();
    TakeHand(DealCardString(*deal));
    state_.GamePhase = Phase::Deal;
    for (CheckBox& box : controls_.DiscardThisCard) {
        box.visible = true;
    }
    Enable({Move::Discard, Move::Fold, Move::SortHand}, true);
}

void Game::GetNewCards_Click() {
    for (int i = 0; i < kHandSize; ++i) {
        SetBox(i, false);
    }
    ReadDealerLines();
    if (PutBackRefusedDiscard()) {
        return;  // the dealer asked for the discard again: the hand and its marks are back
    }
    const std::optional<QString> redeal = found_.Redeal();
    if (redeal) {
        TakeHand(RedealCardString(*redeal));
        for (int i = 0; i < kHandSize; ++i) {
            controls_.DiscardThisCard[At(i)].visible = false;
            SetBox(i, false);
        }
        Enable({Move::GetCards, Move::Discard}, false);
        Enable({Move::Fold, Move::ShowAll, Move::SortHand}, true);
        state_.GamePhase = Phase::Deal;
    }
    Enable({Move::ShowAll}, true);
}

void Game::DiscardThisCard_Click(int index) {
    if (index < 0 || index >= kHandSize) {
        return;
    }
    Enable({Move::SortHand}, false);
    int marked = 0;
    for (const CheckBox& box : controls_.DiscardThisCard) {
        marked += box.checked ? 1 : 0;
    }
    if (marked == 0) {
        Enable({Move::SortHand}, true);
    }
    // In a six-player game at most three cards may be exchanged.
    if (controls_.DiscardThisCard[At(index)].checked && marked > 3 && PlayerCount() == 6) {
        SetBox(index, false);
    }
    DrawHandRow();
}

void Game::DiscardCards_Click() {
    const bool answerAwaited = beforeDiscard_.has_value();
    const Controls before = controls_;
    RememberBeforeDiscard();
    Enable({Move::GetPlayers, Move::SortHand}, false);
    int marked = 0;
    std::array<bool, kHandSize> marks{};
    for (int p = 1; p <= kHandSize; ++p) {
        const bool checked = controls_.DiscardThisCard[At(p - 1)].checked;
        marks[At(p - 1)] = checked;
        marked += checked ? 1 : 0;
        if (checked) {
            cards_.DrawSymbol(table::kPlaceholderSymbol, PlaceX(p), kHandRowY);
        } else {
            cards_.DrawCard(state_.Hand[At(p)], PlaceX(p), kHandRowY);
        }
    }
    for (CheckBox& box : controls_.DiscardThisCard) {
        box.visible = false;  // hidden, but the marks stay until the next hand
    }
    if (!link_.SendEsp(controls_.HostName, DiscardText(state_.Hand, marks))) {
        // Not sent: the hand, its marks and the boxes stay, and nothing is announced.
        if (!answerAwaited) {
            beforeDiscard_.reset();
        }
        PutBackControls(before);
        DrawHandRow();
        moveUndone_ = true;
        return;
    }
    link_.SendSpeak(DiscardAnnouncement(marked));
    Enable({Move::GetCards}, false);
    Enable({Move::NewCards}, true);
}

void Game::SortHands_Click() {
    Enable({Move::SortHand}, false);
    table::FiveCards hand{};
    for (int p = 1; p <= kHandSize; ++p) {
        hand[At(p - 1)] = state_.Hand[At(p)];
    }
    hand = table::SortHand(hand);
    for (int p = 1; p <= kHandSize; ++p) {
        state_.Hand[At(p)] = hand[At(p - 1)];
    }
    DrawHandRow();
}

void Game::Fold_Click() {
    if (!link_.SendEsp(controls_.HostName, kFoldText)) {
        moveUndone_ = true;  // the dealer does not know: the hand is still played
        return;
    }
    link_.SendSpeak(kFoldText);
    Enable({Move::GetPlayers, Move::SortHand, Move::GetCards, Move::NewCards, Move::Discard},
           false);
    Enable({Move::ShowAll}, true);
    for (int i = 0; i < kHandSize; ++i) {
        controls_.DiscardThisCard[At(i)].visible = false;
        SetBox(i, false);
    }
}

void Game::FinalCards_Click() {
    Enable({Move::Fold, Move::SortHand}, false);
    ReadDealerLines();
    if (controls_.HostName.trimmed().isEmpty()) {
        // An onlooker never registered: the dealer is named from the banners as Register
        // names it. Without this, the check that the final hands come from the dealer would
        // refuse them all.
        if (transcript_.BannerLine()) {
            NameDealer();
            FollowDealer();
        }
    }
    const std::optional<QString> hands = found_.FinalHands();
    if (!hands) {
        return;  // the final hands have not come yet
    }
    const QString cardString = FinalHandsCardString(*hands);
    for (int i = 1; i <= kTableRows * kTableColumns; ++i) {
        state_.TableCards[At(i)] = CardField(cardString, i);
    }
    Enable({Move::NewCards}, false);
    game::DrawShowdown(cards_, state_, controls_);
    controls_.AllPlayers.visible = false;
    for (Label& name : controls_.PlayerNam) {
        name.visible = true;
        if (name.caption == QLatin1String("None")) {
            name.visible = false;
        }
    }
    state_.GamePhase = Phase::GameOver;
}

}  // namespace game

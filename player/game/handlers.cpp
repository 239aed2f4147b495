// The handlers of the game buttons and the discard boxes.
#include "player/game/dealer_messages.h"
#include "player/game/game.h"
#include "player/table/hand_sort.h"

#include <algorithm>

namespace game {

namespace {

size_t At(int i) {
    return static_cast<size_t>(i);
}

}  // namespace

void Game::NewGame_Click() {
    const Controls before = controls;
    const PhaseName phaseBefore = state.GamePhase;
    state.GamePhase = Phase::Register;
    for (int i = 0; i < kHandSize; ++i) {
        controls.DiscardThisCard[At(i)].visible = false;
        SetDiscardBox(i, false);
        controls.PlayerNam[At(i)].visible = false;
        controls.PlayerNam[At(i + 1)].visible = false;
        controls.PlayerNam[At(i + 1)].caption.clear();
    }
    controls.AllPlayers.visible = false;
    controls.Fold.enabled = false;
    controls.GetCards.enabled = false;
    controls.DiscardCards.enabled = false;
    controls.GetNewCards.enabled = false;
    controls.FinalCards.enabled = false;
    controls.List2.clear();
    FindDealer();
    if (!link_.SendEsp(controls.HostName, kRegistrationText)) {
        // Not registered: the table stays as it was, but for the dealer's name just found.
        const QString host = controls.HostName;
        controls = before;
        controls.HostName = host;
        state.GamePhase = phaseBefore;
        moveUndone_ = true;
        return;
    }
    ForgetDiscard();
    if (onRegistrationSent) {
        onRegistrationSent();
    }
    controls.GetPlayers.enabled = true;
    for (int c = 1; c <= kTableColumns; ++c) {
        for (int r = 1; r <= kTableRows; ++r) {
            cards_.DrawBack(state.BackDesign, PlaceX(c), PlaceY(r));
        }
    }
    ShuffleAnimation();
    DrawPlaceholdersByColumn();
}

void Game::GetPlayers_Click() {
    ReadDealerLines();
    QStringList& roster = controls.List2;
    roster.clear();
    roster = found_.RosterEntries();
    // The list keeps its entries sorted as text (ordinal, case-sensitive) and each entry once.
    std::sort(roster.begin(), roster.end());
    roster.erase(std::unique(roster.begin(), roster.end()), roster.end());

    controls.GetCards.enabled = true;
    controls.NumPlayers = static_cast<int>(roster.size());
    QString all = QStringLiteral("Players - ") + controls.NumPlayers.caption();
    for (qsizetype i = 0; i < roster.size(); ++i) {
        all += QLatin1Char('\r');
        all += roster[i];
        // Six name labels: later entries are counted and listed, but have no label.
        if (i < kTableRows) {
            controls.PlayerNam[At(static_cast<int>(i))].caption = RosterName(roster[i]);
        }
    }
    controls.AllPlayers.caption = all;
    controls.AllPlayers.visible = true;
}

void Game::TakeHand(const QString& cardString) {
    for (int p = 1; p <= kHandSize; ++p) {
        state.Hand[At(p)] = CardField(cardString, p);
    }
    for (int p = 1; p <= kHandSize; ++p) {
        cards_.DrawCard(state.Hand[At(p)], PlaceX(p), kHandRowY);
    }
}

void Game::GetCards_Click() {
    for (int i = 0; i < kHandSize; ++i) {
        SetDiscardBox(i, false);
    }
    ReadDealerLines();
    const std::optional<QString> deal = found_.Deal();
    if (!deal) {
        return;  // not dealt yet: the player may click again
    }
    ForgetDiscard();
    TakeHand(DealCardString(*deal));
    state.GamePhase = Phase::Deal;
    for (CheckBox& box : controls.DiscardThisCard) {
        box.visible = true;
    }
    controls.DiscardCards.enabled = true;
    controls.Fold.enabled = true;
    controls.SortHands.enabled = true;
}

void Game::GetNewCards_Click() {
    for (int i = 0; i < kHandSize; ++i) {
        SetDiscardBox(i, false);
    }
    ReadDealerLines();
    if (TakeBackRefusedDiscard()) {
        return;  // the dealer asked for the discard again: the hand and its marks are back
    }
    const std::optional<QString> redeal = found_.Redeal();
    if (redeal) {
        TakeHand(RedealCardString(*redeal));
        for (int i = 0; i < kHandSize; ++i) {
            controls.DiscardThisCard[At(i)].visible = false;
            SetDiscardBox(i, false);
        }
        controls.GetCards.enabled = false;
        controls.DiscardCards.enabled = false;
        controls.Fold.enabled = true;
        controls.FinalCards.enabled = true;
        controls.SortHands.enabled = true;
        state.GamePhase = Phase::Deal;
    }
    controls.FinalCards.enabled = true;
}

void Game::DiscardThisCard_Click(int index) {
    if (index < 0 || index >= kHandSize) {
        return;
    }
    controls.SortHands.enabled = false;
    int marked = 0;
    for (const CheckBox& box : controls.DiscardThisCard) {
        marked += box.checked ? 1 : 0;
    }
    if (marked == 0) {
        controls.SortHands.enabled = true;
    }
    // In a six-player game at most three cards may be exchanged.
    if (controls.DiscardThisCard[At(index)].checked && marked > 3 && PlayerCount() == 6) {
        SetDiscardBox(index, false);
    }
    DrawHandRow();
}

void Game::DiscardCards_Click() {
    const bool answerAwaited = beforeDiscard_.has_value();
    const Controls before = controls;
    RememberBeforeDiscard();
    controls.GetPlayers.enabled = false;
    controls.SortHands.enabled = false;
    int marked = 0;
    std::array<bool, kHandSize> marks{};
    for (int p = 1; p <= kHandSize; ++p) {
        const bool checked = controls.DiscardThisCard[At(p - 1)].checked;
        marks[At(p - 1)] = checked;
        marked += checked ? 1 : 0;
        if (checked) {
            cards_.DrawSymbol(table::kPlaceholderSymbol, PlaceX(p), kHandRowY);
        } else {
            cards_.DrawCard(state.Hand[At(p)], PlaceX(p), kHandRowY);
        }
    }
    for (CheckBox& box : controls.DiscardThisCard) {
        box.visible = false;  // hidden, but the marks stay until the next hand
    }
    if (!link_.SendEsp(controls.HostName, DiscardText(state.Hand, marks))) {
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
    controls.GetCards.enabled = false;
    controls.GetNewCards.enabled = true;
}

void Game::SortHands_Click() {
    controls.SortHands.enabled = false;
    table::FiveCards hand{};
    for (int p = 1; p <= kHandSize; ++p) {
        hand[At(p - 1)] = state.Hand[At(p)];
    }
    hand = table::SortHand(hand);
    for (int p = 1; p <= kHandSize; ++p) {
        state.Hand[At(p)] = hand[At(p - 1)];
    }
    DrawHandRow();
}

void Game::Fold_Click() {
    if (!link_.SendEsp(controls.HostName, kFoldText)) {
        moveUndone_ = true;  // the dealer does not know: the hand is still played
        return;
    }
    link_.SendSpeak(kFoldText);
    controls.GetPlayers.enabled = false;
    controls.SortHands.enabled = false;
    controls.GetCards.enabled = false;
    controls.GetNewCards.enabled = false;
    controls.FinalCards.enabled = true;
    controls.DiscardCards.enabled = false;
    for (int i = 0; i < kHandSize; ++i) {
        controls.DiscardThisCard[At(i)].visible = false;
        SetDiscardBox(i, false);
    }
}

void Game::FinalCards_Click() {
    controls.Fold.enabled = false;
    controls.SortHands.enabled = false;
    ReadDealerLines();
    if (controls.HostName.trimmed().isEmpty()) {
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
        state.TableCards[At(i)] = CardField(cardString, i);
    }
    controls.GetNewCards.enabled = false;
    DrawShowdown();
    controls.AllPlayers.visible = false;
    for (Label& name : controls.PlayerNam) {
        name.visible = true;
        if (name.caption == QLatin1String("None")) {
            name.visible = false;
        }
    }
    state.GamePhase = Phase::GameOver;
}

}  // namespace game

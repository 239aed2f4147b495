// The handlers of the game buttons and the discard boxes.
#include "game/game.h"

namespace game {

void Game::NewGame_Click() {}
void Game::GetPlayers_Click() {}
void Game::GetCards_Click() {}
void Game::GetNewCards_Click() {}
void Game::DiscardCards_Click() {}
void Game::SortHands_Click() {}
void Game::Fold_Click() {}
void Game::FinalCards_Click() {}
void Game::DiscardThisCard_Click(int index) { (void)index; DrawHandRow(); }

}  // namespace game

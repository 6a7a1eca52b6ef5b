// Filled in with its subsystem; kept empty so the game links meanwhile.
#include "player/player.h"

void ResetPlayer() {}
void UpdatePlayerVertical() {}
void PlayerJump() {}
void UpdatePlayerHorizontal() {}

// Filled in with its subsystem; kept empty so the game links meanwhile.
#include "player/player.h"

int32_t magicCooldown;

void ResetPlayerShots() {}
void UpdatePlayerMagic() {}
void DrawPlayerShots() {}

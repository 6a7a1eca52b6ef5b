// Filled in with its subsystem; kept empty so the game links meanwhile.
#include "player/player.h"

int32_t health;
int32_t maxHealth;

void CheckPlayerDefeat() {}
void DrawPlayer() {}
void DrawHealthBar() {}

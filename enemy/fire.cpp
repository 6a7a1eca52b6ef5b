// Filled in with its subsystem; kept empty so the game links meanwhile.
#include "enemy/enemy.h"

void ResetEnemyShots() {}
void UpdateEnemyShots() {}
void FireStraightShot(int32_t) {}
void FireAimedShot(int32_t) {}
void FireSpreadBurst(int32_t) {}
void FireElementBurst(int32_t) {}
void DrawEnemyShots() {}

// Filled in with its subsystem; kept empty so the game links meanwhile.
#include "enemy/enemy.h"

void UpdateEnemies() {}
void ApplyEnemyGravity() {}
void WalkEnemy(int32_t) {}

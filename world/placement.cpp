// Filled in with its subsystem; kept empty so the game links meanwhile.
#include "world/world.h"

int32_t placementGrid[GridCells];

void ReadEnemyPlacement() {}
void SpawnEnemies() {}
void ApplyEnemyKind(int32_t) {}

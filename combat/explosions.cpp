// Filled in with its subsystem; kept empty so the game links meanwhile.
#include "combat/combat.h"

int32_t explosionCursor;

void ResetExplosions() {}
void SpawnExplosion(float, float) {}
void UpdateExplosions() {}
void DrawExplosions() {}

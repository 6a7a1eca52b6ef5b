// Filled in with its subsystem; kept empty so the game links meanwhile.
#include "combat/combat.h"

bool HitTest(const GameObject&, const GameObject&) { return false; }
void DamagePlayer(int32_t) {}
void ResolveCollisions() {}

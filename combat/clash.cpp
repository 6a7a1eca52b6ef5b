// Filled in with its subsystem; kept empty so the game links meanwhile.
#include "combat/combat.h"

void PlayElementSound(int32_t) {}
void ElementClash(GameObject&, GameObject&) {}

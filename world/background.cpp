// Filled in with its subsystem; kept empty so the game links meanwhile.
#include "world/world.h"

void DrawBackground() {}

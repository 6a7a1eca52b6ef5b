// Filled in with its subsystem; kept empty so the game links meanwhile.
#include "world/world.h"

TileContacts ProbeTiles(float, float, int32_t, int32_t, int32_t, int32_t) { return TileContacts{}; }

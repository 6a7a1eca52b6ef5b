// Filled in with its subsystem; kept empty so the game links meanwhile.
#include "world/world.h"

int32_t tileGrid[GridCells];
int32_t mapColumns;
int32_t mapRows;
int32_t cloudX[CloudCount], cloudY[CloudCount];
int32_t decorationX[DecorationCount];

bool ReadGridFile(const char*, int32_t*, int32_t, GridTokenObserver, void*) { return false; }
void ReadStageMap() {}

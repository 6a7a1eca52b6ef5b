// The stage map: the tile grid, and the scenery that each stage scatters at
// random.
#include <cstdio>

#include "core/language.h"
#include "world/world.h"

int32_t tileGrid[GridCells];
int32_t mapColumns;
int32_t mapRows;
int32_t cloudX[CloudCount], cloudY[CloudCount];
int32_t decorationX[DecorationCount];

namespace {

const int CloudXRange = 900;
const int CloudYRange = 120;
const int DecorationXRange = 2800;

void ResetStageView() {
  cameraX = 0.0f;
  mapColumns = GridColumns;
  mapRows = StageRows;
}

void ScatterScenery() {
  for (int k = 0; k < CloudCount; k++) {
    cloudX[k] = RandomInt(CloudXRange);
    cloudY[k] = RandomInt(CloudYRange);
  }
  for (int32_t& x : decorationX) x = RandomInt(DecorationXRange);
}

}  // namespace

// The view is reset before the file is opened, so a failed read still leaves the camera at 0 and
// the map 129 by 20, while the clouds and decorations keep their old places.
void ReadStageMap() {
  ResetStageView();

  char name[256];
  snprintf(name, sizeof name, "mapdata\\stage%d.txt", stageNumber);
  StageCheck first;
  StageCheck* check = FirstStageCheck(&first, StageTileFile, nullptr);
  if (!ReadGridFile(name, tileGrid, GridCells, check ? StageCheckWatch : nullptr, check)) {
    ScreenMessage("%s", Translated("read error\n"));
    return;
  }
  TellStageCheck(name, check);
  ScatterScenery();
}

void UseStageMap(const int32_t* tiles) {
  ResetStageView();
  // Fills the first 129 * 20 = 2580 of the grid's 6450 cells. The rows below keep what they held,
  // so the grid must be cleared before the call.
  for (int32_t cell = 0; cell < StageCells; cell++) tileGrid[cell] = tiles[cell];
  ScatterScenery();
}

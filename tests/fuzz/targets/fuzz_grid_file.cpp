// Fuzzes the stage-file tokenizer through everything that reads a grid:
// the stage map with its scenery, the enemy placement (both checked, as at a
// stage's first start), the background drawing of whatever tile numbers came
// in, the probe, the tokenizer's observer with a small grid, and the stage
// checker over the same bytes in memory.
#include <cstring>

#include "fuzz_input.h"
#include "shell/game.h"
#include "world/world.h"

namespace {

struct Seen {
  int32_t tokens;
  int32_t lastCell;
};

void Observe(const GridToken& token, void* context) {
  Seen& seen = *static_cast<Seen*>(context);
  seen.tokens++;
  if (token.cell >= 0) seen.lastCell = token.cell;
  if (strlen(token.text) > static_cast<size_t>(GridTokenLength)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare("mapdata");
  fuzz::WriteInput("mapdata/stage1.txt", data, size);
  fuzz::WriteInput("mapdata/enemypos1.txt", data, size);

  ResetGameState();
  for (int kind = 1; kind < EnemyKindCount; kind++) {
    enemyKinds[kind].cellWidth = kind * 3;
    enemyKinds[kind].cellHeight = -kind;
  }
  stageNumber = 1;
  ReadStageMap();
  ReadEnemyPlacement();
  if (enemyCount < 0 || enemyCount > MaxEnemies) abort();

  for (float camera : {0.0f, 100.7f, 3228.0f, 4127.9f}) {
    cameraX = camera;
    DrawBackground();
  }
  for (int cell = 0; cell < GridCells; cell += 97) {
    float x = static_cast<float>((cell % GridColumns) * TileSize);
    float y = static_cast<float>((cell / GridColumns) * TileSize);
    ProbeTiles(x, y, tileGrid[cell], placementGrid[cell], placementGrid[cell] / 2, 23);
  }

  int32_t small[16];
  Seen seen{0, -1};
  ReadGridFile("mapdata\\stage1.txt", small, 16, Observe, &seen);
  if (seen.lastCell >= 16) abort();

  StageCheck check;
  BeginStageCheck(&check, StagePlacementFile, tileGrid, true, nullptr, nullptr);
  CheckStageText(&check, reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
  if (check.findings < 0 || (check.findings > 0 && check.firstLine < 1)) abort();
  return 0;
}

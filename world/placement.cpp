// Enemy placement: the placement grid read at each stage start, the enemies
// built from it, and the copy of a kind's numbers into an enemy.
#include <cstdio>

#include "core/language.h"
#include "world/world.h"

int32_t placementGrid[GridCells];

void ReadEnemyPlacement() {
  char name[256];
  snprintf(name, sizeof name, "mapdata\\enemypos%d.txt", stageNumber);
  StageCheck first;
  StageCheck* check = FirstStageCheck(&first, StagePlacementFile, tileGrid);
  if (!ReadGridFile(name, placementGrid, GridCells, check ? StageCheckWatch : nullptr, check)) {
    // The enemies of the previous attempt stay as they were.
    ScreenMessage("%s", Translated("read error\n"));
    return;
  }
  TellStageCheck(name, check);
  PlaceStageEnemies();
}

void UseEnemyPlacement(const int32_t* placement) {
  for (int32_t cell = 0; cell < StageCells; cell++) placementGrid[cell] = placement[cell];
  PlaceStageEnemies();
}

void PlaceStageEnemies() {
  SpawnEnemies();
  for (int32_t i = 0; i < enemyCount; i++) {
    enemies[i].angle = 0.0;
    enemies[i].airborne = 0;
    enemies[i].facingRight = 0;
  }
}

void SpawnEnemies() {
  enemyCount = 0;
  // Never past the grid, whatever the row length and row count say.
  const int32_t columns = MapColumnsInGrid();
  const int32_t rows = MapRowsInGrid();
  for (int32_t row = 0; row < rows && enemyCount < MaxEnemies; row++) {
    for (int32_t column = 0; column < columns && enemyCount < MaxEnemies; column++) {
      const int32_t kind = placementGrid[row * columns + column];
      const ObjectDef* def = kind > 0 ? EnemyKindRow(kind) : nullptr;
      if (!def) continue;  // empty, negative, or a kind with no table row
      GameObject& e = enemies[enemyCount];
      e.defeated = 0;
      e.enemyKind = kind;
      // The centre of an image whose top-left corner sits on the cell's.
      e.spawnX = static_cast<float>(column * TileSize + def->cellWidth / 2);
      e.spawnY = static_cast<float>(row * TileSize + def->cellHeight / 2);
      enemyCount++;
    }
  }
  for (int32_t i = 0; i < enemyCount; i++) {
    enemies[i].x = enemies[i].spawnX;
    enemies[i].y = enemies[i].spawnY;
    enemies[i].active = 0;
    ApplyEnemyKind(i);
  }
}

void ApplyEnemyKind(int32_t index) {
  if (index < 0 || index >= MaxEnemies) return;
  GameObject& e = enemies[index];
  const ObjectDef* d = EnemyKindRow(e.enemyKind);
  if (!d) return;
  e.firePattern = d->firePattern;
  e.movePattern = d->movePattern;
  e.magicKind = d->shotMagic;
  e.hitPoints = d->hitPoints;
  e.power = d->power;
  e.speed = d->speed;
  e.hitLeft = d->hitLeft;
  e.hitRight = d->hitRight;
  e.hitTop = d->hitTop;
  e.hitBottom = d->hitBottom;
}

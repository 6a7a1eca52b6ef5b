// The definition tables of enemy kinds and magic kinds, read once at start-up.
#include "world/world.h"

ObjectDef enemyKinds[EnemyKindCount];
ObjectDef magicKinds[MagicKindCount];
const char* const EnemyTablePath = "enemydata\\enemydata1.csv";

namespace {

const int CellsPerKind = 4;
const int MagicCellSize = 32;

}  // namespace

int ReadEnemyKinds(bool loadPictures) {
  int file = OpenDataFile(EnemyTablePath, 0);
  if (file == 0) return -1;
  for (ObjectDef& kind : enemyKinds) {
    int unusedA = 0, unusedB = 0;
    // A row that stops scanning early keeps its later fields, and the next
    // row resumes where this one stopped.
    ScanDataFile(file, "%51[^,],%d,%d,%d,%d,%f,%d,%d,%d,%d,%d,%d,%d,%d,%d", kind.imagePath,
                 &kind.hitPoints, &unusedA, &kind.power, &unusedB, &kind.speed, &kind.hitLeft,
                 &kind.hitRight, &kind.hitTop, &kind.hitBottom, &kind.cellWidth, &kind.cellHeight,
                 &kind.movePattern, &kind.firePattern, &kind.shotMagic);
    if (loadPictures) {
      LoadImageCells(kind.imagePath, CellsPerKind, CellsPerKind, 1, kind.cellWidth, kind.cellHeight,
                     kind.cellImages, 0);
    }
  }
  CloseDataFile(file);
  return 0;
}

int ReadMagicKinds() {
  int file = OpenDataFile("magic\\magic.csv", 0);
  if (file == 0) return -1;
  for (ObjectDef& kind : magicKinds) {
    int unused = 0;
    ScanDataFile(file, "%51[^,],%d,%d,%f,%d,%d,%d,%d", kind.imagePath, &kind.power, &unused,
                 &kind.speed, &kind.hitLeft, &kind.hitRight, &kind.hitTop, &kind.hitBottom);
    LoadImageCells(kind.imagePath, CellsPerKind, CellsPerKind, 1, MagicCellSize, MagicCellSize,
                   kind.cellImages, 1);
  }
  CloseDataFile(file);
  return 0;
}

const ObjectDef* EnemyKindRow(int32_t kind) {
  return kind >= 0 && kind < EnemyKindCount ? &enemyKinds[kind] : nullptr;
}

const ObjectDef* MagicKindRow(int32_t kind) {
  return kind >= 0 && kind < MagicKindCount ? &magicKinds[kind] : nullptr;
}

// The definition tables of enemy kinds and magic kinds, read once at start-up,
// and the list of the tiles that have a picture.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/player_file.h"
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
  // A row carries no kind number: its position in the file is the kind, so moving or inserting a
  // row renumbers every kind after it.
  for (ObjectDef& kind : enemyKinds) {
    // Take the third and fifth columns, which are scanned only to reach the ones after them.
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
    // A magic row has no cell size columns, so its pictures are cut at a fixed 32 by 32, and
    // cellWidth and cellHeight are not set here.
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

TileNames tileNames;
const char* const TileNamesPath = "mapdata\\tiles.txt";

bool ReadTileNames() {
  // Both lists are emptied before the file is looked for, so a failed read leaves known at 0, and
  // TilePictured then accepts every number from 1 to 255.
  memset(&tileNames, 0, sizeof tileNames);
  memset(&tileFamilies, 0, sizeof tileFamilies);
  char resolved[PATH_MAX];
  // Data from before the list has none: that is no fault to report.
  if (!ResolveDataPath(TileNamesPath, resolved, sizeof resolved) || access(resolved, F_OK) != 0) {
    return false;
  }
  const int file = OpenDataFile(TileNamesPath, 0);
  if (file == 0) return false;
  char line[256];
  int32_t length = 0;
  for (;;) {
    const int byte = ReadDataChar(file);
    // The end of the file (-1) closes a line just as a line feed does, so a last line without one
    // still counts.
    if (byte != '\n' && byte != -1) {
      // Characters past the 255th are dropped, but reading goes on to the line's end, so the tail
      // is not taken for a line of its own.
      if (length < static_cast<int32_t>(sizeof line) - 1) line[length++] = static_cast<char>(byte);
      continue;
    }
    line[length] = '\0';
    if (length > 0 && line[length - 1] == '\r') line[length - 1] = '\0';
    char* end = nullptr;
    const long tile = strtol(line, &end, 10);
    char why[128];
    // The family is parsed straight into the first free slot, and the count moves only on success,
    // so the next family line overwrites a rejected one.
    if (strncmp(line, "family ", 7) == 0 && tileFamilies.count < MaxTileFamilies &&
        ParseTileFamily(line + 7, &tileFamilies.of[tileFamilies.count], why, sizeof why)) {
      tileFamilies.count++;
    } else if (line[0] != '#' && end != line && *end == ' ' && tile > 0 && tile < TileCount) {
      // "12 grass" gives tile 12 with end at the space, so the name starts one character later.
      // The range test before this keeps the index inside both arrays.
      tileNames.pictured[tile] = 1;
      EscapeForTerminal(end + 1, static_cast<int>(strlen(end + 1)), tileNames.names[tile],
                        TileNameLength);
    }
    length = 0;
    if (byte == -1) break;
  }
  CloseDataFile(file);
  // Set only after the whole list is read. From here a tile without a line has no picture, even
  // when the list was empty.
  tileNames.known = 1;
  return true;
}

bool TilePictured(int32_t tile) {
  if (tile <= 0 || tile >= TileCount) return false;
  return !tileNames.known || tileNames.pictured[tile] != 0;
}

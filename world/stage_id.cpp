// A stage's id: the SHA-256 of its two grids as the stage writer writes
// them (world/grid_text.cpp: rows of 129 numbers, each followed by a comma,
// the last of a row by a line feed; tiles first, then placement), without
// the comment lines a file may carry. The same stage is the same id
// everywhere, whatever its files' comments or line arrangement.
#include "core/sha256.h"
#include "world/world.h"

static_assert(StageIdLength == Sha256HexLength, "a stage's id is a SHA-256 in hex");

void StageId(const int32_t* tiles, const int32_t* placement, char id[StageIdLength + 1]) {
  Sha256 hash;
  Sha256Begin(&hash);
  char row[GridColumns * 12];  // a row as the stage writer writes it
  const int32_t* const grids[2] = {tiles, placement};
  for (const int32_t* grid : grids) {
    for (int32_t r = 0; r < StageRows; r++) {
      Sha256Add(&hash, row, WriteGridValues(grid + r * GridColumns, GridColumns, row));
    }
  }
  uint8_t digest[Sha256Bytes];
  Sha256End(&hash, digest);
  Sha256Hex(digest, id);
}

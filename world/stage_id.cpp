// A stage's id: the SHA-256 of its two grids written as the stage files are
// written (rows of 129 numbers, each followed by a comma, the last of a row
// by a line feed; tiles first, then placement), without the comment lines a
// file may carry. The same stage is the same id everywhere, whatever its
// files' comments or line arrangement.
#include "core/sha256.h"
#include "world/world.h"

namespace {

// The number and its separator; at most 12 characters.
int32_t PutNumber(int32_t value, char separator, char* out) {
  char digits[12];
  int32_t n = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  int32_t used = 0;
  if (value < 0) out[used++] = '-';
  while (n > 0) out[used++] = digits[--n];
  out[used++] = separator;
  return used;
}

char SeparatorAfter(int32_t cell) { return (cell + 1) % GridColumns == 0 ? '\n' : ','; }

static_assert(StageIdLength == Sha256HexLength, "a stage's id is a SHA-256 in hex");

}  // namespace

int32_t WriteStageRows(const int32_t* grid, char* out, int32_t outSize) {
  if (outSize < StageRowsTextMost) return 0;
  int32_t used = 0;
  for (int32_t cell = 0; cell < StageCells; cell++)
    used += PutNumber(grid[cell], SeparatorAfter(cell), out + used);
  return used;
}

void StageId(const int32_t* tiles, const int32_t* placement, char id[StageIdLength + 1]) {
  Sha256 hash;
  Sha256Begin(&hash);
  char number[12];
  const int32_t* const grids[2] = {tiles, placement};
  for (const int32_t* grid : grids) {
    for (int32_t cell = 0; cell < StageCells; cell++)
      Sha256Add(&hash, number, PutNumber(grid[cell], SeparatorAfter(cell), number));
  }
  uint8_t digest[Sha256Bytes];
  Sha256End(&hash, digest);
  Sha256Hex(digest, id);
}

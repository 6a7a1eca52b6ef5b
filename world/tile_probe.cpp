// The tile probe: which of eight points on and around a hit box lie in solid
// tiles. All contact between bodies and the ground goes through it.
//
// Outside the grid counts as solid on every side: left of column 0, right of
// the last column, below row 49, and above row 0 too, so a jump that carries a
// body 32 pixels or more above the view meets a ceiling instead of letting it
// walk over walls out of sight. Until a stage has set mapColumns (zero at
// start-up) every point is outside, and so solid.
#include <cstdint>

#include "world/world.h"

namespace {

// Multiplies by 1/32 and truncates toward zero, so -31.99..31.99 all give 0.
// Coordinates too large for an int (or NaN) land outside the grid.
int32_t TileIndex(float coordinate) {
  const float scaled = coordinate * (1.0f / TileSize);
  if (scaled >= 2147483648.0f) return INT32_MAX;
  if (scaled <= -2147483648.0f) return INT32_MIN;
  if (scaled != scaled) return INT32_MAX;
  return static_cast<int32_t>(scaled);
}

int32_t Solid(int32_t column, int32_t row) {
  const int32_t columns = MapColumnsInGrid();
  if (column < 0 || column >= columns || row < 0 || row >= GridRows) return 1;
  return tileGrid[row * columns + column] != 0 ? 1 : 0;
}

}  // namespace

TileContacts ProbeTiles(float x, float y, int32_t hitLeft, int32_t hitRight, int32_t hitTop,
                        int32_t hitBottom) {
  const float leftX = x + static_cast<float>(hitLeft);
  const float rightX = x + static_cast<float>(hitRight);
  const float topY = y + static_cast<float>(hitTop);
  const float belowY = y + static_cast<float>(hitBottom);
  const float lowerY = belowY - 1.0f;

  const int32_t left = TileIndex(leftX);
  const int32_t right = TileIndex(rightX);
  const int32_t centre = TileIndex(x);
  const int32_t top = TileIndex(topY);
  const int32_t middle = TileIndex(y);
  const int32_t lower = TileIndex(lowerY);
  const int32_t below = TileIndex(belowY);

  TileContacts contacts;
  contacts.topLeft = Solid(left, top);
  contacts.topRight = Solid(right, top);
  contacts.bottomLeft = Solid(left, lower);
  contacts.bottomRight = Solid(right, lower);
  contacts.rightMiddle = Solid(right, middle);
  contacts.belowCentre = Solid(centre, below);
  contacts.topCentre = Solid(centre, top);
  contacts.leftMiddle = Solid(left, middle);
  return contacts;
}

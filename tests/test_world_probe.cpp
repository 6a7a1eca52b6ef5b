/*
 * Checks which of the eight points that ProbeTiles samples around a box count as solid. A table of
 * cases puts at most one tile into an otherwise empty tileGrid, probes a box and compares the
 * flags, written out as a string of digits, with the expected ones. The cases and the tests after
 * them also cover the borders of the world, coordinates that are huge or not a number, and unusual
 * values of mapColumns.
 */
#include <cmath>
#include <string>

#include "game_test.h"
#include "world/world.h"

namespace {

// Flags as text in TileContacts order: topLeft topRight bottomLeft bottomRight
// rightMiddle belowCentre topCentre leftMiddle.
std::string Flags(const TileContacts& c) {
  const int32_t all[8] = {c.topLeft,     c.topRight,    c.bottomLeft, c.bottomRight,
                          c.rightMiddle, c.belowCentre, c.topCentre,  c.leftMiddle};
  std::string text;
  // A flag that is neither 0 nor 1 becomes '?', so a raw tile number such as 300 passed through as
  // a flag would fail the comparison.
  for (int32_t flag : all) text += flag == 0 ? '0' : flag == 1 ? '1' : '?';
  return text;
}

// The samples follow from position plus offset, divided by 32. At (100, 400) the left edge is 88,
// column 2, and the top is 380, row 11. At y 393 the bottom is 416, where row 13 begins:
// belowCentre reads row 13 while the lower corners still read row 12, so a box resting on a tile
// does not have its corners in it.
struct ProbeCase {
  const char* what;
  float x, y;
  // Offsets from (x, y), with left and top usually negative. Edges between -32 and 0 still read
  // column or row 0, and the wall begins at -32.
  int32_t hitLeft, hitRight, hitTop, hitBottom;
  int32_t column, row, tile;  // one cell set before probing (tile 0: none)
  const char* expected;
};

// The player's box is (-12, 12, -20, 23); at (100, 400) it samples columns
// 2, 3, 3 (left, right, centre) and rows 11, 12, 13, 13 (top, middle, lower
// corners, below).
const ProbeCase probeCases[] = {
    {"player box, empty grid", 100, 400, -12, 12, -20, 23, 0, 0, 0, "00000000"},
    {"player box, top left cell", 100, 400, -12, 12, -20, 23, 2, 11, 1, "10000000"},
    {"player box, top right = top centre cell", 100, 400, -12, 12, -20, 23, 3, 11, 1, "01000010"},
    {"player box, lower left cell", 100, 400, -12, 12, -20, 23, 2, 13, 1, "00100000"},
    {"player box, lower right = below cell", 100, 400, -12, 12, -20, 23, 3, 13, 7, "00010100"},
    {"player box, right middle cell", 100, 400, -12, 12, -20, 23, 3, 12, 1, "00001000"},
    {"player box, left middle cell", 100, 400, -12, 12, -20, 23, 2, 12, 1, "00000001"},
    {"tile -1 is solid", 100, 400, -12, 12, -20, 23, 3, 13, -1, "00010100"},
    {"tile 300 is solid", 100, 400, -12, 12, -20, 23, 3, 12, 300, "00001000"},
    {"left edge at -10 reads column 0", 2, 400, -12, 40, -20, 23, 0, 12, 1, "00000001"},
    {"left edge at -10 is inside", 2, 400, -12, 12, -20, 23, 0, 0, 0, "00000000"},
    {"left edge at -32 is the wall", -20, 400, -12, 12, -20, 23, 0, 0, 0, "10100001"},
    {"left edge at -31.5 is column 0", -19.5f, 400, -12, 12, -20, 23, 0, 0, 0, "00000000"},
    {"right edge at 4127.5 reads column 128", 4115.5f, 400, -40, 12, -20, 23, 128, 12, 1,
     "00001000"},
    {"right edge at 4128 is the wall", 4116, 400, -12, 12, -20, 23, 0, 0, 0, "01011000"},
    {"box ending on a tile top: below sees it", 100, 393, -12, 12, -20, 23, 3, 13, 1, "00000100"},
    {"box ending on a tile top: corners one row up", 100, 393, -12, 12, -20, 23, 2, 12, 1,
     "00100001"},
    {"rows 20-49 are ordinary cells", 100, 977, -12, 12, -20, 23, 3, 31, 1, "00010100"},
    {"row 49 is free in a 20-row stage", 100, 1576, -12, 12, -20, 23, 0, 0, 0, "00000000"},
    {"the floor is at y 1600", 100, 1577, -12, 12, -20, 23, 0, 0, 0, "00000100"},
    {"all below the floor", 100, 1700, -12, 12, -20, 23, 0, 0, 0, "11111111"},
    {"top 31.5 above the grid reads row 0", 100, -11.5f, -12, 12, -20, 23, 2, 0, 1, "10100001"},
    {"top 32 above the grid is the ceiling", 100, -12, -12, 12, -20, 23, 0, 0, 0, "11000010"},
    {"far above the grid", 100, -5000, -12, 12, -20, 23, 0, 0, 0, "11111111"},
    {"huge x", 1e30f, 400, -12, 12, -20, 23, 0, 0, 0, "11111111"},
    {"huge negative x", -1e30f, 400, -12, 12, -20, 23, 0, 0, 0, "11111111"},
    {"huge offsets", 100, 400, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 0, 0, 0, "11111111"},
};

class WorldProbeTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    mapColumns = GridColumns;
    mapRows = StageRows;
  }
};

TEST_F(WorldProbeTest, EdgesOfTheWorld) {
  for (const ProbeCase& c : probeCases) {
    // Cases without a tile write 0 into cell 0, which changes nothing.
    tileGrid[c.row * GridColumns + c.column] = c.tile;
    EXPECT_EQ(Flags(ProbeTiles(c.x, c.y, c.hitLeft, c.hitRight, c.hitTop, c.hitBottom)), c.expected)
        << c.what;
    // Cleared again so that the next case starts from an empty grid.
    tileGrid[c.row * GridColumns + c.column] = 0;
  }
}

TEST_F(WorldProbeTest, NotANumberIsOutside) {
  const float nan = std::nanf("");
  // Each of the eight points depends on both x and y, so one bad coordinate makes them all solid.
  EXPECT_EQ(Flags(ProbeTiles(nan, 400, -12, 12, -20, 23)), "11111111");
  EXPECT_EQ(Flags(ProbeTiles(100, nan, -12, 12, -20, 23)), "11111111");
}

TEST_F(WorldProbeTest, EverythingIsSolidBeforeAStageSetsTheRowLength) {
  // With no columns, no point can lie inside the map; the same box in the same empty grid is free
  // with the normal row length.
  mapColumns = 0;
  EXPECT_EQ(Flags(ProbeTiles(100, 400, -12, 12, -20, 23)), "11111111");
}

TEST_F(WorldProbeTest, ReadsRowsWithTheStageRowLength) {
  tileGrid[12 * GridColumns + 3] = 1;  // row 12, column 3
  EXPECT_EQ(Flags(ProbeTiles(100, 400, -12, 12, -20, 23)), "00001000");
  // Used as it stands, this row length would put row 12, column 3 at cell 12003, while the grid
  // has 6450 cells.
  mapColumns = 1000;  // never past the grid's own row length
  EXPECT_EQ(Flags(ProbeTiles(100, 400, -12, 12, -20, 23)), "00001000");
}

}  // namespace

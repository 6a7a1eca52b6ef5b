// The fairness check's input and report: what it refuses as a stage pair,
// where it marks the end of an attempt that fell, and a bar that moves while
// the bot gets no further.
#include "tools/playtest/report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/playtest/search.h"
#include "world/world.h"

namespace {

// A stage file's rows: ground from row 15 down, but for the columns given.
std::string Rows(int32_t value, int32_t pitFrom = -1, int32_t pitTo = -1) {
  std::string text;
  for (int r = 0; r < StageRows; r++) {
    for (int c = 0; c < GridColumns; c++) {
      const bool ground = value < 0 && r >= 15 && (c < pitFrom || c > pitTo);
      text += value < 0 ? (ground ? "1" : "0") : std::to_string(value);
      text += c + 1 < GridColumns ? "," : "\n";
    }
  }
  return text;
}

TEST(FairnessInput, OnlyAStagePairInTheStageFilesFormatIsTaken) {
  const std::string tiles = Rows(-1), enemies = Rows(0);
  std::string crlf = tiles + enemies;
  for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
    crlf.insert(at, "\r");
  const struct {
    std::string text;
    const char* says;  // null: taken
  } cases[] = {
      {tiles + enemies, nullptr},
      {"/ the tiles\n" + tiles + "/ the enemies\n" + enemies, nullptr},
      {crlf, nullptr},
      {"", "no stage came on the standard input"},
      {"hello", "line 1: the last value 'hello' has no line feed after it"},
      {"hello\n", "line 1: 'hello' is not a whole number"},
      {tiles,
       "the input holds 2580 values, not a stage pair's 5160: the tiles' 20 rows of 129, "
       "then the enemies' 20 rows (one stage file alone holds 2580)"},
      {tiles + enemies + "0\n", "the input holds 5161 values"},
      {"1,2,,3\n" + tiles, "line 1: an empty value (a stray comma?)"},
      {"1,2,3/ a note\n" + tiles, "line 1: the value '3' runs into a comment"},
      {tiles + "7\xFF" + enemies, "line 21: a 0xFF byte, which is not text"},
      {"\x1b[2J\n", "line 1: '\\x1B[2J' is not a whole number"},
      {std::string(FairnessMaxInput + 1, '0'),
       "the input is larger than 1048576 bytes (1 MiB); a stage pair in the stage files' format "
       "is about 11 KB"},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> grids;
    std::string why;
    const bool taken = ReadStagePair(c.text, grids, why);
    EXPECT_EQ(taken, c.says == nullptr) << c.text.substr(0, 40) << ": " << why;
    if (c.says) {
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
    if (taken) {
      ASSERT_EQ(grids.size(), static_cast<size_t>(2 * StageCells));
      EXPECT_EQ(grids[15 * GridColumns], 1);
      EXPECT_EQ(grids[StageCells + 15 * GridColumns], 0);
    }
  }
}

void UseTiles(const std::string& rows) {
  memset(tileGrid, 0, sizeof tileGrid);
  ReadGridText(rows.data(), static_cast<int32_t>(rows.size()), tileGrid, StageCells);
}

TEST(FairnessReport, AFallIsMarkedAtTheEdgeItLeftFromInsideTheStage) {
  UseTiles(Rows(-1, 40, 47));  // a pit of 8 columns, wider than a jump
  const struct {
    float x, y;
    Placed placed;
    float markX, markY;
  } cases[] = {
      {600, 456, Placed::Inside, 600, 456},       // on the ground: where it was
      {1300, 722, Placed::AtTheEdge, 1264, 456},  // fell out: at column 39, standing
      {1488, 632, Placed::AtTheEdge, 1264, 456},  // still falling over the pit
      {1300, 300, Placed::AtTheEdge, 1264, 456},  // in the air over it, nothing below
      {1264, 300, Placed::Inside, 1264, 300},     // in the air over ground
  };
  for (const auto& c : cases) {
    float x = -1, y = -1;
    EXPECT_EQ(PlaceInStage(c.x, c.y, &x, &y), c.placed) << c.x << ", " << c.y;
    EXPECT_EQ(x, c.markX) << c.x << ", " << c.y;
    EXPECT_EQ(y, c.markY) << c.x << ", " << c.y;
    EXPECT_LT(y, StageRows * TileSize);
  }
  float x, y;
  const Placed placed = PlaceInStage(1300, 722, &x, &y);
  EXPECT_EQ(WhyStopped("every attempt was lost; the furthest at x 1300, y 722 (column 40, row 22)",
                       1300, x, y, placed),
            "fell into the pit at columns 40-47, jumping from the edge at column 39, row 14 (the "
            "mark)");
  EXPECT_EQ(WhyStopped("stopped by a wall", 600, 600, 456, Placed::Inside), "stopped by a wall");

  // A start over a pit has no edge on its left: the mark is where he fell,
  // on the bottom row.
  UseTiles(Rows(-1, 0, 11));
  EXPECT_EQ(PlaceInStage(100, 722, &x, &y), Placed::AtTheBottom);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, StageRows * TileSize - TileSize / 2);
  EXPECT_EQ(WhyStopped("", 100, x, y, Placed::AtTheBottom),
            "fell into the pit at columns 0-11, with no floor on its left to jump from (the mark: "
            "where he fell, column 3, row 19)");
}

// Boxed in by a wall the bot cannot climb, it gets no further than a few
// columns; the bar still reaches the end of the bot's part as the search
// runs out of time.
TEST(FairnessReport, TheBarMovesWhileTheBotGetsNoFurther) {
  std::string tiles = Rows(-1);
  std::vector<int32_t> grids(2 * StageCells, 0);
  ReadGridText(tiles.data(), static_cast<int32_t>(tiles.size()), grids.data(), StageCells);
  for (int r = 0; r < 15; r++) grids[r * GridColumns + 8] = 1;
  SetPlaytestDataRoot(SPELLRUN_TEST_DATA);
  SetPlaytestStage(grids);
  struct Seen {
    float last = 0, bestX = 0;
  } seen;
  SearchOptions options;
  options.beamWidth = 2;
  options.maxFrames = 20 * options.chunkFrames;
  options.progressContext = &seen;
  options.progress = [](float x, void* context) { static_cast<Seen*>(context)->last = x; };
  const SearchResult result = SearchStage(1, options);
  SetPlaytestStage({});
  EXPECT_FALSE(result.result.finished);
  EXPECT_LT(result.stopX, 9 * TileSize);
  EXPECT_GE(seen.last, StageEndX * 0.99f);
}

}  // namespace

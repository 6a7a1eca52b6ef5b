/*
 * Checks how ReadGridFile turns text into the cells of a flat grid, and how ReadStageMap fills
 * tileGrid from a stage's file and scatters the scenery. WorldMapTest::Read runs the reader on a
 * guarded buffer and gathers the reported tokens through the Collect callback; the token tests
 * compare tokens and stored cells with what the fixture files should give. The stage tests replace
 * the random source with a counter before calling ReadStageMap, so the order of the draws shows in
 * the scenery positions.
 */
#include <climits>
#include <string>
#include <vector>

#include "game_test.h"
#include "world/world.h"

namespace {

// No expected result contains this value, so a cell that still holds it was not written.
const int32_t Untouched = -777;

// What one read of a grid file stored, and every token the observer saw.
struct GridRead {
  bool opened = false;
  std::vector<int32_t> cells;  // the grid after the read
  std::vector<GridToken> tokens;
  std::vector<std::string> texts;
  // Counts the tokens that were given a cell; dropped ones carry cell -1.
  int stored = 0;
};

// ReadGridFile calls this for each token and hands back the context pointer, here the GridRead
// that Read is filling.
void Collect(const GridToken& token, void* context) {
  GridRead& read = *static_cast<GridRead*>(context);
  read.tokens.push_back(token);
  read.texts.push_back(token.text);
  if (token.cell >= 0) read.stored++;
}

class WorldMapTest : public GameTest {
 protected:
  // Reads into a grid of `capacity` cells that sits inside a larger buffer,
  // so a write past the grid shows up in the guard cells behind it.
  GridRead Read(const char* name, int capacity = GridCells) {
    GridRead read;
    // The last 64 cells are the guard. The reader is told capacity alone, so it has no business
    // there.
    std::vector<int32_t> buffer(capacity + 64, Untouched);
    read.opened = ReadGridFile(name, buffer.data(), capacity, Collect, &read);
    for (int i = capacity; i < static_cast<int>(buffer.size()); i++) {
      EXPECT_EQ(buffer[i], Untouched) << "written past the grid at " << i;
    }
    buffer.resize(capacity);
    read.cells = buffer;
    return read;
  }
  static std::vector<int32_t> First(const GridRead& read, int n) {
    return std::vector<int32_t>(read.cells.begin(), read.cells.begin() + n);
  }
};

class WorldTokenTest : public WorldMapTest {
 protected:
  void SetUp() override { UseData("world/tokens"); }
};

struct TokenCase {
  const char* file;
  std::vector<int32_t> cells;  // then the next cell stays untouched
};

TEST_F(WorldTokenTest, FilesReadAsTheGameReadsThem) {
  const TokenCase cases[] = {
      {"comments.txt", {12, 56, 78, 9}},
      {"crlf.txt", {1, 2, 3, 4, 5, 6, 0, 7}},  // "\r" alone is a blank line: one 0 cell
      {"blank_line.txt", {1, 0, 2}},
      {"trailing_comma.txt", {1, 2, 0, 3}},
      {"no_final_separator.txt", {1, 2}},
      {"ends_in_comment.txt", {1, 2, 3}},
      {"long_token.txt", {1, 42, 7}},
      {"ff_byte.txt", {1, 2}},
      {"signs_and_spaces.txt", {-5, 6, 7, 0, 0, INT32_MAX, INT32_MIN}},
  };
  for (const TokenCase& c : cases) {
    const std::string path = std::string("mapdata\\") + c.file;
    GridRead read = Read(path.c_str());
    ASSERT_TRUE(read.opened) << c.file;
    const int n = static_cast<int>(c.cells.size());
    EXPECT_EQ(First(read, n), c.cells) << c.file;
    // The cell just past the expected ones shows that nothing more was stored, such as the
    // unterminated 3 in no_final_separator.txt.
    EXPECT_EQ(read.cells[n], Untouched) << c.file;
    EXPECT_EQ(read.stored, n) << c.file;
  }
}

TEST_F(WorldTokenTest, ObserverSeesDroppedTokensAndTheEnd) {
  GridRead read = Read("mapdata\\comments.txt");
  // The six are 12, the dropped 34, 56, 78, 9 and the empty token at the end. Four of them get a
  // cell, which is why the table above lists four values for this file.
  ASSERT_EQ(read.tokens.size(), 6u);
  EXPECT_EQ(read.tokens[1].separator, '/');  // the 34 before the comment
  EXPECT_EQ(read.tokens[1].value, 34);
  EXPECT_EQ(read.tokens[1].cell, -1);
  EXPECT_EQ(read.tokens[1].line, 2);
  EXPECT_EQ(read.tokens[4].value, 9);
  EXPECT_EQ(read.tokens[4].line, 5);
  EXPECT_EQ(read.tokens[5].separator, '\0');  // nothing pending at the end
  EXPECT_TRUE(read.tokens[5].empty);

  read = Read("mapdata\\no_final_separator.txt");
  ASSERT_EQ(read.tokens.size(), 3u);
  EXPECT_EQ(read.tokens[2].separator, '\0');
  EXPECT_EQ(read.tokens[2].value, 3);
  // A value needs a separator behind it to be stored: the 3 is read, then dropped because the file
  // ends.
  EXPECT_EQ(read.tokens[2].cell, -1);
  EXPECT_FALSE(read.tokens[2].endedByFF);

  read = Read("mapdata\\ff_byte.txt");
  EXPECT_EQ(read.texts.back(), "3");
  // The 0xFF byte stops the reading as the end of a file does, and the pending 3 is dropped in the
  // same way; this flag tells the two ends apart.
  EXPECT_TRUE(read.tokens.back().endedByFF);

  read = Read("mapdata\\trailing_comma.txt");
  // Nothing stands between the last comma and the line break, yet this token gets a cell: it is
  // the 0 in {1, 2, 0, 3}.
  EXPECT_TRUE(read.tokens[2].empty);
  EXPECT_FALSE(read.tokens[2].hasDigits);
  EXPECT_EQ(read.tokens[2].separator, '\n');
  EXPECT_EQ(read.tokens[2].line, 1);

  read = Read("mapdata\\crlf.txt");
  // The "\r" stays in the token's text without spoiling the number, which is stored as 3.
  EXPECT_EQ(read.texts[2], "3\r");
  EXPECT_FALSE(read.tokens[6].empty);  // the "\r" of a blank line
  EXPECT_FALSE(read.tokens[6].hasDigits);
  EXPECT_EQ(read.tokens[6].line, 3);
}

TEST_F(WorldTokenTest, AnOverlongTokenKeepsItsFirst63Characters) {
  GridRead read = Read("mapdata\\long_token.txt");
  ASSERT_GE(read.tokens.size(), 2u);
  EXPECT_TRUE(read.tokens[1].cut);
  // The kept text is GridTokenLength characters in all, and its leading digits still give the cell
  // the value 42.
  EXPECT_EQ(read.texts[1], "42" + std::string(GridTokenLength - 2, 'x'));
  EXPECT_FALSE(read.tokens[0].cut);
}

TEST_F(WorldTokenTest, LineBreaksCarryNoRowMeaning) {
  GridRead twenty = Read("mapdata\\rows20x129.txt");
  GridRead ten = Read("mapdata\\rows10x258.txt");
  EXPECT_EQ(twenty.stored, GridColumns * StageRows);
  EXPECT_EQ(ten.stored, GridColumns * StageRows);
  EXPECT_EQ(twenty.cells, ten.cells);
  // In the flat grid this is cell 129. With 258 values to a line it lies halfway along the file's
  // first line, and it must still count as row 1.
  EXPECT_EQ(twenty.cells[1 * GridColumns + 0], 7 - 20);  // row 1, column 0
}

TEST_F(WorldTokenTest, ValuesBeyondTheGridAreDropped) {
  GridRead read = Read("mapdata\\rows51.txt");  // 51 rows: row r holds r + 1
  EXPECT_EQ(read.stored, GridCells);
  EXPECT_EQ(read.cells[GridCells - 1], GridRows);
  // The grid has 50 rows of 129, so its cells end at 6449. Token 6450 is the first of the 51st
  // row: the observer still gets its value, 51, but it has no cell.
  EXPECT_EQ(read.tokens[GridCells].cell, -1);
  EXPECT_EQ(read.tokens[GridCells].value, GridRows + 1);

  read = Read("mapdata\\comments.txt", 2);  // a small grid
  EXPECT_EQ(read.stored, 2);
  EXPECT_EQ(First(read, 2), (std::vector<int32_t>{12, 56}));
}

TEST_F(WorldTokenTest, AMissingFileIsNotOpened) {
  GridRead read = Read("mapdata\\nothing.txt");
  EXPECT_FALSE(read.opened);
  EXPECT_TRUE(read.tokens.empty());
  EXPECT_EQ(read.cells[0], Untouched);
  EXPECT_TRUE(ReadGridFile("mapdata\\comments.txt", nullptr, 10));  // no grid: stores nothing
  // A negative capacity leaves no room for a value, yet the file still counts as opened.
  EXPECT_TRUE(ReadGridFile("mapdata\\comments.txt", read.cells.data(), -5));
  EXPECT_EQ(read.cells[0], Untouched);
}

// The scenery is scattered in a fixed order of random draws.
std::vector<int> randomRanges;
// Returns 1, 2, 3 and so on, so a stored position tells which draw it came from.
int RecordRange(int n) {
  randomRanges.push_back(n);
  return static_cast<int>(randomRanges.size());
}

class WorldStageTest : public WorldMapTest {
 protected:
  void SetUp() override {
    UseData("world/stage");
    randomRanges.clear();
    HeadlessSetRandomSource(RecordRange);
    stageNumber = 1;
    // The view starts out scrolled, so that the reset to 0 shows in both stage tests.
    cameraX = 321.5f;
  }
};

TEST_F(WorldStageTest, ReadsTheStageAndScattersTheScenery) {
  ReadStageMap();
  EXPECT_EQ(cameraX, 0.0f);
  EXPECT_EQ(mapColumns, GridColumns);
  EXPECT_EQ(mapRows, StageRows);
  EXPECT_EQ(tileGrid[18 * GridColumns + 128], 1);
  EXPECT_EQ(tileGrid[19 * GridColumns + 0], 2);
  EXPECT_EQ(tileGrid[10 * GridColumns + 6], 256);
  EXPECT_EQ(tileGrid[10 * GridColumns + 7], -1);
  EXPECT_EQ(tileGrid[20 * GridColumns], 0);
  EXPECT_EQ(HeadlessMessageCount(), 0);

  std::vector<int> expected;
  // Each cloud draws x and then y, and the decorations follow. The 8 clouds take draws 1 to 16, so
  // decorationX[0] is draw 17 and decorationX[79] is draw 96.
  for (int k = 0; k < CloudCount; k++) expected.push_back(900), expected.push_back(120);
  for (int i = 0; i < DecorationCount; i++) expected.push_back(2800);
  EXPECT_EQ(randomRanges, expected);
  EXPECT_EQ(cloudX[0], 1);
  EXPECT_EQ(cloudY[0], 2);
  EXPECT_EQ(cloudY[7], 16);
  EXPECT_EQ(decorationX[0], 17);
  EXPECT_EQ(decorationX[79], 96);
}

TEST_F(WorldStageTest, AMissingStageFileLeavesTheSceneryOfTheLastStage) {
  stageNumber = 2;
  cloudX[3] = 55;
  decorationX[9] = 66;
  ReadStageMap();
  EXPECT_EQ(HeadlessMessageCount(), 1);
  EXPECT_STREQ(HeadlessMessageAt(0), "read error\n");
  // Without a file nothing is drawn at random, so the scenery values set above survive. The camera
  // and the map size are set all the same.
  EXPECT_TRUE(randomRanges.empty());
  EXPECT_EQ(cloudX[3], 55);
  EXPECT_EQ(decorationX[9], 66);
  EXPECT_EQ(cameraX, 0.0f);
  EXPECT_EQ(mapColumns, GridColumns);
  EXPECT_EQ(mapRows, StageRows);
  for (int32_t cell : tileGrid) ASSERT_EQ(cell, 0);

  ReadStageMap();  // every attempt says so again
  EXPECT_EQ(HeadlessMessageCount(), 2);
}

}  // namespace

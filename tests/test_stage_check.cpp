// The stage checker as the game uses it: one line on stderr per faulty file
// at the stage's first start in a run, nothing after that and nothing for a
// sound file, the stage read exactly as before; and as an editor would use
// it, over text in memory, each finding with its line and its cell.
#include <cstring>
#include <string>
#include <vector>

#include "game_test.h"
#include "world/world.h"

namespace {

class StageCheckTest : public GameTest {
 protected:
  std::vector<std::string> DataLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < HeadlessDataLineCount(); i++) lines.push_back(HeadlessDataLineAt(i));
    return lines;
  }
  void StartStageOne() {
    ASSERT_EQ(GameStartUp(), 0);
    BeginAtStage(1);
    ASSERT_TRUE(Pass());
    ASSERT_EQ(scene, ScenePlaying);
  }
};

TEST_F(StageCheckTest, TheFirstStartOfAStageSaysOneLinePerFaultyFile) {
  UseData("world/stagecheck/broken");
  StartStageOne();
  const std::vector<std::string> expected = {
      "mapdata/stage1.txt:3: a comma at the end of the line adds a 0 cell at row 2, column 0 and "
      "shifts the rest of the file: remove that comma (and 13 more: spellrun --check-stages 1 "
      "lists them)",
      "mapdata/enemypos1.txt:4: kind number 50 at row 3, column 2 has no row in the enemy table, "
      "enemydata/enemydata1.csv: its kinds are 1-3 (0 places nothing) (and 5 more: spellrun "
      "--check-stages 1 lists them)",
  };
  EXPECT_EQ(DataLines(), expected);

  // Nothing more while playing, nor when the stage starts again after a defeat.
  for (int i = 0; i < 30; i++) ASSERT_TRUE(Pass());
  scene = SceneStageStart;
  ASSERT_TRUE(Pass());
  EXPECT_EQ(DataLines(), expected);
}

TEST_F(StageCheckTest, SoundStagesSayNothing) {
  UseData("world/stagecheck/clean");
  StartStageOne();
  EXPECT_EQ(HeadlessDataLineCount(), 0);
  EXPECT_EQ(HeadlessMessageCount(), 0);
}

TEST_F(StageCheckTest, TheCheckedStartReadsTheStageAsAnUncheckedOneDoes) {
  UseData("world/stagecheck/broken");
  StartStageOne();  // checked
  std::vector<int32_t> tiles(tileGrid, tileGrid + GridCells);
  std::vector<int32_t> placement(placementGrid, placementGrid + GridCells);
  const int32_t enemiesPlaced = enemyCount;
  std::vector<GameObject> placed(enemies, enemies + enemyCount);
  scene = SceneStageStart;
  ASSERT_TRUE(Pass());  // not checked again
  EXPECT_EQ(std::vector<int32_t>(tileGrid, tileGrid + GridCells), tiles);
  EXPECT_EQ(std::vector<int32_t>(placementGrid, placementGrid + GridCells), placement);
  ASSERT_EQ(enemyCount, enemiesPlaced);
  for (int i = 0; i < enemyCount; i++) {
    EXPECT_EQ(enemies[i].enemyKind, placed[i].enemyKind);
    EXPECT_EQ(enemies[i].spawnX, placed[i].spawnX);
    EXPECT_EQ(enemies[i].spawnY, placed[i].spawnY);
  }
  EXPECT_EQ(HeadlessMessageCount(), 0);  // nothing on the screen's message log
}

// A stage as an editor about to save it: 20 rows of 129 values, ground in the
// bottom rows.
std::string StageText(int32_t startTile, int32_t pocketRow) {
  std::string text = "/ a stage in memory\n";
  for (int r = 0; r < StageRows; r++) {
    for (int c = 0; c < GridColumns; c++) {
      int32_t tile = r >= 15 ? 1 : 0;
      if (r == 12 && c == 3) tile = startTile;
      if (r == pocketRow && c == 60) tile = 0;
      text += std::to_string(tile) + (c + 1 < GridColumns ? "," : "\n");
    }
  }
  return text;
}

struct Seen {
  std::vector<StageFinding> findings;
  std::vector<std::string> texts;
};

void Keep(const StageFinding& finding, void* context) {
  Seen& seen = *static_cast<Seen*>(context);
  seen.findings.push_back(finding);
  seen.texts.push_back(finding.text);
}

TEST_F(StageCheckTest, TextInMemoryIsCheckedWithEachFindingsLineAndCell) {
  Seen seen;
  StageCheck check;
  std::string text = StageText(7, -1);
  BeginStageCheck(&check, StageTileFile, nullptr, true, Keep, &seen);
  CheckStageText(&check, text.data(), static_cast<int32_t>(text.size()));
  ASSERT_EQ(seen.findings.size(), 1u);
  EXPECT_EQ(seen.findings[0].line, 14);  // row 12 is the file's line 14
  EXPECT_EQ(seen.findings[0].row, 12);
  EXPECT_EQ(seen.findings[0].column, 3);
  EXPECT_EQ(check.findings, 1);
  EXPECT_EQ(check.firstLine, 14);
  EXPECT_EQ(std::string(check.first), seen.texts[0]);

  // A sound stage, and an enemy in a pocket of its ground.
  seen = Seen{};
  text = StageText(0, 17);
  BeginStageCheck(&check, StageTileFile, nullptr, true, Keep, &seen);
  std::vector<int32_t> tiles(GridCells, 0);
  ReadGridText(text.data(), static_cast<int32_t>(text.size()), tiles.data(), GridCells,
               StageCheckWatch, &check);
  EndStageCheck(&check);
  EXPECT_EQ(check.findings, 0);
  UseData("world/stagecheck/clean");
  ASSERT_EQ(ReadEnemyKinds(false), 0);
  std::string placement = "/ one enemy\n";
  for (int r = 0; r < StageRows; r++) {
    for (int c = 0; c < GridColumns; c++) {
      placement += (r == 17 && c == 60 ? "1" : "0");
      placement += c + 1 < GridColumns ? "," : "\n";
    }
  }
  BeginStageCheck(&check, StagePlacementFile, tiles.data(), true, Keep, &seen);
  CheckStageText(&check, placement.data(), static_cast<int32_t>(placement.size()));
  ASSERT_EQ(seen.findings.size(), 1u);
  EXPECT_EQ(seen.findings[0].line, 19);
  EXPECT_EQ(seen.findings[0].row, 17);
  EXPECT_EQ(seen.findings[0].column, 60);
  EXPECT_NE(seen.texts[0].find("is buried in solid ground"), std::string::npos) << seen.texts[0];
}

// Tile 138 of the sheet is a numbered placeholder: the checker names it once
// the list of tiles with a picture is read, and not before (data from
// before the list draws as it always did).
TEST_F(StageCheckTest, PlaceholderTilesAreNamedOnceTheTileListIsKnown) {
  std::string text = StageText(0, -1);
  const size_t at = text.find('\n', text.find('\n', text.find('\n') + 1) + 1);  // row 2
  text.replace(at + 1 + 2 * 40, 1, "138");                                      // column 40
  memset(&tileNames, 0, sizeof tileNames);
  Seen seen;
  StageCheck check;
  BeginStageCheck(&check, StageTileFile, nullptr, true, Keep, &seen);
  CheckStageText(&check, text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(check.findings, 0);

  UseData("world/stagecheck/tilelist");
  ASSERT_TRUE(ReadTileNames());
  EXPECT_TRUE(TilePictured(1));
  EXPECT_TRUE(TilePictured(2));
  EXPECT_FALSE(TilePictured(138));  // a number alone names nothing
  EXPECT_FALSE(TilePictured(0));
  EXPECT_STREQ(tileNames.names[1], "dirt");
  EXPECT_STREQ(tileNames.names[2], "grass \\x1B[2Jtop");  // safe to show, the CR dropped
  char list[32];
  PicturedTileList(list, sizeof list);
  EXPECT_STREQ(list, "1-2");

  seen = Seen{};
  BeginStageCheck(&check, StageTileFile, nullptr, true, Keep, &seen);
  CheckStageText(&check, text.data(), static_cast<int32_t>(text.size()));
  ASSERT_EQ(seen.findings.size(), 1u);
  EXPECT_EQ(seen.findings[0].line, 4);
  EXPECT_EQ(seen.findings[0].row, 2);
  EXPECT_EQ(seen.findings[0].column, 40);
  EXPECT_EQ(seen.texts[0],
            "tile number 138 at row 2, column 40 is a placeholder: graph/map2.bmp has no picture "
            "for it, so it shows as a violet checker with its number; the tiles with a picture "
            "are 1-2 (mapdata/tiles.txt names them)");

  // The game's own start of the stage says it too, and plays it as before.
  StartStageOne();
  ASSERT_EQ(DataLines().size(), 1u);
  EXPECT_EQ(DataLines()[0].rfind("mapdata/stage1.txt:8: tile number 138 at row 6, column 40 is a "
                                 "placeholder",
                                 0),
            0u)
      << DataLines()[0];
  EXPECT_EQ(tileGrid[6 * GridColumns + 40], 138);

  // A folder without a list leaves it unknown, and says nothing about it.
  UseData("world/stagecheck/clean");
  EXPECT_FALSE(ReadTileNames());
  EXPECT_TRUE(TilePictured(138));
  EXPECT_EQ(HeadlessDataLineCount(), 0);
  memset(&tileNames, 0, sizeof tileNames);  // the run's table, which no reset touches
}

TEST_F(StageCheckTest, KindListsNameRangesOfTheTable) {
  memset(enemyKinds, 0, sizeof enemyKinds);
  char list[96];
  EnemyKindList(list, sizeof list);
  EXPECT_STREQ(list, "none");
  for (int kind : {1, 2, 3, 5, 9, 10, 11, 12, 49}) strcpy(enemyKinds[kind].imagePath, "x.png");
  EnemyKindList(list, sizeof list);
  EXPECT_STREQ(list, "1-3, 5, 9-12, 49");
  char short_[12];
  EnemyKindList(short_, sizeof short_);
  EXPECT_STREQ(short_, "1-3, 5, ...");
}

}  // namespace

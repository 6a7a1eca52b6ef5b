// The stage editor's comforts, each as the designer meets it: a palette of
// the tiles that have a picture, names and behaviour on hover, no paint
// beside the palette, enemies where they stand in play, a top bar that fits,
// Undo that says what it undid, F5 from the nearest floor at or left of the
// cursor, the quit prompt naming only what is not saved, and F6's report
// put away and its mark found with a key.
#include <cstring>
#include <string>

#include "editor_test.h"
#include "enemy/enemy.h"
#include "shell/own_stages.h"

namespace {

using namespace editor_test;

class EditorComfortTest : public EditorTest {
 protected:
  // The palette's item under a point of the picture, or -1.
  int32_t TileAt(int32_t x, int32_t y) {
    EditLayer layer;
    int32_t value;
    return PaletteItemAt(x, y, &layer, &value) && layer == LayerTiles ? value : -1;
  }
  std::string Bottom() { return std::string(editor.bottomLines[0]) + editor.bottomLines[1]; }
};

const int32_t PaletteX = ScreenWidth - 288;  // the palette's left edge
const int32_t TilesY = 42;                   // its first row of tiles

TEST_F(EditorComfortTest, ThePaletteHoldsTheTilesWithAPictureAndNamesThem) {
  Open("1");
  // Every tile of the palette's grid has a picture (or is the empty one).
  int32_t shown = 0, placeholders = 0;
  for (int32_t y = TilesY; y < TilesY + 16 * 18; y += 18) {
    for (int32_t x = PaletteX; x < ScreenWidth; x += 18) {
      const int32_t tile = TileAt(x + 9, y + 9);
      if (tile < 0) continue;
      shown++;
      placeholders += tile > 0 && !TilePictured(tile);
    }
  }
  EXPECT_EQ(shown, 77);  // 0 and the 76 of mapdata/tiles.txt
  EXPECT_EQ(placeholders, 0);
  // Hovering names it.
  HeadlessMoveMouse(PaletteX + 2 * 18 + 9, TilesY + 9);  // the third: tile 2
  Pass();
  EXPECT_NE(Bottom().find("tile 2, grass-topped dirt"), std::string::npos) << Bottom();

  // Shift+Tab shows the placeholders too, each said to be one.
  Tap(KeyTab, false, true);
  EXPECT_TRUE(editor.showPlaceholders);
  EXPECT_EQ(TileAt(PaletteX + 10 * 18 + 9, TilesY + 8 * 18 + 9), 138);
  HeadlessMoveMouse(PaletteX + 10 * 18 + 9, TilesY + 8 * 18 + 9);
  editor.message[0] = '\0';  // what Shift+Tab said
  Pass();
  EXPECT_NE(Bottom().find("tile 138 has no picture"), std::string::npos) << Bottom();
  Tap(KeyTab, false, true);
  EXPECT_FALSE(editor.showPlaceholders);
}

TEST_F(EditorComfortTest, HoveringAnEnemySaysWhatItDoes) {
  Open("1");
  ChooseKind(1);
  for (int32_t y = 140; y < 600; y += 4) {
    for (int32_t x = PaletteX; x < ScreenWidth; x += 8) {
      EditLayer layer;
      int32_t kind;
      if (!PaletteItemAt(x, y, &layer, &kind) || layer != LayerEnemies || kind != 7) continue;
      HeadlessMoveMouse(x, y);
      Pass();
      EXPECT_NE(Bottom().find("enemy 7, ice golem: stands still, casts a fan of shots; 64 x 64, "
                              "30 hit points"),
                std::string::npos)
          << Bottom();
      return;
    }
  }
  FAIL() << "no palette entry for kind 7";
}

TEST_F(EditorComfortTest, AClickOnThePalettesColumnNeverPaints) {
  Open("1");
  ChooseTile(9);
  const EditGrids before = editor.stage;
  // Beside an entry, over the top bar and over the bottom bar: no cell there.
  for (int32_t y : {5, 36, 615, 630}) {
    HeadlessMoveMouse(ScreenWidth - 3, y);
    HeadlessSetMouseButtons(MouseLeft);
    Pass();
    HeadlessSetMouseButtons(0);
    Pass();
  }
  EXPECT_EQ(memcmp(&editor.stage, &before, sizeof before), 0);
  int32_t row, column;
  EXPECT_FALSE(EditorCellAt(PaletteX, 5, &row, &column));
  EXPECT_TRUE(EditorCellAt(PaletteX - 1, 5, &row, &column));
  // Hidden (Tab), its column is the stage's again.
  Tap(KeyTab);
  EXPECT_TRUE(EditorCellAt(PaletteX, 5, &row, &column));
}

TEST_F(EditorComfortTest, EnemiesAreDrawnWhereTheyStandInPlay) {
  Open("1");
  // Tall and small kinds, on the floor's row, one above it, and in the air.
  const struct {
    int32_t kind, row;
  } cases[] = {{10, 13}, {10, 12}, {10, 5}, {1, 14}, {7, 12}, {16, 9}};
  for (const auto& c : cases) {
    memset(editor.stage.placement, 0, sizeof editor.stage.placement);
    editor.stage.placement[c.row * GridColumns + 40] = c.kind;
    // The game's own start and its gravity, frame after frame.
    StartStageFrom(editor.stage.tiles, editor.stage.placement, -1, 0);
    ASSERT_EQ(enemyCount, 1);
    for (int frame = 0; frame < 120; frame++) ApplyEnemyGravity();
    const float played = enemies[0].y;
    memcpy(tileGrid, editor.stage.tiles, sizeof editor.stage.tiles);
    EXPECT_FLOAT_EQ(RestingY(c.kind, c.row, 40), played) << "kind " << c.kind << ", row " << c.row;
  }
}

TEST_F(EditorComfortTest, TheTopBarFitsWhateverTheBrushAndNames) {
  const std::string name = "stage" + std::string(40, 'w') + ".txt";
  Open((root / "mapdata" / name).string());
  for (int32_t kind : {1, 10, 16}) {
    ChooseKind(kind);
    PointAt(10, 10);
    Pass();
    EXPECT_LE(TextWidthInFont(editor.topLine[0], editor.font), ScreenWidth - 12)
        << editor.topLine[0];
    EXPECT_NE(std::string(editor.topLine[0]).find("F1"), std::string::npos) << editor.topLine[0];
  }
}

TEST_F(EditorComfortTest, UndoAndRedoSayWhatTheyChanged) {
  Open("1");
  ChooseTile(9);
  Drag(5, 10, 5, 13);
  ChooseKind(3);
  Click(4, 12);
  Tap(KeyZ, true);
  EXPECT_STREQ(editor.message, "Undone: 0 tile and 1 enemy changes at column 12, row 4");
  Tap(KeyZ, true);
  EXPECT_STREQ(editor.message, "Undone: 4 tile and 0 enemy changes at columns 10-13, rows 5-5");
  Tap(KeyY, true);
  EXPECT_STREQ(editor.message, "Redone: 4 tile and 0 enemy changes at columns 10-13, rows 5-5");
}

TEST_F(EditorComfortTest, F5StartsOnTheNearestFloorAtOrLeftOfTheCursor) {
  Open("1");
  // A pit under the cursor: columns 38-45 have no ground (37 has).
  FillRectangle(0, 38, 19, 45, LayerTiles, 0);
  CommitStep();
  const struct {
    int32_t row, column;
    int32_t floorColumn;
  } cases[] = {
      {5, 43, 37},  // over the pit: its left edge
      {5, 47, 47},  // over ground: that column
  };
  for (const auto& c : cases) {
    editor.viewX = 30 * TileSize;
    PointAt(c.row, c.column);
    Tap(KeyF5);
    ASSERT_TRUE(editor.playing);
    EXPECT_TRUE(editor.mouseInside) << editor.mouseX << ", " << editor.mouseY;
    EXPECT_EQ(stageSource.startColumn, c.floorColumn);
    EXPECT_FLOAT_EQ(player.x, c.floorColumn * TileSize + 16);
    EXPECT_LT(player.y, StageRows * TileSize) << "standing, not falling";
    EXPECT_NE(std::string(playNote.lines[0]).find("at or left of the cursor"), std::string::npos)
        << playNote.lines[0];
    HeadlessSetKey(KeyEscape, 1);
    Pass();
    HeadlessReleaseAll();
    Pass();
    ASSERT_FALSE(editor.playing);
    EXPECT_FALSE(editor.quit);
  }
  int32_t row, column;
  FillRectangle(0, 0, 19, 45, LayerTiles, 0);
  EXPECT_FALSE(FloorAtOrLeftOf(editor.stage, 5, 43, &row, &column));
}

TEST_F(EditorComfortTest, TheQuitPromptNamesOnlyTheFileNotSaved) {
  Open("1");
  char line[EditTextLength];
  PaintCell(4, 4, LayerEnemies, 3);
  CommitStep();
  QuitQuestion(line, sizeof line);
  EXPECT_STREQ(line, "enemypos1.txt has changes that are not saved.");
  PaintCell(4, 4, LayerTiles, 9);
  CommitStep();
  QuitQuestion(line, sizeof line);
  EXPECT_STREQ(line, "stage1.txt and enemypos1.txt have changes that are not saved.");
  PaintCell(4, 4, LayerEnemies, 0);
  CommitStep();
  QuitQuestion(line, sizeof line);
  EXPECT_STREQ(line, "stage1.txt has changes that are not saved.");
  ASSERT_TRUE(SaveStage());
  EXPECT_FALSE(FileUnsaved(EditTileFile));
  EXPECT_FALSE(FileUnsaved(EditPlacementFile));
}

TEST_F(EditorComfortTest, TheFairnessReportGoesAwayWithEnterAndMFindsItsMark) {
  Open("1");
  editor.fairness = FairnessCheck{};
  editor.fairness.state = FairnessDone;
  editor.fairness.bestKnown = true;
  editor.fairness.bestX = 2800;
  editor.fairness.bestY = 456;
  editor.viewX = 0;
  Tap(KeyM);
  EXPECT_EQ(editor.viewX, 2800 - ScreenWidth / 3);
  EXPECT_FALSE(editor.fairness.reportClosed);
  Tap(KeyEnter);
  EXPECT_TRUE(editor.fairness.reportClosed);
  EXPECT_FALSE(editor.quit);
  EXPECT_EQ(editor.dialog, DialogNone);
}

// Ground painted with its plain tile, or a gap cut into it, takes the ends
// and edges the stage drawings' rule gives it; a tile chosen by hand is
// laid as it is.
TEST_F(EditorComfortTest, PaintingGroundDrawsItsEdges) {
  Open("1");
  ASSERT_GT(tileFamilies.count, 0);
  ChooseTile(2);  // grass over dirt
  Drag(9, 4, 9, 8);
  EXPECT_EQ(At(editor.stage.tiles, 9, 4), 3);  // the rounded left end
  EXPECT_EQ(At(editor.stage.tiles, 9, 6), 2);
  EXPECT_EQ(At(editor.stage.tiles, 9, 8), 4);  // the right end
  Click(6, 12);
  EXPECT_EQ(At(editor.stage.tiles, 6, 12), 11) << "alone: both ends";
  // A gap cut into the floor to the bottom: its sides get their edges.
  HeadlessSetKey(KeyLeftShift, 1);
  Drag(15, 8, 19, 9, MouseRight);
  HeadlessReleaseAll();
  Pass();
  EXPECT_EQ(At(editor.stage.tiles, 15, 7), 4);
  EXPECT_EQ(At(editor.stage.tiles, 15, 10), 3);
  EXPECT_EQ(At(editor.stage.tiles, 17, 7), 6);   // dirt, right edge
  EXPECT_EQ(At(editor.stage.tiles, 17, 10), 5);  // dirt, left edge
  EXPECT_EQ(At(editor.stage.tiles, 19, 7), 6);
  // Undone, it is one step, and the floor is whole again.
  Tap(KeyZ, true);
  EXPECT_NE(At(editor.stage.tiles, 17, 8), 0);
  EXPECT_EQ(At(editor.stage.tiles, 17, 7), At(editor.stage.tiles, 17, 6));
  // A tile chosen by hand stays as it is.
  ChooseTile(7);
  Click(6, 14);
  EXPECT_EQ(At(editor.stage.tiles, 6, 14), 7);
}

}  // namespace

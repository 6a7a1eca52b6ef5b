// The stage editor on the headless platform: painting, rectangles, erasing,
// undo and redo and their limits, the files it writes (the byte-exact round
// trip of the shipped stages, a read-only folder, a full disk, the backup and
// the autosave), play from the cursor, the live checks, the fairness check's
// helper program, quitting, and the mouse placed on the picture through
// black bars at whole-number and fit scales.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor_test.h"
#include "platform/shared/platform_rules.h"

namespace {

using namespace editor_test;

TEST_F(EditorTest, EveryShippedStageIsWrittenBackByteForByte) {
  for (int n = 1; n <= LastStage; n++) {
    const std::string tiles = ReadAll(Stage(n)), placement = ReadAll(Stage(n, "enemypos"));
    char error[512] = "";
    ASSERT_TRUE(PrepareEditor(std::to_string(n).c_str(), error, sizeof error)) << error;
    EXPECT_TRUE(editor.files[EditTileFile].asWritten) << "stage " << n;
    EXPECT_TRUE(editor.files[EditPlacementFile].asWritten) << "stage " << n;
    static char text[EditTextBytes];
    int32_t size = RenderStageFile(EditTileFile, editor.stage, text, sizeof text);
    EXPECT_EQ(std::string(text, size), tiles) << "stage " << n;
    size = RenderStageFile(EditPlacementFile, editor.stage, text, sizeof text);
    EXPECT_EQ(std::string(text, size), placement) << "stage " << n;
  }
  // Saved unedited, or edited and the edit undone, the files stay the same.
  Open("3");
  EXPECT_FALSE(Unsaved());
  ChooseTile(7);
  Click(5, 10);
  EXPECT_TRUE(Unsaved());
  Tap(KeyZ, true);
  EXPECT_FALSE(Unsaved());
  EXPECT_TRUE(SaveStage());
  EXPECT_EQ(ReadAll(Stage(3)), ReadAll(fs::path(SPELLRUN_SOURCE_DIR) / "mapdata/stage3.txt"));
  EXPECT_FALSE(fs::exists(Stage(3) + ".bak")) << "an unchanged file is not written at all";
  // Values after the stage's 20 rows (ground below it for the game) are not
  // edited, but an edit saves them as they were.
  std::string deeper = ReadAll(Stage(3));
  for (int i = 0; i < GridColumns + 3; i++)
    deeper += i % GridColumns == GridColumns - 1 ? "7\n" : "7,";
  deeper += "\n";
  WriteAll(Stage(3), deeper);
  Open("3");
  // Such a file departs from the format (its blank line): said at the open,
  // and asked about before it is saved over.
  Pass();
  EXPECT_EQ(editor.dialog, DialogFindings);
  Tap(KeyEnter);
  ChooseTile(7);
  Click(5, 10);
  EXPECT_FALSE(SaveStage());
  EXPECT_EQ(editor.dialog, DialogRewrite);
  Tap(KeyS);
  const std::string saved = ReadAll(Stage(3));
  std::vector<int32_t> all(GridCells, 0);
  ReadGridText(saved.data(), static_cast<int32_t>(saved.size()), all.data(), GridCells);
  EXPECT_EQ(all[5 * GridColumns + 10], 7);
  for (int i = 0; i < GridColumns + 3; i++) EXPECT_EQ(all[StageCells + i], 7) << i;
  EXPECT_EQ(all[StageCells + GridColumns + 3], 0);
}

TEST_F(EditorTest, TheMousePaintsErasesAndPicks) {
  Open("1");
  ChooseTile(40);
  Click(4, 6);
  EXPECT_EQ(At(editor.stage.tiles, 4, 6), 40);
  // A stroke paints every cell it crosses, and is one step.
  const int64_t before = CurrentSerial();
  Drag(2, 1, 2, 9);
  for (int c = 1; c <= 9; c++) EXPECT_EQ(At(editor.stage.tiles, 2, c), 40) << c;
  EXPECT_EQ(CurrentSerial(), before + 1);
  // Enemies are placed one a click; the right button takes the enemy first,
  // then the tile.
  ChooseKind(3);
  Drag(3, 2, 3, 8);
  EXPECT_EQ(At(editor.stage.placement, 3, 2), 3);
  EXPECT_EQ(At(editor.stage.placement, 3, 5), 0);
  PaintCell(2, 4, LayerEnemies, 5);
  CommitStep();
  Click(2, 4, MouseRight);
  EXPECT_EQ(At(editor.stage.placement, 2, 4), 0);
  EXPECT_EQ(At(editor.stage.tiles, 2, 4), 40);
  Click(2, 4, MouseRight);
  EXPECT_EQ(At(editor.stage.tiles, 2, 4), 0);
  // Q picks what is under the cursor.
  PointAt(3, 2);
  Tap(KeyQ);
  EXPECT_EQ(editor.layer, LayerEnemies);
  EXPECT_EQ(editor.kind, 3);
  PointAt(15, 5);
  Tap(KeyQ);
  EXPECT_EQ(editor.layer, LayerTiles);
  EXPECT_EQ(editor.tile, At(editor.stage.tiles, 15, 5));
  // Scrolled by the wheel, the same point paints further right.
  HeadlessTurnWheel(-2, 0);
  Pass();
  EXPECT_EQ(editor.viewX, 6 * TileSize);
  ChooseTile(41);
  HeadlessMoveMouse(16, 16);
  HeadlessSetMouseButtons(MouseLeft);
  Pass();
  HeadlessSetMouseButtons(0);
  Pass();
  EXPECT_EQ(At(editor.stage.tiles, 0, 6), 41);
}

TEST_F(EditorTest, ShiftAndADragFillOrClearARectangle) {
  Open("1");
  ChooseTile(18);  // no ground family's: laid as it is
  HeadlessSetKey(KeyLeftShift, 1);
  Drag(3, 2, 6, 10);
  HeadlessReleaseAll();
  Pass();
  for (int r = 3; r <= 6; r++) {
    for (int c = 2; c <= 10; c++) EXPECT_EQ(At(editor.stage.tiles, r, c), 18) << r << "," << c;
  }
  EXPECT_EQ(At(editor.stage.tiles, 2, 2), 0);
  EXPECT_EQ(At(editor.stage.tiles, 7, 11), 0);
  // The right button clears tiles and enemies alike, from any corner.
  PaintCell(4, 5, LayerEnemies, 1);
  CommitStep();
  const int64_t before = CurrentSerial();
  HeadlessSetKey(KeyLeftShift, 1);
  Drag(5, 8, 4, 4, MouseRight);
  HeadlessReleaseAll();
  Pass();
  EXPECT_EQ(CurrentSerial(), before + 1) << "a rectangle is one step";
  EXPECT_EQ(At(editor.stage.placement, 4, 5), 0);
  EXPECT_EQ(At(editor.stage.tiles, 4, 4), 0);
  EXPECT_EQ(At(editor.stage.tiles, 5, 8), 0);
  EXPECT_EQ(At(editor.stage.tiles, 3, 5), 18);
  EXPECT_EQ(At(editor.stage.tiles, 6, 5), 18);
  Tap(KeyZ, true);
  EXPECT_EQ(At(editor.stage.tiles, 4, 4), 18);
  EXPECT_EQ(At(editor.stage.placement, 4, 5), 1);
}

TEST_F(EditorTest, UndoAndRedoReachBackTwoHundredAndFiftyFiveSteps) {
  Open("2");
  const EditGrids opened = editor.stage;
  for (int step = 1; step <= 300; step++) {
    PaintCell(step % 12, step % 100, LayerTiles, step % 200 + 1);
    CommitStep();
  }
  const EditGrids last = editor.stage;
  int undone = 0;
  while (UndoStep()) undone++;
  EXPECT_EQ(undone, EditHistoryStates - 1);
  EXPECT_NE(memcmp(&editor.stage, &opened, sizeof opened), 0) << "the oldest steps are gone";
  int redone = 0;
  while (RedoStep()) redone++;
  EXPECT_EQ(redone, undone);
  EXPECT_EQ(memcmp(&editor.stage, &last, sizeof last), 0);
  // Two hundred steps all undo, by the keys too; Ctrl+Y and Ctrl+Shift+Z redo.
  Open("2");
  for (int step = 1; step <= 200; step++) {
    PaintCell(10, step % 120, LayerTiles, step % 2 ? 5 : 6);
    CommitStep();
  }
  for (int i = 0; i < 199; i++) UndoStep();
  Tap(KeyZ, true);
  EXPECT_EQ(memcmp(&editor.stage, &opened, sizeof opened), 0);
  EXPECT_FALSE(Unsaved());
  Tap(KeyY, true);
  Tap(KeyZ, true, true);
  EXPECT_EQ(CurrentSerial(), 2);
  // A new step after undoing drops what could be redone.
  Tap(KeyZ, true);
  PaintCell(0, 0, LayerTiles, 9);
  CommitStep();
  EXPECT_FALSE(RedoStep());
}

TEST_F(EditorTest, SavingWritesBothFilesKeepsTheOldOnesAndPassesTheChecker) {
  const std::string oldTiles = ReadAll(Stage(1)), oldPlacement = ReadAll(Stage(1, "enemypos"));
  Open("1");
  ChooseTile(23);
  Click(5, 7);
  ChooseKind(2);
  Click(8, 12);
  Tap(KeyS, true);
  EXPECT_FALSE(Unsaved());
  EXPECT_EQ(ReadAll(Stage(1) + ".bak"), oldTiles);
  EXPECT_EQ(ReadAll(Stage(1, "enemypos") + ".bak"), oldPlacement);
  const std::vector<int32_t> before = Values(oldTiles), after = Values(ReadAll(Stage(1)));
  const std::vector<int32_t> placedBefore = Values(oldPlacement);
  const std::vector<int32_t> placedAfter = Values(ReadAll(Stage(1, "enemypos")));
  for (int cell = 0; cell < StageCells; cell++) {
    const bool tile = cell == 5 * GridColumns + 7, enemy = cell == 8 * GridColumns + 12;
    EXPECT_EQ(after[cell], tile ? 23 : before[cell]) << cell;
    EXPECT_EQ(placedAfter[cell], enemy ? 2 : placedBefore[cell]) << cell;
  }
  RunLiveChecks();
  EXPECT_EQ(editor.findingTotal, 0) << editor.findings[0].text;
}

TEST_F(EditorTest, AReadOnlyFolderOrAFullDiskLosesNothingAndSaysSo) {
  const std::string oldTiles = ReadAll(Stage(4));
  Open("4");
  ChooseTile(30);
  Click(3, 3);
  chmod((root / "mapdata").c_str(), 0555);
  EXPECT_FALSE(SaveStage());
  EXPECT_NE(std::string(editor.message).find("may not be written"), std::string::npos)
      << editor.message;
  EXPECT_TRUE(editor.messageIsTrouble);
  EXPECT_TRUE(Unsaved());
  EXPECT_EQ(At(editor.stage.tiles, 3, 3), 30);
  EXPECT_EQ(ReadAll(Stage(4)), oldTiles);
  // Shown on the screen, in the bottom bar.
  HeadlessClearCalls();
  Pass();
  bool shown = false;
  for (int i = 0; i < HeadlessCallCount(); i++) {
    const HeadlessCall& call = HeadlessCallAt(i);
    shown |= call.op == OpText && std::string(call.text).find("Not saved") != std::string::npos;
  }
  EXPECT_TRUE(shown);
  chmod((root / "mapdata").c_str(), 0755);

  // A disk that fills up part-way: the files are as they were, no partial
  // file is left, and the edit is still there.
  rlimit limit, small = {2000, 2000};
  getrlimit(RLIMIT_FSIZE, &limit);
  small.rlim_max = limit.rlim_max;
  void (*before)(int) = signal(SIGXFSZ, SIG_IGN);  // as the game has it
  setrlimit(RLIMIT_FSIZE, &small);
  const bool saved = SaveStage();
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, before);
  EXPECT_FALSE(saved);
  EXPECT_NE(std::string(editor.message).find("Not saved"), std::string::npos) << editor.message;
  EXPECT_EQ(ReadAll(Stage(4)), oldTiles);
  EXPECT_FALSE(fs::exists(Stage(4) + ".partial"));
  EXPECT_FALSE(fs::exists(Stage(4) + ".bak.partial"));
  EXPECT_TRUE(Unsaved());
  EXPECT_TRUE(SaveStage());
  EXPECT_EQ(Values(ReadAll(Stage(4)))[3 * GridColumns + 3], 30);
}

TEST_F(EditorTest, UnsavedEditsReachTheAutosaveWhichTheNextOpenOffers) {
  Open("5");
  ChooseTile(44);
  Click(6, 6);
  Pass(5);
  EXPECT_FALSE(fs::exists(Stage(5) + ".autosave"));
  HeadlessAdvanceClock(EditAutosaveMs);
  Pass();
  ASSERT_TRUE(fs::exists(Stage(5) + ".autosave"));
  // A crash: the next open offers what was not saved.
  PlatformEnd();
  ResetGameState();
  HeadlessReset();
  SetDataRoot(root.c_str());
  Open("5");
  EXPECT_EQ(editor.dialog, DialogRestore);
  EXPECT_EQ(At(editor.stage.tiles, 6, 6), 0);
  Tap(KeyR);
  EXPECT_EQ(editor.dialog, DialogNone);
  EXPECT_EQ(At(editor.stage.tiles, 6, 6), 44);
  EXPECT_TRUE(Unsaved());
  Tap(KeyZ, true);
  EXPECT_FALSE(Unsaved()) << "Ctrl+Z goes back to the files as saved";
  Tap(KeyY, true);
  Tap(KeyS, true);
  EXPECT_FALSE(fs::exists(Stage(5) + ".autosave")) << "saving makes the autosave needless";
  // Discarded, it is gone.
  PaintCell(1, 1, LayerTiles, 3);
  CommitStep();
  ASSERT_TRUE(WriteAutosave());
  Open("5");
  EXPECT_EQ(editor.dialog, DialogRestore);
  Tap(KeyD);
  EXPECT_FALSE(fs::exists(Stage(5) + ".autosave"));
  EXPECT_EQ(At(editor.stage.tiles, 1, 1), 0);
}

TEST_F(EditorTest, QuittingWithUnsavedChangesAsksFirst) {
  Open("1");
  Tap(KeyEscape);
  EXPECT_TRUE(editor.quit) << "nothing to save: Escape quits";
  Open("1");
  ChooseTile(9);
  Click(4, 4);
  Tap(KeyEscape);
  EXPECT_EQ(editor.dialog, DialogQuit);
  EXPECT_FALSE(editor.quit);
  Tap(KeyEscape);
  EXPECT_EQ(editor.dialog, DialogNone) << "Escape goes on editing";
  // The window's close button asks too.
  SetCloseAsks(1);
  HeadlessPressClose();
  Pass();
  EXPECT_EQ(editor.dialog, DialogQuit);
  EXPECT_EQ(PumpMessages(), 0) << "the window stays open while the editor asks";
  Tap(KeyS);
  EXPECT_TRUE(editor.quit);
  EXPECT_EQ(Values(ReadAll(Stage(1)))[4 * GridColumns + 4], 9);
  // D leaves without saving.
  Open("1");
  PaintCell(4, 4, LayerTiles, 10);
  Tap(KeyEscape);
  Tap(KeyD);
  EXPECT_TRUE(editor.quit);
  EXPECT_EQ(Values(ReadAll(Stage(1)))[4 * GridColumns + 4], 9);
}

TEST_F(EditorTest, F5PlaysFromTheCursorAndEscapeComesBackToTheSamePlace) {
  Open("1");
  editor.viewX = 20 * TileSize;
  ChooseTile(3);
  Click(12, 32);  // a ledge three rows above the floor (a tile chosen by hand, laid as it is)
  const EditGrids edited = editor.stage;
  PointAt(5, 32);
  Tap(KeyF5);
  ASSERT_TRUE(editor.playing);
  EXPECT_EQ(scene, ScenePlaying);
  EXPECT_FLOAT_EQ(player.x, 32 * TileSize + 16);
  EXPECT_FLOAT_EQ(player.y, 12 * TileSize - 24) << "on the first floor under the cursor";
  EXPECT_EQ(tileGrid[12 * GridColumns + 32], 3);
  EXPECT_EQ(HeadlessCurrentMusic(), stageMusic);
  // Played with the real rules: he walks right.
  HeadlessSetKey(KeyRight, 1);
  Pass(30);
  EXPECT_GT(player.x, 32 * TileSize + 16 + 50);
  HeadlessReleaseAll();
  HeadlessSetKey(KeyEscape, 1);
  Pass();
  EXPECT_FALSE(editor.playing);
  Pass(3);
  HeadlessReleaseAll();
  Pass();
  EXPECT_FALSE(editor.quit) << "the Escape that ended the play does not quit";
  EXPECT_EQ(editor.viewX, 20 * TileSize);
  EXPECT_EQ(memcmp(&editor.stage, &edited, sizeof edited), 0);
  EXPECT_EQ(HeadlessCurrentMusic(), -1);
  // The end of the stage comes back too.
  editor.viewX = 110 * TileSize;
  PointAt(10, 124);
  Tap(KeyF5);
  ASSERT_TRUE(editor.playing);
  HeadlessSetKey(KeyRight, 1);
  Pass(200);
  EXPECT_FALSE(editor.playing);
  EXPECT_NE(std::string(editor.message).find("finished"), std::string::npos) << editor.message;
  EXPECT_EQ(memcmp(&editor.stage, &edited, sizeof edited), 0);
}

TEST_F(EditorTest, TheCheckerSpeaksOfEachCellAsItChanges) {
  Open("1");
  EXPECT_EQ(editor.findingTotal, 0);
  // An enemy in the ground, a kind without a row, and no floor at the start.
  ChooseKind(1);
  Click(16, 10);
  PaintCell(5, 40, LayerEnemies, 60);
  FillRectangle(13, 2, 19, 3, LayerTiles, 0);
  CommitStep();
  Pass();
  bool buried = false, unknown = false, floor = false;
  for (int i = 0; i < editor.findingCount; i++) {
    const EditFinding& f = editor.findings[i];
    const std::string text = f.text;
    buried |=
        f.row == 16 && f.column == 10 && text.find("inside solid ground") != std::string::npos;
    unknown |=
        f.row == 5 && f.column == 40 && text.find("no row in the enemy table") != std::string::npos;
    floor |= text.find("no floor under the wizard's start") != std::string::npos;
  }
  EXPECT_TRUE(buried);
  EXPECT_TRUE(unknown);
  EXPECT_TRUE(floor);
  // N goes to a finding and shows it.
  Tap(KeyN);
  EXPECT_GE(editor.findingShown, 0);
  EXPECT_TRUE(editor.messageIsTrouble);
  Tap(KeyZ, true);
  Tap(KeyZ, true);
  Tap(KeyZ, true);
  EXPECT_EQ(editor.findingTotal, 0);
}

// A stand-in for the fairness program: a script that answers as it does.
class FairnessTest : public EditorTest {
 protected:
  void Helper(const std::string& body) {
    const fs::path program = root / EditFairnessProgram;
    WriteAll(program, "#!/bin/sh\n" + body);
    chmod(program.c_str(), 0755);
    snprintf(editor.programFolder, sizeof editor.programFolder, "%s", root.c_str());
  }
  void WaitWhileRunning() {
    for (int i = 0; i < 500 && editor.fairness.state == FairnessRunning; i++) {
      usleep(10000);
      Pass();
    }
  }
};

TEST_F(FairnessTest, F6ReportsWhatTheHelperFound) {
  Open("1");
  Helper(
      "cat > \"$(dirname \"$0\")/stage-in.txt\"\n"
      "echo progress 0.5\n"
      "echo bot finished 1016 50\n"
      "echo human finished 1100 44\n"
      "echo loss 2000 500\n"
      "echo loss 2100 700\n"
      "echo playings 48 50 39 12\n"
      "echo fair 1\n"
      "echo cost 61.5 1200\n"
      "echo done\n");
  ChooseTile(7);
  Click(3, 3);
  Tap(KeyF6);
  WaitWhileRunning();
  const FairnessCheck& f = editor.fairness;
  ASSERT_EQ(f.state, FairnessDone) << f.failure;
  EXPECT_TRUE(f.botFinished);
  EXPECT_EQ(f.botFrames, 1016);
  EXPECT_EQ(f.playingsFinished, 48);
  EXPECT_EQ(f.medianHealth, 39);
  EXPECT_EQ(f.losses, 2);
  EXPECT_TRUE(f.fair);
  EXPECT_EQ(f.megabytes, 1200);
  // It was given the stage as edited, tiles then enemies.
  std::vector<int32_t> given(2 * StageCells, 0);
  const std::string input = ReadAll(root / "stage-in.txt");
  ReadGridText(input.data(), static_cast<int32_t>(input.size()), given.data(), 2 * StageCells);
  EXPECT_EQ(given[3 * GridColumns + 3], 7);
  EXPECT_EQ(memcmp(given.data(), &editor.stage, sizeof(EditGrids)), 0);
}

TEST_F(FairnessTest, AStageTheBotCannotFinishIsMarkedWhereItStopped) {
  Open("1");
  Helper(
      "cat > /dev/null\n"
      "echo bot stopped 368 456 a wall: column 12 rises 15 tiles\n"
      "echo fair 0\n"
      "echo done\n");
  Tap(KeyF6);
  WaitWhileRunning();
  const FairnessCheck& f = editor.fairness;
  ASSERT_EQ(f.state, FairnessDone);
  EXPECT_FALSE(f.botFinished);
  EXPECT_FALSE(f.fair);
  EXPECT_TRUE(f.bestKnown);
  EXPECT_FLOAT_EQ(f.bestX, 368);
  EXPECT_STREQ(f.stopped, "a wall: column 12 rises 15 tiles");
}

TEST_F(FairnessTest, EscapeCancelsAndAMissingHelperIsSaid) {
  Open("1");
  Helper("echo progress 0.1\nexec sleep 60\n");
  Tap(KeyF6);
  ASSERT_EQ(editor.fairness.state, FairnessRunning);
  Pass(3);
  Tap(KeyEscape);
  EXPECT_EQ(editor.fairness.state, FairnessNone);
  EXPECT_FALSE(editor.quit) << "Escape cancelled the check, it did not quit";
  // A helper that dies without a verdict, and one that is not there.
  Helper("cat > /dev/null\necho progress 0.2\nexit 3\n");
  Tap(KeyF6);
  WaitWhileRunning();
  EXPECT_EQ(editor.fairness.state, FairnessFailed);
  EXPECT_NE(std::string(editor.fairness.failure).find("exit status 3"), std::string::npos)
      << editor.fairness.failure;
  snprintf(editor.programFolder, sizeof editor.programFolder, "%s/none", root.c_str());
  Tap(KeyF6);
  EXPECT_EQ(editor.fairness.state, FairnessFailed);
  EXPECT_NE(std::string(editor.message).find("could not be started"), std::string::npos);
}

TEST_F(EditorTest, AFileOfItsOwnNameFindsItsPairAndANewStageBegins) {
  const fs::path mine = root / "mine";
  fs::create_directory(mine);
  Open((mine / "stage8.txt").string());
  EXPECT_STREQ(editor.files[EditPlacementFile].shown, "enemypos8.txt");
  EXPECT_FALSE(editor.files[EditTileFile].existed);
  EXPECT_EQ(At(editor.stage.tiles, 15, 3), 2) << "a new stage has a floor";
  EXPECT_EQ(editor.findingTotal, 0);
  EXPECT_TRUE(Unsaved());
  EXPECT_TRUE(SaveStage());
  EXPECT_TRUE(fs::exists(mine / "enemypos8.txt"));
  // Opened by its placement file, the pair is the same.
  Open((mine / "enemypos8.txt").string());
  EXPECT_TRUE(editor.files[EditTileFile].existed);
  EXPECT_FALSE(Unsaved());
  char error[512];
  EXPECT_FALSE(PrepareEditor((mine / "level.txt").c_str(), error, sizeof error));
  EXPECT_NE(std::string(error).find("stageNAME.txt"), std::string::npos) << error;
  EXPECT_FALSE(PrepareEditor("8", error, sizeof error));
  fs::create_directory(mine / "stage9.txt");
  EXPECT_FALSE(PrepareEditor((mine / "stage9.txt").c_str(), error, sizeof error));
  EXPECT_NE(std::string(error).find("cannot be edited"), std::string::npos) << error;
}

// The pointer placed on the picture as the window shows it: 1:1, by whole
// numbers with bars, and fit with bars at the other sides.
TEST(EditorMouseTest, ThePointerMapsOntoThePictureThroughBarsAtEveryScale) {
  struct Case {
    int windowWidth, windowHeight, fit;
    double windowX, windowY;
    int x, y, inside;
  } cases[] = {
      {900, 640, 0, 0, 0, 0, 0, 1},
      {900, 640, 0, 899, 639, 899, 639, 1},
      // 1280 x 800, sharp: drawn 1:1 in the middle, bars all round.
      {1280, 800, 0, 190, 80, 0, 0, 1},
      {1280, 800, 0, 189, 80, -1, 0, 0},
      {1280, 800, 0, 1089, 719, 899, 639, 1},
      {1280, 800, 0, 1090, 400, 900, 320, 0},
      // The same window, fit: x 1.25, bars left and right only.
      {1280, 800, 1, 77, 0, 0, 0, 1},
      {1280, 800, 1, 76, 400, -1, 320, 0},
      {1280, 800, 1, 77 + 1124, 799, 899, 639, 1},
      // 1920 x 1080, sharp: x 1 still (640 x 2 is more than 1080).
      {1920, 1080, 0, 510, 220, 0, 0, 1},
      // 1800 x 1280, sharp: x 2.
      {1800, 1280, 0, 1799, 1279, 899, 639, 1},
      {1800, 1280, 0, 451, 641, 225, 320, 1},
      // 2000 x 1400, sharp: x 2 with bars all round.
      {2000, 1400, 0, 100, 60, 0, 0, 1},
      {2000, 1400, 0, 99, 60, -1, 0, 0},
      // 1000 x 1000, fit: x 1.11, bars above and below.
      {1000, 1000, 1, 0, 143, 0, -1, 0},
      {1000, 1000, 1, 999, 853, 899, 638, 1},
      // A window smaller than the picture is always fit.
      {450, 320, 0, 449, 319, 898, 638, 1},
  };
  for (const Case& c : cases) {
    HeadlessReset();
    SetPlayerChoices({-1, -1, c.fit, -1, -1, -1});
    HeadlessSetWindowSize(c.windowWidth, c.windowHeight);
    HeadlessMoveMouse(c.windowX, c.windowY);
    MouseState mouse;
    ASSERT_EQ(ReadMouse(&mouse), 0);
    const std::string where = std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight) +
                              (c.fit ? " fit at " : " at ") + std::to_string(c.windowX) + "," +
                              std::to_string(c.windowY);
    EXPECT_EQ(mouse.x, c.x) << where;
    EXPECT_EQ(mouse.y, c.y) << where;
    EXPECT_EQ(mouse.inside, c.inside) << where;
  }
  // Buttons pressed and let go between two reads count once; the wheel adds
  // up until it is read.
  HeadlessReset();
  HeadlessMoveMouse(10, 10);
  HeadlessSetMouseButtons(MouseLeft);
  HeadlessSetMouseButtons(0);
  HeadlessTurnWheel(1, 0);
  HeadlessTurnWheel(2, -1);
  MouseState mouse;
  ReadMouse(&mouse);
  EXPECT_EQ(mouse.buttons, MouseLeft);
  EXPECT_EQ(mouse.wheel, 3);
  EXPECT_EQ(mouse.wheelSideways, -1);
  ReadMouse(&mouse);
  EXPECT_EQ(mouse.buttons, 0);
  EXPECT_EQ(mouse.wheel, 0);
  HeadlessMouseLeaves();
  ReadMouse(&mouse);
  EXPECT_EQ(mouse.inside, 0);
}

}  // namespace

/*
 * Drives the game one Pass() at a time on the headless platform and checks which scene each pass
 * leads to. The tests set the shared scene, stageNumber, sceneTimer and the simulated clock by
 * hand, press keys through the Headless calls, then read the same state back along with the
 * recorded draws, music and messages. The GameMain tests run the whole program without the
 * fixture, so each first resets the game and the platform itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "game_test.h"
#include "input/input.h"
#include "player/player.h"

namespace {

class ShellTest : public GameTest {
 protected:
  void SetUp() override {
    UseData("shell");
    LoadAssets();
    titleImage = LoadImageFile("graph\\title.png", 0);
  }
  // The key stays as set after the call, so a fresh press takes a pass with false before one with
  // true.
  void PassWithJump(bool held) {
    HeadlessSetKey(KeyX, held);
    Pass();
  }
};

TEST_F(ShellTest, TitleShowsPictureAndPromptAndWaitsForAFreshPress) {
  PassWithJump(true);  // held since before the title came up: counter is 1 here
  ASSERT_EQ(scene, SceneStageStart) << "the first frame of a press starts the game";

  scene = SceneTitle;
  HeadlessClearCalls();
  PassWithJump(true);  // still held: not a new press
  EXPECT_EQ(scene, SceneTitle);
  EXPECT_EQ(stageNumber, 1);
  EXPECT_TRUE(Drew("Xキーでスタート"));
  EXPECT_EQ(CountCalls(OpBlit, titleImage), 1);
  PassWithJump(false);
  PassWithJump(true);
  EXPECT_EQ(scene, SceneStageStart);
  // The calls were cleared after the first start, so the one halt counted belongs to this second
  // start.
  EXPECT_EQ(CountCalls(OpMusicHalt, -1), 1);
}

TEST_F(ShellTest, TheTitleStartsTheChosenStageAndAFinishedOneGoesOn) {
  firstStage = 3;  // spellrun --stage 3
  PassWithJump(true);
  ASSERT_EQ(scene, SceneStageStart);
  EXPECT_EQ(stageNumber, 3);
  Pass();
  ASSERT_EQ(scene, ScenePlaying);
  player.x = StageEndX + 1;
  Pass();
  EXPECT_EQ(scene, SceneStageStart);
  EXPECT_EQ(stageNumber, 4);

  // Back at the title after the clear screen, it starts the chosen stage again;
  // without a stage of the game's it starts the first, as it always has.
  for (int32_t chosen : {6, 0, 8, -1}) {
    firstStage = chosen;
    scene = SceneTitle;
    // Releases the key still down from the start before, so the next pass counts as a fresh press.
    PassWithJump(false);
    PassWithJump(true);
    EXPECT_EQ(stageNumber, chosen >= 1 && chosen <= LastStage ? chosen : 1) << chosen;
  }
}

TEST_F(ShellTest, StageStartLastsOnePassAndAfterTheLastStageShowsTheClearScreen) {
  scene = SceneStageStart;
  stageNumber = 3;
  Pass();
  EXPECT_EQ(scene, ScenePlaying);
  EXPECT_EQ(HeadlessCurrentMusic(), stageMusic);
  EXPECT_EQ(health, 50);
  EXPECT_EQ(maxHealth, 50);

  scene = SceneStageStart;
  // One past the last stage means the game is complete: the stage number drops to 0 and sceneTimer
  // takes the clock, 1234, from which the clear screen's time is counted.
  stageNumber = LastStage + 1;
  HeadlessSetClock(1234);
  Pass();
  EXPECT_EQ(scene, SceneGameClear);
  EXPECT_EQ(stageNumber, 0);
  EXPECT_EQ(sceneTimer, 1234);
  EXPECT_EQ(HeadlessCurrentMusic(), clearMusic);
  EXPECT_EQ(HeadlessMusicPlayType(), PlayBackground);
}

TEST_F(ShellTest, PassingTheStageEndRaisesTheStageButStillPlaysThePass) {
  scene = ScenePlaying;
  stageNumber = 2;
  health = maxHealth = 50;
  player.x = StageEndX;  // not beyond it yet
  Pass();
  EXPECT_EQ(scene, ScenePlaying);
  // The comparison is strict: at StageEndX the stage goes on, half a unit further it ends.
  player.x = StageEndX + 0.5f;
  Pass();
  EXPECT_EQ(scene, SceneStageStart);
  EXPECT_EQ(stageNumber, 3);
}

TEST_F(ShellTest, EndScreensLastUntilStrictlyMoreThanFiveSeconds) {
  struct Case {
    Scene screen;
    const char* text;
    Scene next;
  };
  for (const Case& c : {Case{SceneGameClear, "ゲームクリア", SceneTitle},
                        Case{SceneGameOver, "ゲームオーバー", SceneStageStart}}) {
    scene = c.screen;
    // A clock of 15000 makes exactly 5000 ms and the screen stays; 15001 makes 5001 and it goes.
    sceneTimer = 10000;
    HeadlessSetClock(15000);
    HeadlessClearCalls();
    Pass();
    EXPECT_EQ(scene, c.screen) << c.text;
    EXPECT_TRUE(Drew(c.text));
    HeadlessSetClock(15001);
    Pass();
    EXPECT_EQ(scene, c.next) << c.text;
  }
}

TEST_F(ShellTest, ClearScreenReturnsToTitleWithTitleMusic) {
  scene = SceneGameClear;
  sceneTimer = 0;
  HeadlessSetClock(5001);
  Pass();
  EXPECT_EQ(scene, SceneTitle);
  EXPECT_EQ(HeadlessCurrentMusic(), titleMusic);
  EXPECT_EQ(HeadlessMusicPlayType(), PlayLoop);
}

TEST_F(ShellTest, EscapeEndsTheLoopBeforeTheFrameIsTouched) {
  HeadlessSetKey(KeyEscape, 1);
  int framesBefore = frameCount;
  EXPECT_FALSE(Pass());
  EXPECT_EQ(frameCount, framesBefore);
  EXPECT_EQ(HeadlessFramesPresented(), 0);
}

TEST_F(ShellTest, EveryPassCountsAFrameAndSamplesTheClock) {
  HeadlessSetClock(777);
  EXPECT_TRUE(Pass());
  EXPECT_TRUE(Pass());
  EXPECT_EQ(frameCount, 2);
  EXPECT_EQ(nowMs, 777);
  // A failed clear ends the pass with false before the frame is counted, so frameCount stays at 2.
  HeadlessSetClearFails(true);
  EXPECT_FALSE(Pass());
  EXPECT_EQ(frameCount, 2);
}

TEST_F(ShellTest, BadJumpBindingReportsOnEveryTitlePassAndNeverStarts) {
  keyConfig.jump = 16;
  // The key goes down, up and down again, so a fresh press is among the three passes and still
  // starts nothing.
  for (int i = 0; i < 3; i++) PassWithJump(i % 2 == 0);
  EXPECT_EQ(scene, SceneTitle);
  EXPECT_EQ(CountMessages("CheckStatePadに渡した値が不正です\n"), 3);
}

TEST(GameMainTest, NoPlatformMeansExitCodeMinusOne) {
  ResetGameState();
  HeadlessReset();
  HeadlessSetInitFails(true);
  EXPECT_EQ(GameMain(), -1);
  EXPECT_EQ(HeadlessCallCount(), 0);
}

TEST(GameMainTest, ClosingTheWindowEndsTheProgramWithZero) {
  ResetGameState();
  HeadlessReset();
  SetDataRoot(FixturePath("shell").c_str());
  HeadlessSetFrameHook(
      [](int frame, void*) {
        if (frame == 3) HeadlessCloseWindow();
      },
      nullptr);
  EXPECT_EQ(GameMain(), 0);
  EXPECT_EQ(HeadlessFramesPresented(), 3);
  // A handle above 0 shows the title music did load, so the next check cannot pass on two equal
  // failure values.
  EXPECT_GT(titleMusic, 0);
  EXPECT_EQ(HeadlessCurrentMusic(), titleMusic);
}

TEST(GameMainTest, MissingDataStillReachesTheTitleScreen) {
  ResetGameState();
  HeadlessReset();
  SetDataRoot(FixturePath("empty").c_str());
  HeadlessSetFrameHook(
      [](int frame, void*) {
        if (frame == 2) HeadlessCloseWindow();
      },
      nullptr);
  EXPECT_EQ(GameMain(), 0);
  EXPECT_EQ(HeadlessBeepCount(), 1);  // the missing key file
  EXPECT_EQ(titleImage, -1);
  EXPECT_EQ(scene, SceneTitle);
}

}  // namespace

// Whole runs through the real main loop on small fixture stages: the title,
// seven stages walked end to end, the clear screen and back; and a fall into
// a pit that ends in the game-over screen and restarts the same stage.
#include <gtest/gtest.h>

#include <vector>

#include "test_player.h"

namespace {

struct Step {
  Scene scene;
  int32_t stage;
  bool operator==(const Step& other) const { return scene == other.scene && stage == other.stage; }
};

std::ostream& operator<<(std::ostream& out, const Step& step) {
  return out << "{scene " << step.scene << ", stage " << step.stage << "}";
}

// What the player looked like when a stage had just started, and how the
// play before it ended.
struct StageEntry {
  float x, y, vy;
  int32_t health, maxHealth;
  float lastX, lastY;  // the player in the pass that left the stage
};

struct PlayRecord {
  std::vector<Step> steps;
  std::vector<StageEntry> entries;
  std::vector<int> framesInScene;
  int sceneStartFrame = 0;
  float lastX = 0, lastY = 0;
  float defeatY = 0;  // the player when the game-over screen came up
  int32_t defeatHealth = -1;
  bool closeAtTitle = false;    // after the clear screen
  bool closeOnRestart = false;  // after one game over
};

// Plays like a person who starts the game and then holds Right.
void Play(int frame, void* context) {
  PlayRecord& run = *static_cast<PlayRecord*>(context);
  Step now{scene, stageNumber};
  if (run.steps.empty() || !(run.steps.back() == now)) {
    if (!run.steps.empty()) run.framesInScene.push_back(frame - run.sceneStartFrame);
    run.sceneStartFrame = frame;
    if (scene == ScenePlaying && run.steps.back().scene == SceneStageStart) {
      run.entries.push_back(
          StageEntry{player.x, player.y, player.vy, health, maxHealth, run.lastX, run.lastY});
    }
    if (scene == SceneGameOver) {
      run.defeatY = player.y;
      run.defeatHealth = health;
    }
    run.steps.push_back(now);
  }
  run.lastX = player.x;
  run.lastY = player.y;

  bool cleared = run.steps.size() > 1 && run.steps[run.steps.size() - 2].scene == SceneGameClear;
  bool finished = (run.closeAtTitle && scene == SceneTitle && cleared) ||
                  (run.closeOnRestart && run.entries.size() == 2) || frame > 20000;
  if (finished) HeadlessCloseWindow();

  HeadlessReleaseAll();
  if (scene == SceneTitle) HeadlessSetKey(KeyX, frame % 2);  // press, release, press...
  if (scene == ScenePlaying) HeadlessSetKey(KeyRight, 1);
}

class PlayerRunTest : public PlayerTest {
 protected:
  void RunGame(const char* fixture, PlayRecord& run) {
    UseData(fixture);
    HeadlessSetRealTimeClock(true);
    HeadlessSetFrameHook(Play, &run);
    ASSERT_EQ(GameMain(), 0);
    HeadlessSetFrameHook(nullptr, nullptr);
  }
};

TEST_F(PlayerRunTest, WalkingRightThroughSevenStagesReachesTheClearScreenAndTheTitle) {
  PlayRecord run;
  run.closeAtTitle = true;
  RunGame("player/run", run);

  // The title sets the stage to 1 on every pass, before the press is seen.
  std::vector<Step> expected = {{SceneTitle, 0}, {SceneTitle, 1}};
  for (int stage = 1; stage <= LastStage; stage++) {
    expected.push_back({SceneStageStart, stage});
    expected.push_back({ScenePlaying, stage});
  }
  expected.push_back({SceneStageStart, LastStage + 1});
  expected.push_back({SceneGameClear, 0});
  expected.push_back({SceneTitle, 0});
  ASSERT_EQ(run.steps, expected);

  ASSERT_EQ(run.entries.size(), 7u);
  for (size_t i = 0; i < run.entries.size(); i++) {
    const StageEntry& entry = run.entries[i];
    EXPECT_EQ(entry.x, 100.0f) << "stage " << i + 1;
    EXPECT_EQ(entry.y, 400.0f);
    EXPECT_EQ(entry.health, 50);
    EXPECT_EQ(entry.maxHealth, 50);
    if (i > 0) {
      // The previous stage ended in the pass after x passed 4032, on the ground.
      EXPECT_GT(entry.lastX, StageEndX) << "stage " << i;
      EXPECT_LE(entry.lastX, StageEndX + 8.0f);
      EXPECT_EQ(entry.lastY, RestingY);
      EXPECT_EQ(entry.vy, 0.0f) << "carried over from the last stage";
    }
  }
  // Every stage start lasts one pass; the clear screen more than five seconds.
  for (size_t i = 1; i < expected.size() - 1; i++) {
    if (expected[i].scene == SceneStageStart) {
      EXPECT_EQ(run.framesInScene[i], 1) << i;
    }
  }
  int clearFrames = run.framesInScene[expected.size() - 2];
  EXPECT_GT(clearFrames * 1000 / 60, 5000);
  EXPECT_LE(clearFrames * 1000 / 60, 5000 + 34);
  EXPECT_EQ(HeadlessCurrentMusic(), titleMusic);
}

TEST_F(PlayerRunTest, FallingIntoAPitShowsTheGameOverScreenAndRestartsTheSameStage) {
  PlayRecord run;
  run.closeOnRestart = true;
  RunGame("player/pit", run);

  const std::vector<Step> expected = {{SceneTitle, 0},   {SceneTitle, 1},    {SceneStageStart, 1},
                                      {ScenePlaying, 1}, {SceneGameOver, 1}, {SceneStageStart, 1},
                                      {ScenePlaying, 1}};
  ASSERT_EQ(run.steps, expected);
  EXPECT_GT(run.defeatY, 720.0f) << "defeated once past 720";
  EXPECT_LE(run.defeatY, 720.0f + 16.0f) << "and not a frame later";
  EXPECT_EQ(run.defeatHealth, 0);
  EXPECT_GT(run.framesInScene[4] * 1000 / 60, 5000) << "the game-over screen";
  EXPECT_EQ(CountCalls(OpMusicStart, gameOverMusic), 1);

  ASSERT_EQ(run.entries.size(), 2u);
  const StageEntry& restart = run.entries[1];
  EXPECT_EQ(restart.x, 100.0f);
  EXPECT_EQ(restart.health, 50);
  EXPECT_EQ(restart.maxHealth, 50);
  // The fall speed of the lost life is still there when the stage restarts.
  EXPECT_TRUE(restart.vy == 15.0f || restart.vy == 16.0f) << restart.vy;
  EXPECT_EQ(HeadlessCurrentMusic(), stageMusic);
}

}  // namespace

// Proves that nothing is allocated while the game plays: the whole program
// runs on the headless platform with every heap entry point counted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "choices/choices.h"
#include "exchange/exchange.h"
#include "game_test.h"
#include "input/input.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {
bool counting = false;
long allocations = 0;

void Count() {
  if (counting) allocations++;
}
}  // namespace

extern "C" {
void* malloc(size_t size) { return Count(), __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return Count(), __libc_calloc(count, size); }
void* realloc(void* block, size_t size) { return Count(), __libc_realloc(block, size); }
void* memalign(size_t alignment, size_t size) { return Count(), __libc_memalign(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) {
  return Count(), __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  Count();
  *out = __libc_memalign(alignment, size);
  return *out ? 0 : 12;
}
void free(void* block) { __libc_free(block); }
}

namespace {

const int FramesToPlay = 4000;

// Start the game, then walk right casting all three elements, jumping now
// and then; the run covers stage starts, enemies, shots, explosions, a stage
// end and a missing stage file.
void Script(int frame, void*) {
  if (frame == 1) counting = true;
  HeadlessReleaseAll();
  HeadlessSetKey(KeyX, frame == 2 || (frame > 10 && frame % 90 < 40));
  HeadlessSetKey(KeyRight, frame > 10);
  HeadlessSetKey(KeyS, frame % 40 == 0);
  HeadlessSetKey(KeyC, frame % 40 == 13);
  HeadlessSetKey(KeyZ, frame % 40 == 26);
  HeadlessSetKey(KeyUp, frame % 200 < 50);
  if (frame == FramesToPlay) {
    counting = false;
    HeadlessCloseWindow();
  }
}

TEST(AllocationTest, TheCounterSeesAllocations) {
  allocations = 0;
  counting = true;
  void* volatile block = malloc(16);
  free(block);
  std::string* text = new std::string(100, 'x');
  delete text;
  counting = false;
  EXPECT_GE(allocations, 2);
}

TEST(AllocationTest, NothingIsAllocatedWhilePlaying) {
  ResetGameState();
  HeadlessReset();
  SetDataRoot(FixturePath("game").c_str());
  HeadlessSetRealTimeClock(true);
  HeadlessSetFrameHook(Script, nullptr);
  allocations = 0;
  EXPECT_EQ(GameMain(), 0);
  EXPECT_EQ(HeadlessFramesPresented(), FramesToPlay);
  EXPECT_EQ(allocations, 0);
  EXPECT_GE(stageNumber, 2) << "the run should have finished the first stage";
}

// The first start of a stage with faulty files checks them and says so on
// stderr, in the main loop: that too allocates nothing.
TEST(AllocationTest, CheckingAFaultyStageAtItsFirstStartAllocatesNothing) {
  ResetGameState();
  HeadlessReset();
  SetDataRoot(FixturePath("world/stagecheck/broken").c_str());
  ASSERT_EQ(GameStartUp(), 0);
  BeginAtStage(1);
  allocations = 0;
  counting = true;
  EXPECT_TRUE(RunMainLoopPass());
  counting = false;
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(HeadlessDataLineCount(), 2) << "both files of the stage were found at fault";
  PlatformEnd();
}

// A race against a ghost worked out from a stored stage replay, with the
// timer on, then that replay watched with its ghost: four passes a frame,
// paused, stepped a pass at a time, on again. The ghost's path, the race
// with its ahead/behind time, the timer and the viewer allocate nothing.
void GhostScript(int frame, void*) {
  HeadlessReleaseAll();
  HeadlessSetKey(KeyX, frame % 90 < 40);
  HeadlessSetKey(KeyRight, true);
  HeadlessSetKey(KeyS, frame % 40 == 0);
}

void WatchScript(int presented, void* first) {
  const int frame = presented - *static_cast<int*>(first);
  HeadlessReleaseAll();
  HeadlessSetKey(KeyUp, frame == 3 || frame == 6);  // four passes a frame
  if (frame == 60 || frame == 120) HeadlessRequestPause(PauseToggle);
  HeadlessSetKey(KeyRight, frame > 60 && frame < 120 && frame % 2 == 0);  // a pass a tap
  HeadlessSetKey(KeyDown, frame == 130);
}

TEST(AllocationTest, AGhostRaceWithTheTimerAndAWatchedReplayAllocateNothing) {
  const std::string replay =
      std::string(SPELLRUN_SOURCE_DIR) + "/tools/playtest/replays/stage1.txt";
  ResetGameState();
  HeadlessReset();
  SetDataRoot(SPELLRUN_BUILD_DATA);
  loopAbove = {ExchangePass, ExchangeDrawOverPlay, ExchangeDrawOverScene, ExchangeConfigured};
  ASSERT_EQ(GameStartUp(), 0);
  const std::string times = testing::TempDir() + "spellrun_alloc_times_" + std::to_string(getpid());
  LoadStageTimes(times.c_str());
  timerShown = 1;
  WatchReplays(false);
  SetExchangeAddress("");
  OpenExchange();  // takes the state of start-up, as a race begins from it
  CloseExchange();
  char error[200] = "";
  allocations = 0;
  counting = true;
  ASSERT_TRUE(SimulateGhost(replay.c_str(), error, sizeof error)) << error;
  BeginAtStage(1);
  HeadlessSetFrameHook(GhostScript, nullptr);
  for (int pass = 0; pass < 1500 && PumpMessages() == 0; pass++) ASSERT_TRUE(RunMainLoopPass());
  counting = false;
  EXPECT_EQ(allocations, 0) << "the ghost and the race";
  EXPECT_GT(ghost.length, 900);
  EXPECT_NE(exchange.ghostLine[0], '\0') << "the ahead/behind time was drawn";
  EXPECT_NE(stageTimer.line[0], '\0') << "the timer was drawn";

  ASSERT_TRUE(StartPlayback(replay.c_str(), error, sizeof error)) << error;
  BeginAtStage(PlaybackHeader().startStage);
  static int first;
  first = HeadlessFramesPresented();
  HeadlessSetFrameHook(WatchScript, &first);
  allocations = 0;
  counting = true;
  int frames = 0;
  while (PumpMessages() == 0 && !PlaybackDone()) {
    ASSERT_TRUE(RunMainLoopPass());
    frames++;
  }
  counting = false;
  EXPECT_EQ(allocations, 0) << "the replay watched";
  EXPECT_LT(frames, 900) << "the viewer ran faster than a pass a frame";

  HeadlessSetFrameHook(nullptr, nullptr);
  StopReplay();
  ForgetGhost();
  WatchReplays(false);
  timerShown = 0;
  loopAbove = {};
  std::filesystem::remove_all(times);
  PlatformEnd();
}

}  // namespace

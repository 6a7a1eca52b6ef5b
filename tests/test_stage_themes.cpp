// Stage themes: a stage's own backdrop, sky object, cloud, decoration and
// tune, and the enemies' own pictures for fire, wind and ice shots, are
// optional files. Without them every stage must draw and play call for call
// as it did before themes existed; with them, only the handles change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "combat/combat.h"
#include "game_test.h"
#include "input/input.h"
#include "world/world.h"

namespace {

constexpr int FramesPerStage = 300;

// The record of every stage, folded into one number per stage. Explosion
// draws are left out: their rotation comes from the C library's generator.
struct ThemeRun {
  int stage = 0;
  int framesInStage = 0;
  uint64_t digest[LastStage + 1] = {};
  int calls[LastStage + 1] = {};
  std::map<int32_t, int32_t> sharedFor;  // own handle -> the shared handle it stands in for
  std::map<int32_t, int> drawn;          // every handle drawn or played, how often
};

uint64_t Mix(uint64_t digest, const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; i++) digest = (digest ^ bytes[i]) * 1099511628211ull;
  return digest;
}

template <typename T>
uint64_t MixValue(uint64_t digest, T value) {
  return Mix(digest, &value, sizeof value);
}

void FoldCalls(ThemeRun& run) {
  if (run.stage < 1 || run.stage > LastStage) return;
  const ImageHandle explosion = explosions[1].cellImages[1];
  uint64_t& d = run.digest[run.stage];
  for (int i = 0; i < HeadlessCallCount(); i++) {
    const HeadlessCall& c = HeadlessCallAt(i);
    if (c.op == OpBlitRotated && c.handle == explosion) continue;
    run.drawn[c.handle]++;
    auto own = run.sharedFor.find(c.handle);
    int32_t handle = own == run.sharedFor.end() ? c.handle : own->second;
    d = MixValue(d, static_cast<int32_t>(c.op));
    d = MixValue(d, handle);
    d = MixValue(d, c.x), d = MixValue(d, c.y), d = MixValue(d, c.x2), d = MixValue(d, c.y2);
    d = MixValue(d, c.scale), d = MixValue(d, c.angle);
    d = MixValue(d, c.transparent), d = MixValue(d, c.mirror);
    d = MixValue(d, c.blendMode), d = MixValue(d, c.blendStrength);
    d = MixValue(d, c.colour), d = MixValue(d, c.playType);
    if (c.text) d = Mix(d, c.text, strlen(c.text));
    run.calls[run.stage]++;
  }
  HeadlessClearCalls();
}

// Starts the game, then plays every stage in turn for a fixed time: walking
// right, jumping, casting all three elements, meeting enemies of every fire
// pattern.
void PlayEveryStage(int, void* context) {
  ThemeRun& run = *static_cast<ThemeRun*>(context);
  FoldCalls(run);
  HeadlessReleaseAll();
  if (run.stage == 0) {
    run.stage = 1;
    scene = SceneStageStart;
    stageNumber = 1;
    return;
  }
  if (++run.framesInStage == FramesPerStage) {
    run.framesInStage = 0;
    if (run.stage == LastStage) {
      HeadlessCloseWindow();
      return;
    }
    scene = SceneStageStart;
    stageNumber = ++run.stage;
    return;
  }
  const int t = run.framesInStage;
  HeadlessSetKey(KeyRight, t % 90 < 60);
  HeadlessSetKey(KeyX, t % 50 < 12);
  const int casts[] = {KeyS, KeyC, KeyZ};
  HeadlessSetKey(casts[(t / 25) % 3], t % 25 < 2);
}

// Digests of the record with the shared files only, taken before stage
// themes existed.
struct StageDigest {
  int calls;
  uint64_t digest;
};
const StageDigest SharedOnly[LastStage + 1] = {
    {0, 0},
    {218651, 0x484e05609e43e824ull},
    {218892, 0x9a97f6130cde5331ull},
    {218562, 0xbf5715ec67e9d74bull},
    {218992, 0x8fd2cb96b99efe7dull},
    {218565, 0x4efd47cd08a0f9aaull},
    {218892, 0xdf328481ec63cbc6ull},
    {218562, 0x04cfd3103d176c1full},
};

class StageThemeTest : public GameTest {
 protected:
  void Play(const std::string& dataFolder, ThemeRun& run) {
    ResetGameState();
    HeadlessReset();
    SetDataRoot(dataFolder.c_str());
    HeadlessSetRealTimeClock(true);
    for (uint64_t& d : run.digest) d = 14695981039346656037ull;
    HeadlessSetFrameHook(PlayEveryStage, &run);
    ASSERT_EQ(GameMain(), 0);
    HeadlessSetFrameHook(nullptr, nullptr);
  }
  static void ExpectRecordAsBefore(const ThemeRun& run) {
    for (int stage = 1; stage <= LastStage; stage++) {
      EXPECT_EQ(run.calls[stage], SharedOnly[stage].calls) << "stage " << stage;
      EXPECT_EQ(run.digest[stage], SharedOnly[stage].digest) << "stage " << stage;
    }
  }
};

TEST_F(StageThemeTest, WithOnlyTheSharedFilesEveryStageDrawsAndPlaysAsBefore) {
  ThemeRun run;
  Play(FixturePath("themes"), run);
  ExpectRecordAsBefore(run);
}

}  // namespace

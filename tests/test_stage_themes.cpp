// Stage themes: a stage's own backdrop, sky object, cloud, decoration and
// tune, and the enemies' own pictures for fire, wind and ice shots, are
// optional files. Without them every stage must draw and play call for call
// as it did before themes existed; with them, only the handles change.
#include <gtest/gtest.h>
#include <unistd.h>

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
// So are plain draws that begin right of the view from the digest, which
// show nothing (the tiles past the view, no longer drawn, were among them).
struct ThemeRun {
  int stage = 0;
  int framesInStage = 0;
  uint64_t digest[LastStage + 1] = {};
  int calls[LastStage + 1] = {};
  std::map<int32_t, int32_t> sharedFor;        // own handle -> the shared handle it stands in for
  std::map<int32_t, int> used[LastStage + 1];  // handles drawn or played in each stage, how often
  int enemyElementShots = 0;  // enemy shots of fire, wind or ice, summed over the drawn frames
  int handlesAfterStartUp = 0;
};

int HandleCount() { return HeadlessHandleCount(); }

int HandleOf(const std::string& path) {
  for (int i = 0; i < HandleCount(); i++)
    if (path == HeadlessHandlePath(HeadlessHandleAt(i))) return HeadlessHandleAt(i);
  return -1;
}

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
    run.used[run.stage][c.handle]++;
    if (c.op == OpBlit && c.x >= ScreenWidth) continue;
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
  for (const GameObject& shot : enemyShots)
    run.enemyElementShots += shot.active && shot.magicKind >= 1 && shot.magicKind <= 3;
  if (run.stage == 0) {
    run.handlesAfterStartUp = HandleCount();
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
// themes existed (and taken again when sounds, tunes and fonts got handle
// numbers of their own kind, and when draws that show nothing were left out
// of the record, nothing else changing). Should a change elsewhere alter the record on
// purpose, take them again from a build without the optional files' code: the failure prints the
// lines of this table as they are now.
struct StageDigest {
  int calls;
  uint64_t digest;
};
const StageDigest SharedOnly[LastStage + 1] = {
    {0, 0},
    {59493, 0x0cc3faaf5735af8full},
    {58416, 0x8857314043610146ull},
    {58854, 0x24f509e1717cb934ull},
    {60906, 0x3e4cc21674f59e02ull},
    {60728, 0xfb654a4f0adaefa4ull},
    {57676, 0xa01adcc032d35a39ull},
    {58579, 0xae68bc50be02418aull},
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
    std::string now;
    for (int stage = 1; stage <= LastStage; stage++) {
      EXPECT_EQ(run.calls[stage], SharedOnly[stage].calls) << "stage " << stage;
      EXPECT_EQ(run.digest[stage], SharedOnly[stage].digest) << "stage " << stage;
      char line[64];
      snprintf(line, sizeof line, "    {%d, 0x%016llxull},\n", run.calls[stage],
               static_cast<unsigned long long>(run.digest[stage]));
      now += line;
    }
    if (::testing::Test::HasFailure()) printf("The record now:\n%s", now.c_str());
  }
};

TEST_F(StageThemeTest, WithOnlyTheSharedFilesEveryStageDrawsAndPlaysAsBefore) {
  ThemeRun run;
  Play(FixturePath("themes"), run);
  ExpectRecordAsBefore(run);
}

// A copy of the fixture with some of a stage's own files beside the shared
// ones: stage 2 has all five, stage 5 only a backdrop, stage 7 only a tune,
// and the enemies have their own fire, wind and ice pictures.
class OwnThemeFilesTest : public StageThemeTest {
 protected:
  void SetUp() override {
    StageThemeTest::SetUp();
    namespace fs = std::filesystem;
    folder = fs::temp_directory_path() / ("spellrun_themes_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(FixturePath("themes"), folder, fs::copy_options::recursive);
    for (const char* name : {"map.bmp", "taiyou.png", "kumo.png", "turee.png"})
      Add("graph/" + std::string(name), "graph/stage2/" + std::string(name));
    Add("bgm/stage1.mid", "bgm/stage2/stage.mid");
    Add("graph/map.bmp", "graph/stage5/map.bmp");
    Add("bgm/stage1.mid", "bgm/stage7/stage.mid");
    for (int element = 1; element <= 3; element++)
      Add("graph/magic.png", "graph/enemy/magic" + std::to_string(element) + ".png");
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  void Add(const std::string& from, const std::string& to) {
    std::filesystem::create_directories((folder / to).parent_path());
    std::filesystem::copy_file(folder / from, folder / to);
  }
  std::filesystem::path folder;
};

// The own handles each stand in for one shared handle: with the own handles
// read as the shared ones, every stage's record must be the one before.
void MapOwnToShared(int, void* context) {
  ThemeRun& run = *static_cast<ThemeRun*>(context);
  if (run.stage == 0) {
    const char* shared[] = {"graph\\map.bmp", "graph\\taiyou.png", "graph\\kumo.png",
                            "graph\\turee.png", "bgm\\stage1.mid"};
    const char* own[] = {"map.bmp", "taiyou.png", "kumo.png", "turee.png", "stage.mid"};
    for (int stage = 1; stage <= LastStage; stage++)
      for (int piece = 0; piece < 5; piece++) {
        const std::string folder = piece == 4 ? "bgm\\stage" : "graph\\stage";
        int h = HandleOf(folder + std::to_string(stage) + "\\" + own[piece]);
        if (h > 0) run.sharedFor[h] = HandleOf(shared[piece]);
      }
    for (int element = 1; element <= 3; element++) {
      int h = HandleOf("graph\\enemy\\magic" + std::to_string(element) + ".png");
      if (h > 0) run.sharedFor[h] = magicKinds[element].cellImages[0];
    }
  }
  PlayEveryStage(0, context);
}

TEST_F(OwnThemeFilesTest, AStageDrawsAndPlaysItsOwnFilesAndTheSharedOnesForTheRest) {
  ThemeRun run;
  ResetGameState();
  HeadlessReset();
  SetDataRoot(folder.c_str());
  HeadlessSetRealTimeClock(true);
  for (uint64_t& d : run.digest) d = 14695981039346656037ull;
  HeadlessSetFrameHook(MapOwnToShared, &run);
  ASSERT_EQ(GameMain(), 0);
  HeadlessSetFrameHook(nullptr, nullptr);

  // Nothing but the handles changed, and nothing was loaded after start-up.
  ExpectRecordAsBefore(run);
  EXPECT_EQ(HandleCount(), run.handlesAfterStartUp);

  const int backdrop = HandleOf("graph\\map.bmp"), sun = HandleOf("graph\\taiyou.png");
  const int cloud = HandleOf("graph\\kumo.png"), decoration = HandleOf("graph\\turee.png");
  const int tune = HandleOf("bgm\\stage1.mid");
  const int drawnFrames = FramesPerStage - 1;  // the stage-start pass draws nothing
  struct Expected {
    int stage;
    int backdrop, sun, cloud, decoration, tune;
  } const cases[] = {
      {1, backdrop, sun, cloud, decoration, tune},
      {2, HandleOf("graph\\stage2\\map.bmp"), HandleOf("graph\\stage2\\taiyou.png"),
       HandleOf("graph\\stage2\\kumo.png"), HandleOf("graph\\stage2\\turee.png"),
       HandleOf("bgm\\stage2\\stage.mid")},
      {3, backdrop, sun, cloud, decoration, tune},
      {5, HandleOf("graph\\stage5\\map.bmp"), sun, cloud, decoration, tune},
      {7, backdrop, sun, cloud, decoration, HandleOf("bgm\\stage7\\stage.mid")},
  };
  for (const Expected& e : cases) {
    std::map<int32_t, int>& used = run.used[e.stage];
    EXPECT_EQ(used[e.backdrop], 2 * drawnFrames) << "stage " << e.stage;
    EXPECT_EQ(used[e.sun], drawnFrames) << "stage " << e.stage;
    EXPECT_EQ(used[e.cloud], CloudCount * drawnFrames) << "stage " << e.stage;
    EXPECT_EQ(used[e.decoration], DecorationCount * drawnFrames) << "stage " << e.stage;
    EXPECT_EQ(used[e.tune], 1) << "stage " << e.stage << ": the tune starts once";
  }

  // Every enemy shot of fire, wind or ice was drawn with the enemies' own
  // picture; the player's spells keep the magic rows' pictures.
  int ownShotDraws = 0;
  for (int element = 1; element <= 3; element++) {
    int own = HandleOf("graph\\enemy\\magic" + std::to_string(element) + ".png");
    for (const auto& stage : run.used) ownShotDraws += stage.count(own) ? stage.at(own) : 0;
  }
  EXPECT_GT(run.enemyElementShots, 0);
  EXPECT_EQ(ownShotDraws, run.enemyElementShots);
}

// The pass in which the player leaves a stage already counts the next one,
// but still draws the stage he is leaving; the new scenery and tune come
// with the stage start.
TEST_F(OwnThemeFilesTest, SceneryChangesWithTheStageStartNotBefore) {
  ResetGameState();
  HeadlessReset();
  SetDataRoot(folder.c_str());
  LoadAssets();
  LoadStageThemes();
  const int ownBackdrop = HandleOf("graph\\stage2\\map.bmp");
  const int ownTune = HandleOf("bgm\\stage2\\stage.mid");
  scene = SceneStageStart;
  stageNumber = 1;
  Pass();
  player.x = StageEndX + 1;
  HeadlessClearCalls();
  Pass();
  ASSERT_EQ(stageNumber, 2);
  EXPECT_EQ(CountCalls(OpBlit, backdropImage), 2);
  EXPECT_EQ(CountCalls(OpBlit, ownBackdrop), 0);

  HeadlessClearCalls();
  Pass();  // the stage start
  EXPECT_EQ(CountCalls(OpMusicStart, ownTune), 1);
  Pass();
  EXPECT_EQ(CountCalls(OpBlit, ownBackdrop), 2);
  EXPECT_EQ(CountCalls(OpBlit, backdropImage), 0);
}

}  // namespace

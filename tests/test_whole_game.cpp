// The whole game from the program's start: a scripted player walks through a
// stage with one enemy of every movement and fire pattern, casts at what it
// meets, takes hits, and reaches the next stage.
#include <gtest/gtest.h>

#include <cmath>

#include "combat/combat.h"
#include "game_test.h"
#include "input/input.h"
#include "player/player.h"
#include "world/world.h"

namespace {

struct RunLog {
  int frame = 0;
  int elementSounds = 0, deathSounds = 0, damageSounds = 0;
  int enemyShotsSeen = 0, explosionsSeen = 0, clashes = 0;
  int lowestHealth = 50;
  int firstPlayingFrame = -1, secondStageFrame = -1;
  bool sawEveryMovePatternActive[5] = {};
  int castElement = 0;
};

RunLog run;

void CountLastFrame() {
  for (int i = 0; i < HeadlessCallCount(); i++) {
    const HeadlessCall& call = HeadlessCallAt(i);
    if (call.op != OpSound) continue;
    if (call.handle == fireSound || call.handle == windSound || call.handle == iceSound)
      run.elementSounds++;
    if (call.handle == deathSound) run.deathSounds++;
    if (call.handle == damageSound) run.damageSounds++;
  }
  HeadlessClearCalls();
}

bool EnemyAhead() {
  for (int i = 0; i < enemyCount; i++) {
    float dx = enemies[i].x - player.x;
    if (enemies[i].active && dx > 0 && dx < 400) return true;
  }
  return false;
}

// The player: walk right, jump over what comes, cast the three elements in
// turn whenever an enemy is ahead.
void Play(int frame, void*) {
  CountLastFrame();
  run.frame = frame;
  HeadlessReleaseAll();
  if (scene == SceneTitle) {
    HeadlessSetKey(KeyX, frame % 2);
    return;
  }
  if (scene != ScenePlaying) return;
  if (run.firstPlayingFrame < 0) run.firstPlayingFrame = frame;
  if (stageNumber == 2 && run.secondStageFrame < 0) run.secondStageFrame = frame;
  if (stageNumber == 2 || frame > 6000) {
    HeadlessCloseWindow();
    return;
  }
  if (health < run.lowestHealth) run.lowestHealth = health;
  for (int i = 0; i < enemyCount; i++)
    if (enemies[i].active && enemies[i].movePattern >= 0 && enemies[i].movePattern < 5)
      run.sawEveryMovePatternActive[enemies[i].movePattern] = true;
  for (const GameObject& shot : enemyShots) {
    run.enemyShotsSeen += shot.active;
    // A clash is the only thing that changes a shot's power in flight.
    const ObjectDef* row = MagicKindRow(shot.magicKind);
    if (shot.active && row && shot.power != row->power) run.clashes++;
  }
  for (const GameObject& burst : explosions) run.explosionsSeen += burst.active;

  bool ahead = EnemyAhead();
  HeadlessSetKey(KeyRight, !ahead || frame % 4 == 0);
  HeadlessSetKey(KeyX, frame % 60 < 20);
  if (ahead && frame % 2 == 0 && magicCooldown == 0) {
    const int keys[] = {KeyS, KeyC, KeyZ};
    HeadlessSetKey(keys[run.castElement++ % 3], 1);
  }
}

TEST(WholeGameTest, AScriptedRunThroughAStageWithEveryKindOfEnemy) {
  ResetGameState();
  HeadlessReset();
  run = RunLog{};
  SeedExplosionRandom(7);
  SetDataRoot(FixturePath("game").c_str());
  HeadlessSetRealTimeClock(true);
  HeadlessSetFrameHook(Play, nullptr);

  ASSERT_EQ(GameMain(), 0);

  EXPECT_GT(run.firstPlayingFrame, 0);
  ASSERT_GT(run.secondStageFrame, 0) << "the run never reached stage 2";
  for (int pattern = 0; pattern < 5; pattern++)
    EXPECT_TRUE(run.sawEveryMovePatternActive[pattern]) << "move pattern " << pattern;
  EXPECT_GT(run.enemyShotsSeen, 0);
  EXPECT_GT(run.clashes, 0) << "player magic met enemy magic";
  EXPECT_GT(run.elementSounds, 5) << "casts hit enemies or clashed with their shots";
  EXPECT_GE(run.deathSounds, 3) << "enemies were defeated";
  EXPECT_GT(run.damageSounds, 0) << "the player took hits";
  EXPECT_LT(run.lowestHealth, 50);
  EXPECT_GT(run.lowestHealth, 0);
  EXPECT_GT(run.explosionsSeen, 0);
}

}  // namespace

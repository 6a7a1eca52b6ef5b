/*
 * Checks how contacts between the player, enemies and shots are settled: who is hit, in which
 * order, what is lost and which sound plays. The fixture loads real assets and puts the player at
 * (100, 400) with 50 health; most tests then place boxes by hand, call ResolveCollisions or a
 * single helper, and read the global tables and the headless call log. The passes have a fixed
 * order: enemies against the player, enemy shots against the player, player shots against enemies,
 * then shots against shots. AllPairsCollisions spells that order out as the reference for random
 * frames, and the last test runs whole Pass calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "combat/combat.h"
#include "game_test.h"
#include "player/player.h"
#include "world/world.h"

namespace {

// The combat fixture loads real sound handles, so a test sees which of the
// element sounds a clash or a hit chose.
class CombatTest : public GameTest {
 protected:
  void SetUp() override {
    UseData("combat");
    LoadAssets();
    // The tests tell sounds apart by handle, which would mean nothing if a sound had failed to
    // load. The log is cleared further down so that loading leaves no calls in it.
    ASSERT_GT(fireSound, 0);
    ASSERT_GT(windSound, 0);
    ASSERT_GT(iceSound, 0);
    ASSERT_GT(damageSound, 0);
    HeadlessClearCalls();
    health = maxHealth = 50;
    nowMs = 5000;
    PlaceBox(player, 100, 400, 10);
  }

  // A square hit box of the given half-size centred on (x, y).
  static void PlaceBox(GameObject& object, float x, float y, int32_t half) {
    object.x = x;
    object.y = y;
    object.hitLeft = object.hitTop = -half;
    object.hitRight = object.hitBottom = half;
  }
  // x and y default to the player's place in SetUp, so a shot or enemy made without them touches
  // the player; tests about other contacts pass 300 or 600 to stay clear.
  static void Shot(GameObject& shot, int32_t kind, int32_t power, float x = 100, float y = 400) {
    PlaceBox(shot, x, y, 4);
    shot.active = 1;
    shot.magicKind = kind;
    shot.power = power;
  }
  static void Enemy(int32_t index, int32_t hitPoints, int32_t power, float x = 100, float y = 400) {
    PlaceBox(enemies[index], x, y, 16);
    enemies[index].active = 1;
    enemies[index].hitPoints = hitPoints;
    enemies[index].power = power;
    if (enemyCount <= index) enemyCount = index + 1;
  }

  int SoundCount() const {
    int n = 0;
    for (int i = 0; i < HeadlessCallCount(); i++) n += HeadlessCallAt(i).op == OpSound;
    return n;
  }
};

TEST_F(CombatTest, ElementClashFollowsTheElementTable) {
  struct Case {
    const char* name;
    int32_t playerKind, playerPower, enemyKind, enemyPower;
    int32_t playerAfter, enemyAfter;
    int32_t* sound;  // null: no sound
  };
  // The expected numbers follow one rule: fire beats wind, wind beats ice and ice beats fire, the
  // favoured shot counting 4 more and the other 4 less. Fire 10 against wind 10 is 14 against 6,
  // so 8 is left and the loser holds -8; fire 2 against wind 10 is 6 against 6 and both go. The
  // sound is that of the favoured element, even in a draw. A kind outside the three elements gives
  // a plain difference and no sound.
  const Case cases[] = {
      {"fire against fire, equal", 1, 7, 1, 7, 0, 0, &fireSound},
      {"ice against ice, equal", 3, 5, 3, 5, 0, 0, &iceSound},
      {"wind 10 against wind 6", 2, 10, 2, 6, 4, -4, &windSound},
      {"wind 6 against wind 10", 2, 6, 2, 10, -4, 4, &windSound},
      {"fire 10 against wind 10", 1, 10, 2, 10, 8, -8, &fireSound},
      {"fire 2 against wind 10", 1, 2, 2, 10, 0, 0, &fireSound},
      {"fire 10 against ice 10", 1, 10, 3, 10, -8, 8, &iceSound},
      {"wind 10 against fire 10", 2, 10, 1, 10, -8, 8, &fireSound},
      {"wind 10 against ice 10", 2, 10, 3, 10, 8, -8, &windSound},
      {"ice 10 against fire 10", 3, 10, 1, 10, 8, -8, &iceSound},
      {"ice 10 against wind 10", 3, 10, 2, 10, -8, 8, &windSound},
      {"enemy shot of row 5", 1, 5, 5, 3, 2, -2, nullptr},
      {"enemy shot of row 0", 2, 5, 0, 3, 2, -2, nullptr},
      {"enemy shot of row -1", 3, 3, -1, 5, -2, 2, nullptr},
      {"player shot of row 4", 4, 5, 1, 3, 2, -2, nullptr},
  };
  for (const Case& c : cases) {
    GameObject p{}, q{};
    Shot(p, c.playerKind, c.playerPower);
    Shot(q, c.enemyKind, c.enemyPower);
    HeadlessClearCalls();
    ElementClash(p, q);
    EXPECT_EQ(p.power, c.playerAfter) << c.name;
    EXPECT_EQ(q.power, c.enemyAfter) << c.name;
    EXPECT_EQ(p.active, c.playerAfter > 0 ? 1 : 0) << c.name;
    EXPECT_EQ(q.active, c.enemyAfter > 0 ? 1 : 0) << c.name;
    ASSERT_EQ(SoundCount(), c.sound ? 1 : 0) << c.name;
    if (c.sound) {
      EXPECT_EQ(HeadlessCallAt(0).handle, *c.sound) << c.name;
      EXPECT_EQ(HeadlessCallAt(0).playType, PlayBackground) << c.name;
    }
  }
}

TEST_F(CombatTest, OnlyTheThreeElementsHaveASound) {
  for (int32_t e : {-1, 0, 1, 2, 3, 4, 7, 8}) PlayElementSound(e);
  ASSERT_EQ(SoundCount(), 3);
  EXPECT_EQ(HeadlessCallAt(0).handle, fireSound);
  EXPECT_EQ(HeadlessCallAt(1).handle, windSound);
  EXPECT_EQ(HeadlessCallAt(2).handle, iceSound);
}

TEST_F(CombatTest, BoxesThatOnlyShareAnEdgeDoNotCollide) {
  GameObject a{}, b{};
  PlaceBox(a, 100, 100, 10);
  struct Case {
    float x, y;
    bool hit;
  };
  // b has the same 20 x 20 box; 20 pixels apart the edges coincide.
  for (const Case& c : {Case{120, 100, false}, Case{80, 100, false}, Case{100, 120, false},
                        Case{100, 80, false}, Case{119.5f, 100, true}, Case{100, 80.5f, true},
                        Case{120, 120, false}, Case{100, 100, true}}) {
    // a spans 90 to 110 both ways. With b at x 120 it starts at 110 and shares an edge, which is
    // no hit; at 119.5 it overlaps by half a pixel, which is. Both argument orders must agree.
    PlaceBox(b, c.x, c.y, 10);
    EXPECT_EQ(HitTest(a, b), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(HitTest(b, a), c.hit) << c.x << "," << c.y;
  }
}

TEST_F(CombatTest, HitTestAddsOffsetsWithoutRoundingToFloat) {
  // 2^24 + 1 is not a float: rounded, a's right edge would fall back onto
  // b's left edge and the overlap of one pixel would be lost.
  GameObject a{}, b{};
  // a's right edge is 16777217 and b's left edge 16777216. As a float the first rounds to 16777216
  // too, and the two would merely touch.
  PlaceBox(a, 16777216.0f, 0, 1);
  PlaceBox(b, 16777218.0f, 0, 2);
  EXPECT_TRUE(HitTest(a, b));
  EXPECT_TRUE(HitTest(b, a));
  a.active = b.active = 0;  // the test is geometry only
  EXPECT_TRUE(HitTest(a, b));
}

TEST_F(CombatTest, PlayerTakesOneHitPerFrameFromTheLowestIndexEnemyFirst) {
  Enemy(0, 10, 99);
  enemies[0].active = 0;  // inactive enemies do not touch
  Enemy(1, 10, 7);
  Enemy(2, 10, 9);
  Enemy(3, 10, 11, 500);  // active but not overlapping
  // This shot overlaps the player as well, but enemies are tried first: enemy 1 takes 7 of the 50
  // health and sets hurt, after which neither enemy 2 nor the shot counts.
  Shot(enemyShots[0], 1, 5);
  ResolveCollisions();
  EXPECT_EQ(health, 43);
  EXPECT_EQ(player.hurt, 1);
  EXPECT_EQ(player.timer, 5000);
  EXPECT_EQ(enemyShots[0].active, 1) << "skipped once the player is hurt";
  EXPECT_EQ(enemies[1].active, 1) << "touching does not harm the enemy";
  EXPECT_EQ(enemies[1].hitPoints, 10);
  EXPECT_EQ(CountCalls(OpSound, damageSound), 1);
  EXPECT_EQ(SoundCount(), 1);
}

TEST_F(CombatTest, WithoutATouchingEnemyTheLowestIndexEnemyShotHitsAndVanishes) {
  Enemy(0, 10, 7);
  enemyCount = 0;  // records beyond enemyCount are not part of the stage
  Shot(enemyShots[3], 3, 4);
  // Shot 3 costs 4 health and sets hurt, so shot 7 in the same spot flies on; shot 9 is out of
  // reach.
  Shot(enemyShots[7], 1, 6);
  Shot(enemyShots[9], 1, 8, 300);
  ResolveCollisions();
  EXPECT_EQ(health, 46);
  EXPECT_EQ(enemyShots[3].active, 0);
  EXPECT_EQ(enemyShots[7].active, 1);
  EXPECT_EQ(enemyShots[9].active, 1);
  EXPECT_EQ(CountCalls(OpSound, damageSound), 1);
}

TEST_F(CombatTest, DamageStartsABurstOnThePlayerUnlessTheRingSlotIsBusy) {
  PlaceBox(player, 250, 380, 10);
  Shot(enemyShots[0], ElementIce, 4, 250, 380);
  ResolveCollisions();
  EXPECT_EQ(explosionCursor, 1);
  EXPECT_EQ(explosions[1].active, 1);
  EXPECT_EQ(explosions[1].x, 250.0f);
  EXPECT_EQ(explosions[1].y, 380.0f);

  // Clearing hurt by hand lets a second hit land. Slot 2 is marked busy with x 7, which shows that
  // it is left alone while the cursor still advances.
  player.hurt = 0;
  explosions[2].active = 1;
  explosions[2].x = 7;
  Shot(enemyShots[0], ElementIce, 4, 250, 380);
  ResolveCollisions();
  EXPECT_EQ(health, 42) << "the hit lands without a burst";
  EXPECT_EQ(explosionCursor, 2);
  EXPECT_EQ(explosions[2].x, 7.0f);
  EXPECT_EQ(CountCalls(OpSound, damageSound), 2);
}

TEST_F(CombatTest, InvulnerablePlayerLetsShotsPassAndIgnoresEnemies) {
  player.hurt = 1;
  player.timer = 4500;
  Enemy(0, 10, 7);
  Shot(enemyShots[0], 2, 5);
  ResolveCollisions();
  EXPECT_EQ(health, 50);
  EXPECT_EQ(player.timer, 4500);
  EXPECT_EQ(enemyShots[0].active, 1);
  EXPECT_EQ(enemyShots[0].power, 5);
  EXPECT_EQ(SoundCount(), 0);
}

TEST_F(CombatTest, HurtEnemyTakesNoDamageButTheShotSoundsAndVanishes) {
  Enemy(0, 10, 7, 300);
  enemies[0].hurt = 1;
  enemies[0].timer = 4200;
  Shot(playerShots[0], ElementWind, 6, 300);
  ResolveCollisions();
  EXPECT_EQ(enemies[0].hitPoints, 10);
  EXPECT_EQ(enemies[0].timer, 4200);
  EXPECT_EQ(playerShots[0].active, 0);
  EXPECT_EQ(CountCalls(OpSound, windSound), 1);
}

TEST_F(CombatTest, TwoShotsOnOneEnemyInAFrameDealTheFirstOnesDamageOnly) {
  Enemy(0, 5, 7, 300);
  // The first shot takes 5 to -1 and sets hurt, which shields the enemy from the second within the
  // same pass. The second is spent all the same and makes its sound.
  Shot(playerShots[2], ElementFire, 6, 300);
  Shot(playerShots[4], ElementIce, 9, 300);
  ResolveCollisions();
  EXPECT_EQ(enemies[0].hitPoints, -1);
  EXPECT_EQ(enemies[0].hurt, 1);
  EXPECT_EQ(enemies[0].timer, 5000);
  EXPECT_EQ(enemies[0].active, 1) << "defeat waits for the next frame";
  EXPECT_EQ(playerShots[2].active, 0);
  EXPECT_EQ(playerShots[4].active, 0);
  EXPECT_EQ(CountCalls(OpSound, fireSound), 1);
  EXPECT_EQ(CountCalls(OpSound, iceSound), 1);
}

TEST_F(CombatTest, ShotOverTwoEnemiesHitsTheLowerIndex) {
  Enemy(0, 10, 7, 300);
  Enemy(1, 10, 7, 305);
  Enemy(2, 10, 7, 302);
  // The shot at 303 overlaps all three boxes, and enemy 2 is nearest; the index decides, not the
  // distance.
  Shot(playerShots[0], ElementIce, 4, 303);
  ResolveCollisions();
  EXPECT_EQ(enemies[0].hitPoints, 6);
  EXPECT_EQ(enemies[1].hitPoints, 10);
  EXPECT_EQ(enemies[2].hitPoints, 10);

  enemies[0].active = 0;
  playerShots[0].active = 1;
  ResolveCollisions();
  EXPECT_EQ(enemies[1].hitPoints, 6) << "an inactive enemy absorbs nothing";
}

TEST_F(CombatTest, ShotThatHitsAnEnemyNeverReachesTheClash) {
  Enemy(0, 10, 7, 300);
  Shot(playerShots[0], ElementFire, 4, 300);
  // Overlaps the player's shot, but that one is spent on the enemy in an earlier pass, so the
  // clash finds it inactive and this power stays 2.
  Shot(enemyShots[0], ElementWind, 2, 300);
  ResolveCollisions();
  EXPECT_EQ(enemies[0].hitPoints, 6);
  EXPECT_EQ(enemyShots[0].active, 1);
  EXPECT_EQ(enemyShots[0].power, 2);
}

TEST_F(CombatTest, EnemyShotThatHitsThePlayerNeverReachesTheClash) {
  Shot(enemyShots[0], ElementWind, 3);
  Shot(playerShots[0], ElementFire, 4);
  ResolveCollisions();
  EXPECT_EQ(health, 47);
  EXPECT_EQ(playerShots[0].active, 1);
  EXPECT_EQ(playerShots[0].power, 4);
}

TEST_F(CombatTest, SurvivingPlayerShotClashesOnWithLaterEnemyShots) {
  // Each clash goes on with what the last one left, shifted by 4 for the element: 20 + 4 against
  // 10 - 4, then 18 - 4 against 9 + 4, then 1 + 4 against 10 - 4.
  Shot(playerShots[1], ElementFire, 20, 600);
  Shot(enemyShots[4], ElementWind, 10, 600);
  Shot(enemyShots[9], ElementIce, 9, 600);
  Shot(enemyShots[12], ElementWind, 10, 600);
  Shot(enemyShots[15], ElementWind, 10, 600);
  ResolveCollisions();
  // 24 against 6 leaves 18; 14 against 13 leaves 1; 5 against 6 loses.
  EXPECT_EQ(enemyShots[4].active, 0);
  EXPECT_EQ(enemyShots[9].active, 0);
  EXPECT_EQ(enemyShots[12].active, 1);
  EXPECT_EQ(enemyShots[12].power, 1);
  EXPECT_EQ(playerShots[1].active, 0);
  EXPECT_EQ(playerShots[1].power, -1);
  EXPECT_EQ(enemyShots[15].power, 10) << "a freed shot meets nothing more";
  EXPECT_EQ(CountCalls(OpSound, fireSound), 2);
  EXPECT_EQ(CountCalls(OpSound, iceSound), 1);
}

TEST_F(CombatTest, EnemyCountOutsideThePoolIsClamped) {
  for (int i = 0; i < MaxEnemies; i++) Enemy(i, 10, 1, 300);
  Shot(playerShots[0], ElementFire, 1, 300);
  enemyCount = 5000;
  ResolveCollisions();
  EXPECT_EQ(enemies[0].hitPoints, 9);
  // A negative count means no enemies. Enemy 0 is still hurt from the first call and could lose
  // nothing anyway, so it is the shot staying active that shows nobody was tried.
  enemyCount = -4;
  playerShots[0].active = 1;
  ResolveCollisions();
  EXPECT_EQ(enemies[0].hitPoints, 9);
  EXPECT_EQ(playerShots[0].active, 1);
}

TEST_F(CombatTest, ExtremePowersWrapInsteadOfOverflowing) {
  GameObject p{}, q{};
  Shot(p, ElementFire, INT32_MAX, 0);
  Shot(q, ElementWind, INT32_MIN, 0);
  ElementClash(p, q);  // must not trip the undefined-behaviour sanitizer
  Shot(enemyShots[0], 1, INT32_MIN);
  health = 1;
  ResolveCollisions();
  // 1 - INT32_MIN is 2^31 + 1, which does not fit and wraps round to INT32_MIN + 1; as plain
  // signed arithmetic it would be undefined.
  EXPECT_EQ(health, INT32_MIN + 1);
  EXPECT_EQ(player.hurt, 1);
}

// The passes as they read, every pair of slots in index order with both
// flags read afresh for each pair: what ResolveCollisions must match.
void AllPairsCollisions() {
  const int32_t count = StageEnemyCount();
  for (int32_t i = 0; i < count; i++) {
    if (HitTest(player, enemies[i]) && enemies[i].active && !player.hurt)
      DamagePlayer(enemies[i].power);
  }
  for (GameObject& shot : enemyShots) {
    if (HitTest(player, shot) && shot.active && !player.hurt) {
      DamagePlayer(shot.power);
      shot.active = 0;
    }
  }
  for (GameObject& shot : playerShots) {
    for (int32_t i = 0; i < count; i++) {
      GameObject& enemy = enemies[i];
      if (!(HitTest(shot, enemy) && enemy.active && shot.active)) continue;
      PlayElementSound(shot.magicKind);
      if (!enemy.hurt) {
        enemy.hitPoints = WrapSub(enemy.hitPoints, shot.power);
        enemy.hurt = 1;
        enemy.timer = nowMs;
      }
      // The inner loop runs on, but active is read again for each enemy, so a spent shot meets
      // none of the later ones.
      shot.active = 0;
    }
  }
  for (GameObject& shot : playerShots) {
    for (GameObject& enemyShot : enemyShots) {
      if (HitTest(shot, enemyShot) && enemyShot.active && shot.active)
        ElementClash(shot, enemyShot);
    }
  }
}

// Crowded frames of every kind, drawn at random in a small field so that
// most records overlap several others: active and free slots mixed through
// every pool, enemies past the stage's count, hurt and unhurt, shots strong
// enough to survive clashes. Each is settled both ways from the same start;
// the tables and the sounds and bursts must come out the same.
TEST_F(CombatTest, SkippingFreeSlotsSettlesTheSameContactsAsTryingEveryPair) {
  uint32_t seed = 12345;
  // A generator of its own with a fixed seed, so a failing frame comes back when the same build
  // runs again. The low 8 bits are dropped because they repeat soonest in a generator of this
  // kind.
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  auto scatter = [&](GameObject& object, int activeIn4, int half) {
    // Centres fall at x 80 to 139 and y 380 to 419, around the player. Below, kinds run from 0 to
    // 4 and power from -1 to 10, which brings in kinds without a sound and shots with no strength.
    PlaceBox(object, static_cast<float>(80 + next(60)), static_cast<float>(380 + next(40)),
             2 + next(half));
    object.active = next(4) < activeIn4;
    object.hurt = next(3) == 0;
    object.magicKind = next(5);
    object.power = next(12) - 1;
    object.hitPoints = next(20);
  };
  std::vector<uint8_t> loaded(GameStateSize());
  SaveGameState(loaded.data());
  for (int frame = 0; frame < 300; frame++) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    LoadGameState(loaded.data());
    nowMs = 5000 + frame;
    health = 50;
    PlaceBox(player, 100, 400, 4 + next(10));
    player.hurt = next(4) == 0;
    enemyCount = next(MaxEnemies + 20) - 10;
    for (GameObject& e : enemies) scatter(e, 1 + next(3), 16);
    for (GameObject& s : enemyShots) scatter(s, next(4), 6);
    for (GameObject& s : playerShots) scatter(s, next(3), 6);
    std::vector<uint8_t> start(loaded.size()), reference(loaded.size()), got(loaded.size());
    SaveGameState(start.data());
    const HeadlessMoment moment = HeadlessSaveMoment();

    HeadlessClearCalls();
    AllPairsCollisions();
    SaveGameState(reference.data());
    std::vector<std::pair<int, int>> referenceCalls;
    for (int i = 0; i < HeadlessCallCount(); i++)
      referenceCalls.push_back({HeadlessCallAt(i).op, HeadlessCallAt(i).handle});

    // Tables and platform are both put back to the moment before the reference ran; otherwise the
    // second run would meet the hurt flags and freed shots the first one left.
    LoadGameState(start.data());
    HeadlessRestoreMoment(moment);
    HeadlessClearCalls();
    ResolveCollisions();
    SaveGameState(got.data());
    std::vector<std::pair<int, int>> calls;
    for (int i = 0; i < HeadlessCallCount(); i++)
      calls.push_back({HeadlessCallAt(i).op, HeadlessCallAt(i).handle});

    ASSERT_EQ(calls, referenceCalls);
    ASSERT_TRUE(got == reference) << "the tables differ after the passes";
  }
}

// Played through whole main-loop passes: the collision pass comes last in a
// frame, so the defeats it causes are seen by the next frame's checks.
TEST_F(CombatTest, FatalHitsTakeEffectInTheFrameAfterTheHit) {
  mapColumns = GridColumns;
  mapRows = StageRows;
  for (int c = 0; c < GridColumns; c++) tileGrid[15 * GridColumns + c] = 1;  // ground at y 480
  scene = ScenePlaying;
  stageNumber = 1;
  HeadlessSetClock(5000);
  player.x = 100;
  player.y = 480 - 23;
  player.hitLeft = -12, player.hitRight = 12, player.hitTop = -20, player.hitBottom = 23;
  player.speed = 4;
  health = 3;

  magicKinds[ElementFire].hitLeft = magicKinds[ElementFire].hitTop = -8;
  magicKinds[ElementFire].hitRight = magicKinds[ElementFire].hitBottom = 8;
  Shot(enemyShots[0], ElementFire, 5, player.x, player.y);
  enemyShots[0].speed = 0;

  ObjectDef& kind = enemyKinds[1];
  kind.hitPoints = 10;
  kind.power = 1;
  kind.hitLeft = kind.hitTop = -14;
  kind.hitRight = kind.hitBottom = 15;
  // The enemy starts with 4 hit points while its kind has 10, so the 10 seen at the end is a
  // refill from the kind.
  Enemy(0, 4, 1, 300, 480 - 15);
  enemies[0].enemyKind = 1;
  enemies[0].spawnX = 300, enemies[0].spawnY = 480 - 15;
  enemies[0].hitLeft = enemies[0].hitTop = -14;
  enemies[0].hitRight = enemies[0].hitBottom = 15;
  Shot(playerShots[0], ElementWind, 6, 300, 480 - 15);
  playerShots[0].speed = 0;

  // Both hits land at the end of this pass: 3 - 5 and 4 - 6 give -2 each. The checks for defeat
  // have already run, so nothing ends yet.
  Pass();
  EXPECT_EQ(health, -2);
  EXPECT_EQ(scene, ScenePlaying);
  EXPECT_EQ(enemies[0].hitPoints, -2);
  EXPECT_EQ(enemies[0].active, 1);
  EXPECT_EQ(CountCalls(OpSound, deathSound), 0);

  // Now the checks see the negative values: the game is over with health set to 0, and the enemy
  // is marked defeated with its hit points restored.
  Pass();
  EXPECT_EQ(scene, SceneGameOver);
  EXPECT_EQ(health, 0);
  EXPECT_EQ(HeadlessCurrentMusic(), gameOverMusic);
  EXPECT_EQ(enemies[0].active, 0);
  EXPECT_EQ(enemies[0].defeated, 1);
  EXPECT_EQ(enemies[0].hitPoints, 10);
  EXPECT_EQ(CountCalls(OpSound, deathSound), 1);
}

}  // namespace

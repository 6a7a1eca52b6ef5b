/*
 * Checks how an enemy is defeated, hidden, brought back and drawn, against a stage whose only
 * floor is row 15. Each test places enemies directly in the global array, sets the camera and the
 * clock by hand, and runs either DefeatEnemies alone or a whole frame of enemy steps. Results are
 * read from the enemy's fields, the explosion ring and the log of headless calls. That log has to
 * be cleared just before the step being measured, or earlier sounds and blits are counted too.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "combat/combat.h"
#include "enemy/enemy.h"
#include "game_test.h"
#include "world/world.h"

namespace {

const int Kind = 3;
const ImageHandle KindImage = 33;
const int32_t DeathSound = 42;
// The hit box reaches 16 below the centre: 464 + 16 = 480, the top of row 15 with 32-pixel tiles.
const float RestingY = 464.0f;  // a 32-pixel enemy on the floor of row 15

class EnemyDefeatTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    mapColumns = GridColumns;
    mapRows = StageRows;
    for (int column = 0; column < GridColumns; column++) tileGrid[15 * GridColumns + column] = 1;
    deathSound = DeathSound;
    // The ring starts with its cursor at 0 and moves on before it is filled, so the first burst of
    // a test lands in slot 1.
    ResetExplosions();
    ObjectDef& kind = enemyKinds[Kind];
    kind.hitPoints = 7;
    kind.power = 2;
    kind.speed = 1.5f;
    kind.movePattern = MoveWatch;
    kind.firePattern = FireSpread;
    kind.shotMagic = 2;
    kind.hitLeft = kind.hitTop = -16;
    kind.hitRight = kind.hitBottom = 16;
    // Two cells get different images, so counting blits of KindImage also shows that cell 3 was
    // the one drawn.
    kind.cellImages[0] = 30;
    kind.cellImages[3] = KindImage;
    player.x = 2000.0f;
    nowMs = 50000;
  }
  // An enemy of kind 3 in play at (x, y), spawned at (spawnX, spawnY).
  static GameObject& Enemy(int index, float x, float y, float spawnX, float spawnY) {
    // The count only grows here. A test that wants an enemy outside the stage lowers it afterwards
    // or writes to a slot beyond it.
    if (enemyCount <= index) enemyCount = index + 1;
    GameObject& e = enemies[index];
    e = GameObject{};
    e.enemyKind = Kind;
    e.spawnX = spawnX;
    e.spawnY = spawnY;
    e.x = x;
    e.y = y;
    e.active = 1;
    e.hitPoints = 7;
    e.movePattern = MoveWatch;
    e.hitLeft = e.hitTop = -16;
    e.hitRight = e.hitBottom = 16;
    return e;
  }
  // The enemy steps of one frame of play, in their order.
  static void Frame() {
    // Defeat comes last, so an enemy put back at its spawn point is not moved until the next
    // frame.
    UpdateEnemies();
    UpdateEnemyShots();
    DefeatEnemies();
  }
  int DrawnEnemies() {
    HeadlessClearCalls();
    DrawEnemies();
    return CountCalls(OpBlitRotated, KindImage);
  }
};

TEST_F(EnemyDefeatTest, DefeatPlaysTheSoundBurstsAndPutsTheEnemyBackWithFullHitPoints) {
  GameObject& e = Enemy(0, 600.0f, 300.0f, 320.0f, 200.0f);
  e.hitPoints = 0;
  e.firePattern = FireNone;  // anything taken from the kind comes back
  e.magicKind = 0;
  e.power = 0;
  e.speed = 0.0f;
  e.facingRight = 1;
  e.vy = 3.0f;
  e.angle = 0.0;
  e.hurt = 1;
  // Only 200 ms have passed since the hit, so the hurt flag must outlast the defeat.
  e.timer = nowMs - 200;
  e.burstCounter = 2;
  HeadlessClearCalls();
  DefeatEnemies();

  EXPECT_EQ(CountCalls(OpSound, DeathSound), 1);
  EXPECT_EQ(HeadlessCallAt(0).playType, PlayBackground);
  EXPECT_EQ(explosionCursor, 1);
  EXPECT_EQ(explosions[1].active, 1);
  // The burst is where the enemy fell, not at its spawn point (320, 200), so the position has to
  // be taken before the enemy is put back.
  EXPECT_EQ(explosions[1].x, 600.0f);
  EXPECT_EQ(explosions[1].y, 300.0f);

  EXPECT_EQ(e.active, 0);
  EXPECT_EQ(e.defeated, 1);
  EXPECT_EQ(e.x, 320.0f);
  EXPECT_EQ(e.y, 200.0f);
  EXPECT_EQ(e.hitPoints, 7);
  EXPECT_EQ(e.firePattern, FireSpread);
  EXPECT_EQ(e.magicKind, 2);
  EXPECT_EQ(e.power, 2);
  EXPECT_EQ(e.speed, 1.5f);
  // Nothing else changes.
  EXPECT_EQ(e.facingRight, 1);
  EXPECT_EQ(e.vy, 3.0f);
  EXPECT_EQ(e.hurt, 1);
  EXPECT_EQ(e.burstCounter, 2);
}

TEST_F(EnemyDefeatTest, OnlyEnemiesInPlayWithHitPointsUsedUpAreDefeated) {
  // Zero and anything below it, down to the smallest int32, counts as used up, but only for an
  // enemy in play.
  struct Case {
    int32_t hitPoints;
    Flag active, defeated;
    bool defeatedNow;
  } cases[] = {
      {0, 1, 0, true},  {-5, 1, 0, true}, {-2147483647 - 1, 1, 0, true},
      {1, 1, 0, false}, {0, 0, 0, false}, {0, 0, 1, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    GameObject& e = Enemy(n++, 500.0f, 300.0f, 100.0f, 100.0f);
    e.hitPoints = c.hitPoints;
    e.active = c.active;
    e.defeated = c.defeated;
  }
  HeadlessClearCalls();
  DefeatEnemies();
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    // Position tells the outcome: a defeated enemy has jumped from 500 to its spawn point at 100.
    EXPECT_EQ(enemies[i].x, cases[i].defeatedNow ? 100.0f : 500.0f);
  }
  // Three defeats in one frame: three sounds, the ring moved on three times.
  EXPECT_EQ(CountCalls(OpSound, DeathSound), 3);
  EXPECT_EQ(explosionCursor, 3);
}

TEST_F(EnemyDefeatTest, DefeatedEnemyWaitsHiddenUntilItsPointLeavesTheWindowAndReturns) {
  // Spawn point in mid-air: it drops to the floor while hidden.
  GameObject& e = Enemy(0, 600.0f, RestingY, 500.0f, 300.0f);
  Frame();
  EXPECT_EQ(DrawnEnemies(), 1);
  e.hitPoints = 0;  // as the collision pass leaves it
  EXPECT_EQ(DrawnEnemies(), 1) << "still shown in the frame of the fatal hit";
  Frame();
  EXPECT_EQ(e.defeated, 1);
  EXPECT_EQ(e.x, 500.0f);
  for (int frame = 0; frame < 60; frame++) {
    Frame();
    EXPECT_EQ(DrawnEnemies(), 0);
  }
  EXPECT_EQ(e.defeated, 1);
  // It started at 300 and comes to rest near 464, so gravity runs for a hidden enemy too.
  EXPECT_GT(e.y, 450.0f) << "fell while hidden";
  EXPECT_EQ(e.airborne, 0);

  cameraX = 565.0f;  // x - cameraX = -65: just outside
  // This frame only ends the defeated state. The enemy comes back into play in a later frame, once
  // its point is inside the window: 500 - 564 = -64 is still in, -65 is out.
  Frame();
  EXPECT_EQ(e.active, 0);
  EXPECT_EQ(e.defeated, 0);
  EXPECT_EQ(DrawnEnemies(), 0);
  cameraX = 564.0f;  // back on the bound
  Frame();
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(e.hitPoints, 7);
  EXPECT_EQ(DrawnEnemies(), 1);
}

TEST_F(EnemyDefeatTest, UsedUpEnemyThatLeftTheWindowIsDefeatedWhenBackInPlay) {
  GameObject& e = Enemy(0, 600.0f, RestingY, 200.0f, RestingY);
  e.hitPoints = -1;
  // At 600 - 2000 = -1400 the enemy goes dormant before the defeat step, which then passes it over
  // although its hit points are used up.
  cameraX = 2000.0f;
  Frame();
  EXPECT_EQ(e.defeated, 0);
  EXPECT_EQ(e.hitPoints, -1);
  EXPECT_EQ(e.x, 600.0f);
  cameraX = 0.0f;
  HeadlessClearCalls();
  // One frame does both: the update brings the enemy back into play, and the defeat step that
  // follows finds its hit points at -1.
  Frame();
  EXPECT_EQ(e.defeated, 1);
  EXPECT_EQ(CountCalls(OpSound, DeathSound), 1);
  EXPECT_EQ(explosions[explosionCursor].x, 600.0f) << "the burst marks where it fell";
  EXPECT_EQ(e.x, 200.0f);
}

// Elapsed time must exceed 1000 ms: 6000 - 5000 keeps the flag, 6001 - 5000 ends it. Across the
// wrap, 100 ms to the largest value, 1 for the step over and 899 more make 1000, still hurt; 900
// makes 1001. The difference must therefore be taken with wraparound.
TEST_F(EnemyDefeatTest, HurtEndsOnlyAfterMoreThanOneSecondInAnyState) {
  struct Case {
    int32_t hitAt, now;
    Flag stillHurt;
  } cases[] = {
      {5000, 5999, 1},
      {5000, 6000, 1},
      {5000, 6001, 0},
      {2147483647 - 100, -2147483647 - 1 + 899, 1},  // the clock wrapped
      {2147483647 - 100, -2147483647 - 1 + 900, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    nowMs = c.now;
    Flag states[3][2] = {{1, 0}, {0, 0}, {0, 1}};  // in play, dormant, defeated
    for (int i = 0; i < 3; i++) {
      GameObject& e = Enemy(i, 500.0f, 300.0f, 500.0f, 300.0f);
      e.active = states[i][0];
      e.defeated = states[i][1];
      e.hurt = 1;
      e.timer = c.hitAt;
    }
    // Slot 3 lies past the three enemies counted. With its timer at 0, a loop running too far
    // would clear its flag in the first cases.
    GameObject& spare = enemies[3];
    spare.hurt = 1;
    spare.timer = 0;
    DefeatEnemies();
    for (int i = 0; i < 3; i++) EXPECT_EQ(enemies[i].hurt, c.stillHurt);
    EXPECT_EQ(spare.hurt, 1) << "not part of the stage";
  }
}

TEST_F(EnemyDefeatTest, OnlyEnemiesInPlayAreDrawnMirroredWhenFacingRight) {
  cameraX = 100.0f;
  Enemy(0, 300.0f, 200.0f, 0.0f, 0.0f).facingRight = 1;
  Enemy(1, 400.0f, 250.0f, 0.0f, 0.0f);
  Enemy(2, 500.0f, 250.0f, 0.0f, 0.0f).active = 0;
  Enemy(3, 500.0f, 250.0f, 0.0f, 0.0f).enemyKind = EnemyKindCount;  // no such row
  Enemy(4, 500.0f, 250.0f, 0.0f, 0.0f).enemyKind = -1;
  Enemy(5, 500.0f, 250.0f, 0.0f, 0.0f);
  // The sixth enemy is fit to be drawn, but the lowered count leaves it out of the stage.
  enemyCount = 5;
  HeadlessClearCalls();
  DrawEnemies();
  // Two calls in all: the dormant enemy, the two with kinds outside the table and the one past the
  // count draw nothing.
  ASSERT_EQ(HeadlessCallCount(), 2);
  // Screen x is the enemy's x less the camera's 100, so 300 and 400 become 200 and 300; y is
  // unchanged.
  const float xs[] = {200.0f, 300.0f}, ys[] = {200.0f, 250.0f};
  for (int i = 0; i < 2; i++) {
    const HeadlessCall& call = HeadlessCallAt(i);
    EXPECT_EQ(call.op, OpBlitRotated);
    EXPECT_EQ(call.handle, KindImage);
    EXPECT_EQ(call.x, xs[i]);
    EXPECT_EQ(call.y, ys[i]);
    EXPECT_EQ(call.scale, 1.0);
    EXPECT_EQ(call.angle, 0.0);
    EXPECT_EQ(call.transparent, 1);
    EXPECT_EQ(call.mirror, i == 0 ? 1 : 0);
  }
}

}  // namespace

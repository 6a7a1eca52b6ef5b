// What the order of a frame's steps shows: whole passes of play where the
// camera, the enemies, their fire, their defeat and the player's checks meet.
#include <gtest/gtest.h>

#include "combat/combat.h"
#include "enemy/enemy.h"
#include "game_test.h"
#include "world/world.h"

namespace {

const int FloorRow = 15;        // y 480..511
const float RestingY = 464.0f;  // a 32-pixel enemy standing on that floor
const int32_t Kind = 1;

class FrameOrderTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    mapColumns = GridColumns;
    mapRows = StageRows;
    ObjectDef& shot = magicKinds[ElementFire];
    shot.power = 4;
    shot.speed = 6.0f;
    shot.hitLeft = shot.hitTop = -8;
    shot.hitRight = shot.hitBottom = 8;
    shot.cellImages[0] = 100;
    ObjectDef& kind = enemyKinds[Kind];
    kind.movePattern = MoveWalk;
    kind.firePattern = FireStraight;
    kind.shotMagic = ElementFire;
    kind.hitPoints = 5;
    kind.speed = 2.0f;
    kind.hitLeft = kind.hitTop = -16;
    kind.hitRight = kind.hitBottom = 16;
    kind.cellWidth = kind.cellHeight = 32;
    deathSound = 50;
    player.x = 100.0f;
    player.y = 300.0f;
    health = maxHealth = 50;
    stageNumber = 1;
    scene = ScenePlaying;
  }
  static void Floor() {
    for (int column = 0; column < GridColumns; column++)
      tileGrid[FloorRow * GridColumns + column] = 1;
  }
  // An enemy of the test kind standing at (x, y), placed there at stage start.
  static GameObject& Enemy(float x, float y = RestingY) {
    enemyCount = 1;
    GameObject& e = enemies[0];
    e = GameObject{};
    e.enemyKind = Kind;
    e.x = e.spawnX = x;
    e.y = e.spawnY = y;
    ApplyEnemyKind(0);
    return e;
  }
  static int LiveEnemyShots() {
    int n = 0;
    for (const GameObject& shot : enemyShots) n += shot.active;
    return n;
  }
  // Runs the pass whose frameCount is `frame`.
  bool PassAt(int32_t frame) {
    frameCount = frame - 1;
    return Pass();
  }
};

// The enemy moves and fires before its defeat is settled, so one whose hit
// points ran out last frame still takes its step and may fire once more.
TEST_F(FrameOrderTest, AnEnemyOutOfHitPointsStillMovesAndFiresBeforeItsDefeat) {
  Floor();
  GameObject& e = Enemy(500.0f);
  e.active = 1;
  e.hitPoints = 0;
  ASSERT_TRUE(PassAt(80));

  ASSERT_EQ(LiveEnemyShots(), 1) << "it fired on frame 80 before it was defeated";
  const GameObject& shot = enemyShots[0];
  EXPECT_NEAR(shot.x, 498.0f - 6.0f, 0.01f) << "it left from where the enemy had walked to (498)";
  EXPECT_EQ(e.defeated, 1);
  EXPECT_EQ(e.active, 0);
  EXPECT_EQ(e.x, 500.0f) << "and is back at its spawn point";
  EXPECT_EQ(e.hitPoints, 5);
  EXPECT_EQ(CountCalls(OpSound, deathSound), 1);
}

// The camera moves first, so an enemy it brings into the window takes part
// in the same frame, and fires at once on a firing frame.
TEST_F(FrameOrderTest, AnEnemyComingIntoPlayOnAFiringFrameFiresInThatFrame) {
  Floor();
  player.x = 450.0f;
  player.vx = 4.0f;               // the camera follows: the view moves 4 px this frame
  GameObject& e = Enemy(966.0f);  // 2 px beyond the window's right edge
  ASSERT_FALSE(NearView(e.x, e.y));
  ASSERT_TRUE(PassAt(80));
  EXPECT_EQ(cameraX, 4.0f);
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(LiveEnemyShots(), 1);
}

// Below the map the probe finds solid ground at the grid's bottom: an enemy
// that falls there rests out of sight, and as it is not defeated it is never
// put back at its spawn point.
TEST_F(FrameOrderTest, AnEnemyThatFallsBelowTheWorldRestsThereHiddenForGood) {
  Floor();
  const int pit = FloorRow * GridColumns;
  tileGrid[pit + 15] = tileGrid[pit + 16] = 0;  // x 480..543, under the enemy
  GameObject& e = Enemy(500.0f, 300.0f);
  e.movePattern = MoveWatch;
  e.firePattern = FireNone;
  for (int32_t frame = 1; frame <= 300; frame++) ASSERT_TRUE(PassAt(frame));
  const float restingY = e.y;
  EXPECT_GT(restingY, GridRows * TileSize - 32.0f);
  EXPECT_LT(restingY, GridRows * TileSize - 15.0f);
  EXPECT_EQ(e.airborne, 0);
  // The player walks past its column and back: it never comes into play.
  for (int32_t frame = 301; frame <= 700; frame++) {
    player.x = 100.0f + (frame - 300) * 4.0f;
    player.y = 300.0f;
    player.vy = 0.0f;
    ASSERT_TRUE(PassAt(frame));
    ASSERT_EQ(e.active, 0) << "frame " << frame;
    ASSERT_EQ(e.y, restingY);
  }
  EXPECT_EQ(e.defeated, 0);
  EXPECT_EQ(e.x, 500.0f);
  EXPECT_EQ(LiveEnemyShots(), 0);
}

// Passing the stage end and losing on the same pass: the game-over screen
// shows, and after it the next stage starts (after the last one, the clear
// screen), because the stage was raised before the defeat.
TEST_F(FrameOrderTest, EndingTheStageAndLosingInOnePassLeadsOnToTheNextStage) {
  struct Case {
    int32_t stage;
    Scene afterGameOver;
    int32_t stageAfter;
  };
  const Case cases[] = {{1, ScenePlaying, 2}, {LastStage, SceneGameClear, 0}};
  for (const Case& c : cases) {
    SetUp();
    stageNumber = c.stage;
    player.x = StageEndX + 1.0f;
    health = 0;
    HeadlessSetClock(1000);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(scene, SceneGameOver) << "stage " << c.stage;
    EXPECT_EQ(stageNumber, c.stage + 1);
    HeadlessSetClock(1000 + EndScreenMs + 1);
    ASSERT_TRUE(Pass());
    ASSERT_EQ(scene, SceneStageStart);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(scene, c.afterGameOver) << "stage " << c.stage;
    EXPECT_EQ(stageNumber, c.stageAfter);
  }
}

}  // namespace

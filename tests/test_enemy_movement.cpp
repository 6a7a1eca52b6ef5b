/*
 * Checks how enemies come into play, fall, land and move by calling UpdateEnemies frame by frame
 * over a tile grid built in the test. An update decides whether an enemy is active from its place
 * relative to the camera, applies gravity against the tiles, and lets the movement pattern act on
 * enemies in play. The helpers write the global grid and enemy slots, so a test sets camera,
 * player and tiles before it updates. Most positions are whole pixels, which floats hold exactly,
 * so paths can be compared number by number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemy/enemy.h"
#include "game_test.h"
#include "world/world.h"

namespace {

const int FloorRow = 15;        // y 480..511
const float RestingY = 464.0f;  // a 32-pixel enemy standing on that floor
// No movement pattern has this number, so such an enemy shows only gravity and the activity window
// at work.
const int NoPattern = 99;

class EnemyMovementTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    mapColumns = GridColumns;
    mapRows = StageRows;
    player.x = 2000.0f;
    player.y = 400.0f;
  }
  // The grid is one flat array with GridColumns cells to a row, whatever mapColumns says.
  static void Tile(int column, int row) { tileGrid[row * GridColumns + column] = 1; }
  static void Floor() {
    for (int column = 0; column < GridColumns; column++) Tile(column, FloorRow);
  }
  // A 32 x 32 enemy at (x, y), facing left, not yet in play.
  static GameObject& Enemy(int index, int movePattern, float x, float y, float speed = 3.0f) {
    if (enemyCount <= index) enemyCount = index + 1;
    GameObject& e = enemies[index];
    // Wipes the slot first, so a test can reuse an index in a loop with no speed, facing or active
    // flag left from the last case.
    e = GameObject{};
    e.movePattern = movePattern;
    e.x = x;
    e.y = y;
    e.speed = speed;
    e.hitLeft = -16;
    e.hitRight = 16;
    e.hitTop = -16;
    e.hitBottom = 16;
    return e;
  }
};

TEST_F(EnemyMovementTest, ActivityWindowIncludesItsBounds) {
  // The bounds move with the camera: 100 - 64 = 36 on the left and 100 + 964 = 1064 on the right.
  // The vertical bounds, -64 and 704, do not.
  cameraX = 100.0f;
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {
      {36.0f, 300.0f, true},    {35.5f, 300.0f, false},  {1064.0f, 300.0f, true},
      {1064.5f, 300.0f, false}, {500.0f, -64.0f, true},  {500.0f, -64.5f, false},
      {500.0f, 704.0f, true},   {500.0f, 704.5f, false},
  };
  int n = 0;
  for (const Case& c : cases) Enemy(n++, NoPattern, c.x, c.y);
  UpdateEnemies();
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(enemies[i].active, cases[i].inside ? 1 : 0);
  }
}

TEST_F(EnemyMovementTest, ActivityWindowMeasuresFromTheViewInDoublePrecision) {
  // In float the difference would round down to exactly 964 and count as inside.
  cameraX = 4e-5f;
  // The next float after 964 is about 0.00006 higher. Taking away 0.00004 leaves some 0.00002
  // beyond the bound, less than half a float step, so only a double can still see it.
  Enemy(0, NoPattern, std::nextafter(964.0f, 2000.0f), 300.0f);
  // Guards the premise: if the float difference did not collapse to 964, the test would prove
  // nothing.
  ASSERT_EQ(enemies[0].x - cameraX, 964.0f);
  UpdateEnemies();
  EXPECT_EQ(enemies[0].active, 0);
}

TEST_F(EnemyMovementTest, DefeatedEnemyReturnsOnlyAfterLeavingAndReenteringTheWindow) {
  Floor();
  // Standing on the floor keeps gravity from moving the enemy, so only the camera decides whether
  // it is inside.
  GameObject& e = Enemy(0, NoPattern, 500.0f, RestingY);
  UpdateEnemies();
  EXPECT_EQ(e.active, 1) << "dormant and inside: in play";

  e.active = 0;  // as a defeat leaves it
  e.defeated = 1;
  for (int frame = 0; frame < 5; frame++) {
    UpdateEnemies();
    EXPECT_EQ(e.active, 0);
    EXPECT_EQ(e.defeated, 1) << "defeated and inside: stays hidden";
  }
  // The window now starts at 2000 - 64 = 1936, far to the right of the enemy at 500.
  cameraX = 2000.0f;
  UpdateEnemies();
  EXPECT_EQ(e.active, 0);
  EXPECT_EQ(e.defeated, 0) << "outside: dormant";
  // Forgetting the defeat and coming back are separate steps: as long as the enemy is outside,
  // clearing defeated must not bring it into play.
  UpdateEnemies();
  EXPECT_EQ(e.active, 0);
  EXPECT_EQ(e.defeated, 0);
  cameraX = 0.0f;
  UpdateEnemies();
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(e.defeated, 0);
  cameraX = 2000.0f;
  UpdateEnemies();
  EXPECT_EQ(e.active, 0) << "in play and outside: dormant";
}

TEST_F(EnemyMovementTest, FallingSpeedAlternatesSixteenAndFifteenOutsideTheWindowToo) {
  cameraX = 3000.0f;  // far away: not in play, but gravity still runs
  GameObject& e = Enemy(0, MoveChase, 100.0f, 100.0f);
  // Gives the chaser someone to run after, so an unchanged x at the end really shows that its
  // pattern was not run.
  player.x = 500.0f;
  std::vector<float> steps;
  for (int frame = 0; frame < 18; frame++) {
    float before = e.y;
    UpdateEnemies();
    steps.push_back(e.y - before);
    EXPECT_EQ(e.airborne, 1);
    EXPECT_EQ(e.active, 0);
  }
  EXPECT_EQ(steps,
            (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 15, 16}));
  EXPECT_EQ(e.x, 100.0f) << "no pattern movement out of play";
}

TEST_F(EnemyMovementTest, RestingOnAFloorStaysPutAndALandingStopsShortOfTheSurface) {
  Floor();
  GameObject& resting = Enemy(0, NoPattern, 300.0f, RestingY);
  GameObject& landing = Enemy(1, NoPattern, 500.0f, RestingY - 10.0f);
  // The step that would touch the floor is refused outright; the gap closes
  // 1, 2, 3... pixels at a time until any step would touch.
  const float landingY[] = {455, 457, 460, 460, 461, 463, 463, 463, 463};
  const int landingAirborne[] = {1, 1, 1, 0, 1, 1, 0, 0, 0};
  for (int frame = 0; frame < 9; frame++) {
    SCOPED_TRACE(frame);
    UpdateEnemies();
    EXPECT_EQ(resting.y, RestingY);
    EXPECT_EQ(resting.vy, 0.0f);
    EXPECT_EQ(resting.airborne, 0);
    EXPECT_EQ(landing.y, landingY[frame]);
    EXPECT_EQ(landing.airborne, landingAirborne[frame]);
  }
}

TEST_F(EnemyMovementTest, CeilingStopsARiseAtOnceAndTheFallFollows) {
  for (int column = 0; column < GridColumns; column++) Tile(column, 5);  // y 160..191
  GameObject& e = Enemy(0, NoPattern, 300.0f, 220.0f);
  // Gravity is added before the move, so the step tried is -19. It would put the upper edge at
  // 185, inside the ceiling row, and the whole step is refused.
  e.vy = -20.0f;
  UpdateEnemies();
  EXPECT_EQ(e.y, 220.0f);
  EXPECT_EQ(e.vy, 0.0f);
  // Hitting a ceiling ends the rise but is no landing, so the enemy still counts as airborne and
  // cannot jump from there.
  EXPECT_EQ(e.airborne, 1);
  UpdateEnemies();
  EXPECT_EQ(e.y, 221.0f);
}

TEST_F(EnemyMovementTest, HopperRisesSixtySixPixelsFromTheFloor) {
  Floor();
  GameObject& e = Enemy(0, MoveHop, 300.0f, RestingY);
  player.x = 600.0f;
  UpdateEnemies();
  EXPECT_EQ(e.facingRight, 1);
  EXPECT_EQ(e.vy, -12.0f);
  EXPECT_EQ(e.y, RestingY) << "the jump starts moving in the next frame";
  // Gravity turns -12 into -11 before the first move, so the steps are 11, 10, 9 down to 1, which
  // add up to 66. The repeated 398 is the frame with speed 0 at the top.
  const float rise[] = {453, 443, 434, 426, 419, 413, 408, 404, 401, 399, 398, 398, 399};
  for (float expected : rise) {
    UpdateEnemies();
    EXPECT_EQ(e.y, expected);
  }
  EXPECT_EQ(RestingY - 398.0f, 66.0f);
}

TEST_F(EnemyMovementTest, WalkHopperWalksAndHops) {
  Floor();
  GameObject& e = Enemy(0, MoveWalkHop, 300.0f, RestingY, 2.0f);
  UpdateEnemies();
  // Walking and the start of the jump share one frame: x has already moved while y waits for the
  // next update.
  EXPECT_EQ(e.x, 298.0f);
  EXPECT_EQ(e.vy, -12.0f);
  UpdateEnemies();
  EXPECT_EQ(e.x, 296.0f);
  EXPECT_EQ(e.y, RestingY - 11.0f);
  EXPECT_EQ(e.vy, -11.0f) << "airborne: no second jump";
}

TEST_F(EnemyMovementTest, WalkerTurnsAtWallsAndFacesLeftBetweenTwo) {
  // Enemy at (100, 300) with a box reaching 40 down: its left edge is in
  // column 2, its right edge and centre in column 3; top row 8, middle row 9,
  // lower corners row 10.
  struct Tile2 {
    int column, row;
  };
  struct Case {
    const char* name;
    std::vector<Tile2> tiles;
    Flag facingBefore, facingAfter;
  } cases[] = {
      {"left wall", {{2, 9}}, 0, 1},
      {"left wall at head height", {{2, 8}}, 0, 1},
      {"right wall", {{3, 9}}, 1, 0},
      {"right wall at head height", {{3, 8}}, 1, 0},
      {"walls on both sides, facing right", {{2, 9}, {3, 9}}, 1, 0},
      {"walls on both sides, facing left", {{2, 8}, {3, 8}}, 0, 0},
      {"nothing at the feet counts", {{2, 10}, {3, 10}}, 1, 1},
      {"open ground", {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t& cell : tileGrid) cell = 0;
    for (const Tile2& t : c.tiles) Tile(t.column, t.row);
    GameObject& e = Enemy(0, MoveWalk, 100.0f, 300.0f, 2.0f);
    e.hitBottom = 40;
    e.facingRight = c.facingBefore;
    // Called directly, so neither gravity nor the window interferes and no floor is needed beneath
    // the box.
    WalkEnemy(0);
    EXPECT_EQ(e.facingRight, c.facingAfter);
    // The walker turns first and steps afterwards, so its 2 pixels already go in the new
    // direction.
    EXPECT_EQ(e.x, c.facingAfter ? 102.0f : 98.0f);
  }
}

TEST_F(EnemyMovementTest, WalkerPacesBetweenWallsAndItsFireDirectionLagsOneFrame) {
  Floor();
  for (int row = 13; row <= 14; row++) {
    Tile(4, row);   // x 128..159
    Tile(12, row);  // x 384..415
  }
  GameObject& e = Enemy(0, MoveWalk, 250.0f, RestingY, 4.0f);
  float lowest = e.x, highest = e.x;
  int turns = 0;
  for (int frame = 0; frame < 200; frame++) {
    // Kept from before the update, because a turn is recognised by comparing the facing on both
    // sides of it.
    Flag facing = e.facingRight;
    UpdateEnemies();
    lowest = std::fmin(lowest, e.x);
    highest = std::fmax(highest, e.x);
    EXPECT_EQ(e.y, RestingY);
    if (e.facingRight != facing) {
      turns++;
      EXPECT_EQ(e.angle, facing ? 0.0 : -3.14) << "still the old direction this frame";
      // This extra update is not measured for lowest and highest. That loses nothing, since the
      // step after a turn leads away from the wall.
      UpdateEnemies();
      EXPECT_EQ(e.angle, e.facingRight ? 0.0 : -3.14);
    }
  }
  EXPECT_GE(turns, 3);
  // Steps of 4 from 250 land on 174, where the left edge is 158, inside column 4. At 178 it was
  // 162, still clear. On the right, 370 puts the edge at 386, past 384.
  EXPECT_EQ(lowest, 174.0f);   // the left edge reaches column 4 at x 174
  EXPECT_EQ(highest, 370.0f);  // the right edge reaches column 12 at x 370
}

TEST_F(EnemyMovementTest, WatchersHoppersAndChasersFaceLeftWhenLevelWithThePlayer) {
  Floor();
  struct Case {
    int pattern;
    float playerX;
    Flag facing;
    float x;
  } cases[] = {
      {MoveWatch, 500.0f, 0, 500.0f}, {MoveWatch, 501.0f, 1, 500.0f},
      {MoveWatch, 499.0f, 0, 500.0f}, {MoveHop, 500.0f, 0, 500.0f},
      {MoveHop, 700.0f, 1, 500.0f},   {MoveChase, 500.0f, 0, 497.0f},
      {MoveChase, 700.0f, 1, 503.0f}, {MoveChase, 100.0f, 0, 497.0f},
      {7, 700.0f, 0, 500.0f},         {-1, 700.0f, 0, 500.0f},
  };
  // The last two cases use unknown patterns: with the player to the right they neither turn nor
  // move.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " player at " << c.playerX);
    player.x = c.playerX;
    GameObject& e = Enemy(0, c.pattern, 500.0f, RestingY);
    UpdateEnemies();
    EXPECT_EQ(e.facingRight, c.facing);
    EXPECT_EQ(e.x, c.x);
  }
}

TEST_F(EnemyMovementTest, ChaserJittersAroundThePlayerAndWalksIntoWalls) {
  Floor();
  Tile(14, 14);  // x 448..479, right in the chaser's way
  player.x = 500.0f;
  GameObject& e = Enemy(0, MoveChase, 500.0f, RestingY);
  // Level with the player counts as facing left, so the chaser steps to 497, finds him on its
  // right and steps back to 500, without end.
  const float path[] = {497, 500, 497, 500};
  for (float expected : path) {
    UpdateEnemies();
    EXPECT_EQ(e.x, expected);
  }
  player.x = 300.0f;
  for (int frame = 0; frame < 20; frame++) UpdateEnemies();
  // Twenty steps of 3 from 500 give exactly 440, so the tile in the way did not hold up a single
  // one.
  EXPECT_EQ(e.x, 440.0f);
}

TEST_F(EnemyMovementTest, SlotsBeyondTheStageCountAreNeverTouched) {
  Enemy(0, MoveChase, 500.0f, 300.0f);
  GameObject& spare = Enemy(1, MoveChase, 500.0f, 300.0f);
  enemyCount = 1;
  UpdateEnemies();
  EXPECT_EQ(spare.active, 0);
  EXPECT_EQ(spare.y, 300.0f);
  EXPECT_EQ(spare.vy, 0.0f);

  // Nothing is expected of the slots here. The point is that the loop neither runs past the array
  // nor fails on a negative count.
  for (int32_t count : {-5, 101, 2147483647}) {
    enemyCount = count;
    UpdateEnemies();  // out-of-range counts are held to the pool
  }
}

}  // namespace

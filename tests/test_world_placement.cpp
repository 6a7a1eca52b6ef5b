/*
 * Checks how numbers in a placement grid become entries in the enemies array. SetUp fills three
 * rows of enemyKinds and the map size by hand; the tests then call ReadEnemyPlacement, which reads
 * the current stage's file and places its enemies, or write to placementGrid themselves and call
 * SpawnEnemies. Each placed enemy takes its position from the cell and its image size and the rest
 * from its kind's row, the part that ApplyEnemyKind also does for a single enemy.
 */
#include <cstring>

#include "game_test.h"
#include "world/world.h"

namespace {

class WorldPlacementTest : public GameTest {
 protected:
  void SetUp() override {
    UseData("world/placement");
    mapColumns = GridColumns;
    mapRows = StageRows;
    SetKind(1, 33, 32, 5);
    SetKind(2, 32, 32, 7);
    SetKind(3, 64, 64, 9);
  }
  static void SetKind(int kind, int width, int height, int hitPoints) {
    ObjectDef& d = enemyKinds[kind];
    d.cellWidth = width;
    d.cellHeight = height;
    d.hitPoints = hitPoints;
    // From here on the values are computed from the kind, so no two kinds share one and a copy
    // from the wrong row shows. Kind 2 gets fire pattern 2, move pattern 3, magic 4, power 20 and
    // speed 1.
    d.firePattern = kind;
    d.movePattern = kind + 1;
    d.shotMagic = kind + 2;
    d.power = 10 * kind;
    d.speed = 0.5f * kind;
    d.hitLeft = -kind;
    d.hitRight = kind;
    d.hitTop = -2 * kind;
    d.hitBottom = 2 * kind;
  }
  static void ExpectKindValues(const GameObject& e, int kind) {
    const ObjectDef& d = enemyKinds[kind];
    EXPECT_EQ(e.enemyKind, kind);
    EXPECT_EQ(e.firePattern, d.firePattern);
    EXPECT_EQ(e.movePattern, d.movePattern);
    // The table's shotMagic is stored in the enemy as magicKind.
    EXPECT_EQ(e.magicKind, d.shotMagic);
    EXPECT_EQ(e.hitPoints, d.hitPoints);
    EXPECT_EQ(e.power, d.power);
    EXPECT_EQ(e.speed, d.speed);
    EXPECT_EQ(e.hitLeft, d.hitLeft);
    EXPECT_EQ(e.hitRight, d.hitRight);
    EXPECT_EQ(e.hitTop, d.hitTop);
    EXPECT_EQ(e.hitBottom, d.hitBottom);
  }
};

// enemypos1: row 0 holds kind 2 at column 1, -1, 50 and 999 (no table row) at
// columns 3, 4, 6, and kind 1 (33 wide) at column 8; row 5 holds kind 3
// (64 x 64) at column 10; row 20 holds kind 1 at column 0.
TEST_F(WorldPlacementTest, PlacesEnemiesInScanOrderAtTheirImageCentres) {
  GameObject& first = enemies[0];
  // Leftovers from earlier play: placement must clear these flags and the angle, but keep vy, hurt
  // and timer.
  first.active = first.defeated = first.airborne = first.facingRight = 1;
  first.angle = 2.0;
  first.vy = 3.5f;
  first.hurt = 1;
  first.timer = 1234;
  stageNumber = 1;
  ReadEnemyPlacement();

  // The numbers without a table row are skipped, and row 20 lies below the 20 rows of the stage,
  // which leaves three.
  ASSERT_EQ(enemyCount, 3);
  struct Expected {
    int kind;
    float x, y;
  } const expected[] = {{2, 48, 16}, {1, 256 + 16, 16}, {3, 352, 192}};
  // A position is the cell's corner plus half the image size. Kind 1 at column 8 gives 256 + 33 /
  // 2 = 272, with the half pixel cut off; kind 3 at column 10, row 5 gives 320 + 32 = 352 and 160
  // + 32 = 192.
  for (int i = 0; i < enemyCount; i++) {
    const GameObject& e = enemies[i];
    EXPECT_EQ(e.spawnX, expected[i].x) << i;
    EXPECT_EQ(e.spawnY, expected[i].y) << i;
    EXPECT_EQ(e.x, e.spawnX) << i;
    EXPECT_EQ(e.y, e.spawnY) << i;
    EXPECT_EQ(e.active, 0) << i;
    EXPECT_EQ(e.defeated, 0) << i;
    EXPECT_EQ(e.airborne, 0) << i;
    EXPECT_EQ(e.facingRight, 0) << i;
    EXPECT_EQ(e.angle, 0.0) << i;
    ExpectKindValues(e, expected[i].kind);
  }
  // Placement leaves the fields it does not own alone.
  EXPECT_EQ(first.vy, 3.5f);
  EXPECT_EQ(first.hurt, 1);
  EXPECT_EQ(first.timer, 1234);
  EXPECT_EQ(enemies[3].enemyKind, 0);
  EXPECT_EQ(HeadlessMessageCount(), 0);
}

TEST_F(WorldPlacementTest, TheFirstHundredInRowOrderAreKept) {
  stageNumber = 2;  // 60 of kind 1 in row 0, then 41 of kind 2 in row 1
  ReadEnemyPlacement();
  // The file holds 101 enemies, so the last one in row 1 is left out and enemies[99] is the one at
  // column 39.
  ASSERT_EQ(enemyCount, MaxEnemies);
  EXPECT_EQ(enemies[59].enemyKind, 1);
  EXPECT_EQ(enemies[59].spawnX, 59 * 32 + 16);
  EXPECT_EQ(enemies[99].enemyKind, 2);
  EXPECT_EQ(enemies[99].spawnX, 39 * 32 + 16);
  EXPECT_EQ(enemies[99].spawnY, 32 + 16);
}

TEST_F(WorldPlacementTest, AFileOfZerosPlacesNothing) {
  // A stale count, to show that an empty placement resets it.
  enemyCount = 5;
  stageNumber = 3;
  ReadEnemyPlacement();
  EXPECT_EQ(enemyCount, 0);
}

TEST_F(WorldPlacementTest, AMissingFileKeepsThePreviousEnemies) {
  stageNumber = 1;
  ReadEnemyPlacement();
  enemies[0].hitPoints = 1;
  enemies[0].x = 999;
  // Stage 9 has no file. The changes made above must survive, so a failed read must not place the
  // old grid again.
  stageNumber = 9;
  ReadEnemyPlacement();
  EXPECT_EQ(HeadlessMessageCount(), 1);
  EXPECT_STREQ(HeadlessMessageAt(0), "read error\n");
  EXPECT_EQ(enemyCount, 3);
  EXPECT_EQ(enemies[0].hitPoints, 1);
  EXPECT_EQ(enemies[0].x, 999);
}

TEST_F(WorldPlacementTest, RestartingPlacesEnemiesAfreshAtFullHitPoints) {
  stageNumber = 1;
  ReadEnemyPlacement();
  enemies[2].hitPoints = -4;
  enemies[2].x = 10;
  enemies[2].defeated = 1;
  // With the grid wiped, the enemies can come back only if the file is read again.
  memset(placementGrid, 0, sizeof placementGrid);
  ReadEnemyPlacement();
  ASSERT_EQ(enemyCount, 3);
  EXPECT_EQ(enemies[2].hitPoints, 9);
  EXPECT_EQ(enemies[2].x, 352);
  EXPECT_EQ(enemies[2].defeated, 0);
}

TEST_F(WorldPlacementTest, OverlappingNeighboursAreBothPlaced) {
  // Kind 3 is 64 pixels wide, so from columns 7 and 8 the two images overlap by 32 pixels.
  placementGrid[4 * GridColumns + 7] = 3;
  placementGrid[4 * GridColumns + 8] = 3;
  SpawnEnemies();
  ASSERT_EQ(enemyCount, 2);
  EXPECT_EQ(enemies[0].spawnX, 7 * 32 + 32);
  EXPECT_EQ(enemies[1].spawnX, 8 * 32 + 32);
}

TEST_F(WorldPlacementTest, SearchStaysInsideTheGridWhateverTheRowLength) {
  placementGrid[GridCells - 1] = 2;
  // Both sizes are far beyond the grid and must be held to its own 129 by 50 cells.
  mapColumns = 100000;
  mapRows = 100000;
  SpawnEnemies();
  EXPECT_EQ(enemyCount, 1);  // the grid's last cell, found with its own row length
  mapColumns = -3;
  SpawnEnemies();
  EXPECT_EQ(enemyCount, 0);
}

TEST_F(WorldPlacementTest, ApplyEnemyKindRestoresTheKindsValues) {
  enemies[4].enemyKind = 3;
  ApplyEnemyKind(4);
  ExpectKindValues(enemies[4], 3);

  enemies[5].enemyKind = 50;  // no table row: nothing is copied
  enemies[5].hitPoints = 77;
  ApplyEnemyKind(5);
  EXPECT_EQ(enemies[5].hitPoints, 77);
  // Indexes just outside the array at either end must be ignored.
  ApplyEnemyKind(-1);
  ApplyEnemyKind(MaxEnemies);
}

}  // namespace

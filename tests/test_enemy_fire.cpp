/*
 * Checks how enemy shots are fired, flown, drawn and reset by writing the global tables directly
 * and running the update at chosen frame numbers. The fixture fills a few rows of magicKinds, the
 * helpers place enemies and blocking shots, and RunFrame sets frameCount before UpdateEnemyShots
 * fires and moves. Results are read back from the shot slots or, for drawing, from the calls the
 * headless platform recorded. Angles and positions are compared exactly, so the expected values go
 * through the same roundings as the game's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemy/enemy.h"
#include "game_test.h"
#include "world/world.h"

namespace {

// About 0.1744 radians, close to ten degrees. The tests compare fan angles with ==, so the value
// has to come out as the same double the game uses; a more exact pi would fail them.
const double FanStep = 3.14 / 18;

class EnemyFireTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    mapColumns = GridColumns;
    mapRows = StageRows;
    SetMagic(1, 4, 6.0f, 10, 100);  // fire
    SetMagic(2, 2, 5.0f, 11, 101);  // wind
    SetMagic(3, 3, 4.0f, 12, 102);  // ice
    SetMagic(5, 9, 3.0f, 13, 105);
    player.x = 600.0f;
    player.y = 300.0f;
  }
  // The box is one pixel taller than it is wide on each side, so swapped fields show up: box 13
  // gives -13 and 13 across, -14 and 14 down.
  static void SetMagic(int kind, int power, float speed, int box, ImageHandle image) {
    ObjectDef& row = magicKinds[kind];
    row.power = power;
    row.speed = speed;
    row.hitLeft = -box;
    row.hitRight = box;
    row.hitTop = -box - 1;
    row.hitBottom = box + 1;
    row.cellImages[0] = image;
  }
  // An enemy in play at (x, y), facing left, with the given fire pattern.
  static GameObject& Enemy(int index, int firePattern, int magicKind, float x, float y = 300.0f) {
    // The count only grows here, so a test that wants fewer enemies must set enemyCount after its
    // last call. Fields not assigned below, such as burstCounter and facingRight, keep what the
    // slot held before.
    if (enemyCount <= index) enemyCount = index + 1;
    GameObject& e = enemies[index];
    e.active = 1;
    e.firePattern = firePattern;
    e.magicKind = magicKind;
    e.x = x;
    e.y = y;
    e.angle = -3.14;
    return e;
  }
  // A busy slot that stays where it is.
  static void Occupy(int slot) {
    // Zero speed and a position well inside the band keep the slot busy through any number of
    // updates, and kind 1 has a row in the table, so the update does not free it for its kind.
    GameObject& shot = enemyShots[slot];
    shot.active = 1;
    shot.magicKind = 1;
    shot.speed = 0.0f;
    shot.x = 450.0f;
    shot.y = 300.0f;
  }
  // The frame number is set, not counted up, so a test can jump straight to a frame on which a
  // volley is due.
  static void RunFrame(int32_t frame) {
    frameCount = frame;
    UpdateEnemyShots();
  }
  static std::vector<int> ActiveSlots() {
    std::vector<int> slots;
    for (int i = 0; i < MaxEnemyShots; i++) {
      if (enemyShots[i].active) slots.push_back(i);
    }
    return slots;
  }
  // Narrows the angle to float, takes the cosine or sine in double, narrows that and multiplies in
  // float. Doing the whole sum in double could differ in the last bit and break the exact
  // comparisons.
  static float Step(double angle, float speed, bool cosine) {
    float a = static_cast<float>(angle);
    return static_cast<float>(cosine ? std::cos(static_cast<double>(a))
                                     : std::sin(static_cast<double>(a))) *
           speed;
  }
};

TEST_F(EnemyFireTest, SinglesFireEveryEightyFramesAndFansEveryHundredTwenty) {
  // Four enemies with the four patterns, at distinct x; zero-speed magic keeps
  // each shot where it was fired, so its x tells who fired it.
  SetMagic(6, 1, 0.0f, 4, 106);
  for (int p = 1; p <= 4; p++) Enemy(p - 1, p, 6, 100.0f * p);
  // The elements pattern picks kinds 1 to 3 whatever the enemy's own kind is, so these must stand
  // still as well or their x would no longer name the enemy.
  magicKinds[1].speed = magicKinds[2].speed = magicKinds[3].speed = 0.0f;
  std::vector<int> firedAt[4];
  for (int32_t frame = 1; frame <= 240; frame++) {
    int before[4] = {0, 0, 0, 0};
    // Maps a shot back to its enemy: x 300 gives 300 / 100 - 1 = 2, the third enemy. Since nothing
    // moves or leaves the band, a changed count can only mean a new volley.
    for (int slot : ActiveSlots()) before[static_cast<int>(enemyShots[slot].x) / 100 - 1]++;
    RunFrame(frame);
    int after[4] = {0, 0, 0, 0};
    for (int slot : ActiveSlots()) after[static_cast<int>(enemyShots[slot].x) / 100 - 1]++;
    for (int p = 0; p < 4; p++) {
      if (after[p] != before[p]) firedAt[p].push_back(frame);
    }
  }
  EXPECT_EQ(firedAt[0], (std::vector<int>{80, 160, 240}));
  EXPECT_EQ(firedAt[1], (std::vector<int>{80, 160, 240}));
  EXPECT_EQ(firedAt[2], (std::vector<int>{120, 240}));
  EXPECT_EQ(firedAt[3], (std::vector<int>{120, 240}));
  // Three volleys of one shot for both single patterns, and two volleys of three for both fans: 18
  // in all.
  EXPECT_EQ(ActiveSlots().size(), 3u + 3u + 6u + 6u);
}

TEST_F(EnemyFireTest, NoPatternAndEnemiesOutOfPlayNeverFire) {
  Enemy(0, FireNone, 1, 300.0f);
  // Pattern numbers outside 1 to 4, on either side, must behave like FireNone.
  Enemy(1, 7, 1, 300.0f);
  Enemy(2, -1, 1, 300.0f);
  Enemy(3, FireStraight, 1, 300.0f).active = 0;  // dormant or defeated
  Enemy(4, FireSpread, 1, 300.0f).active = 0;
  enemies[4].defeated = 1;
  Enemy(5, FireStraight, 1, 300.0f);
  // Has to follow the Enemy call above, which raised the count to 6.
  enemyCount = 5;  // slot 5 is not part of the stage
  // 240 is a multiple of both 80 and 120, so singles and fans are both due and silence cannot be
  // blamed on the timing.
  RunFrame(240);
  EXPECT_TRUE(ActiveSlots().empty());
}

TEST_F(EnemyFireTest, StraightShotFollowsTheFacingAndFliesOneStepInItsFirstFrame) {
  // Shots live in world coordinates, so a scrolled camera must not shift the positions expected
  // below.
  cameraX = 100.0f;
  GameObject& e = Enemy(0, FireStraight, 5, 400.0f, 320.0f);
  e.facingRight = 1;  // turned this frame; the fire direction is still left
  RunFrame(80);
  ASSERT_EQ(ActiveSlots(), std::vector<int>{0});
  const GameObject& shot = enemyShots[0];
  // The enemy's angle is -3.14, yet the shot leaves at 0.0: a straight shot takes its direction
  // from facingRight, not from the stored angle.
  EXPECT_EQ(shot.angle, 0.0);
  EXPECT_EQ(shot.magicKind, 5);
  EXPECT_EQ(shot.power, 9);
  EXPECT_EQ(shot.speed, 3.0f);
  // 400 + 3: the shot is fired and moved within the same update.
  EXPECT_EQ(shot.x, 403.0f);
  EXPECT_EQ(shot.y, 320.0f);
  EXPECT_EQ(shot.hitLeft, -13);
  EXPECT_EQ(shot.hitRight, 13);
  EXPECT_EQ(shot.hitTop, -14);
  EXPECT_EQ(shot.hitBottom, 14);
  EXPECT_EQ(shot.facingRight, 0);

  e.facingRight = 0;
  RunFrame(160);
  // The first shot is still flying in slot 0, so the second takes slot 1, the lowest free one.
  ASSERT_EQ(ActiveSlots().size(), 2u);
  EXPECT_EQ(enemyShots[1].angle, -3.14);
  EXPECT_EQ(enemyShots[1].x, 400.0f + Step(-3.14, 3.0f, true));
  EXPECT_EQ(enemyShots[1].y, 320.0f + Step(-3.14, 3.0f, false));
  // The sine of -3.14 is about -0.0016, so at speed 3 the shot rises roughly 0.005 pixels a frame,
  // which a float near 320 can still hold.
  EXPECT_NE(enemyShots[1].y, 320.0f) << "-3.14 is not quite pi: the shot drifts";
}

TEST_F(EnemyFireTest, AimedShotPointsAtThePlayerRoundedToFloat) {
  GameObject& e = Enemy(0, FireAimed, 1, 400.0f, 260.0f);
  RunFrame(80);
  ASSERT_EQ(ActiveSlots(), std::vector<int>{0});
  // The player is 200 to the right and 40 below, hence atan2(40, 200). The angle field keeps a
  // double, but its value has been through a float, and the second check proves that this rounding
  // is visible.
  double expected = static_cast<float>(std::atan2(40.0, 200.0));
  EXPECT_EQ(enemyShots[0].angle, expected);
  EXPECT_NE(enemyShots[0].angle, std::atan2(40.0, 200.0));

  // Level with the player: atan2(0, 0) is 0, so the shot flies right.
  e.x = player.x;
  e.y = player.y;
  RunFrame(160);
  ASSERT_EQ(ActiveSlots().size(), 2u);
  EXPECT_EQ(enemyShots[1].angle, 0.0);
  EXPECT_EQ(enemyShots[1].x, player.x + 6.0f);
  EXPECT_EQ(enemyShots[1].y, player.y);
}

TEST_F(EnemyFireTest, SpreadFansAroundTheFireDirectionAndElementsCycleWindIceFire) {
  GameObject& spread = Enemy(0, FireSpread, 5, 300.0f);
  spread.angle = 0.0;
  spread.facingRight = 0;  // a fan follows the fire direction, not the facing
  GameObject& elements = Enemy(1, FireElements, 5, 500.0f);
  RunFrame(120);
  // Enemies fire in index order and shots fill the lowest free slots, so the spread owns 0 to 2
  // and the elements 3 to 5. The loop below relies on that split.
  ASSERT_EQ(ActiveSlots(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  const double spreadAngles[3] = {-FanStep, 0.0, FanStep};
  const double elementAngles[3] = {-3.14 - FanStep, -3.14, -3.14 + FanStep};
  const int elementKinds[3] = {2, 3, 1};
  for (int n = 0; n < 3; n++) {
    EXPECT_EQ(enemyShots[n].angle, spreadAngles[n]);
    EXPECT_EQ(enemyShots[n].magicKind, 5);
    EXPECT_EQ(enemyShots[3 + n].angle, elementAngles[n]);
    EXPECT_EQ(enemyShots[3 + n].magicKind, elementKinds[n]);
    EXPECT_EQ(enemyShots[3 + n].power, magicKinds[elementKinds[n]].power);
    EXPECT_EQ(enemyShots[3 + n].x, 500.0f + Step(elementAngles[n], enemyShots[3 + n].speed, true));
  }
  // The counter holds the next shot of an unfinished fan, so a complete fan leaves it at 0.
  EXPECT_EQ(spread.burstCounter, 0);
  EXPECT_EQ(elements.burstCounter, 0);
}

TEST_F(EnemyFireTest, FanCutShortByAFullPoolIsFinishedByTheNextVolley) {
  struct Case {
    int pattern;
    int kinds[3];
  } cases[] = {{FireSpread, {5, 5, 5}}, {FireElements, {2, 3, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The slots keep their contents between the two cases, so they are wiped before the pool is
    // filled again.
    for (GameObject& shot : enemyShots) shot = GameObject{};
    GameObject& e = Enemy(0, c.pattern, 5, 300.0f);
    e.burstCounter = 0;
    e.angle = 0.0;
    for (int slot = 0; slot < MaxEnemyShots; slot++) {
      // Leaves a single gap, in the middle of the pool, so just the first shot of the fan finds
      // room.
      if (slot != 150) Occupy(slot);
    }
    RunFrame(120);
    EXPECT_EQ(enemyShots[150].angle, -FanStep);
    EXPECT_EQ(enemyShots[150].magicKind, c.kinds[0]);
    // One shot out, so the counter now points at the second. The later volley must resume there
    // instead of repeating the first angle.
    EXPECT_EQ(e.burstCounter, 1);

    RunFrame(240);  // still no room: nothing fired, the counter waits
    EXPECT_EQ(e.burstCounter, 1);

    for (int slot = 0; slot < MaxEnemyShots; slot++) enemyShots[slot].active = 0;
    // With the pool free again, this volley fires only the two missing shots, with the angles and
    // kinds of positions 1 and 2. It does not add a fresh fan on top.
    RunFrame(360);
    ASSERT_EQ(ActiveSlots(), (std::vector<int>{0, 1}));
    EXPECT_EQ(enemyShots[0].angle, 0.0);
    EXPECT_EQ(enemyShots[0].magicKind, c.kinds[1]);
    EXPECT_EQ(enemyShots[1].angle, FanStep);
    EXPECT_EQ(enemyShots[1].magicKind, c.kinds[2]);
    EXPECT_EQ(e.burstCounter, 0);

    RunFrame(480);
    // The two finishing shots plus a whole new fan of three, which starts in slot 2.
    ASSERT_EQ(ActiveSlots().size(), 5u);
    EXPECT_EQ(enemyShots[2].angle, -FanStep) << "the next fan starts afresh";
    EXPECT_EQ(e.burstCounter, 0);
  }
}

TEST_F(EnemyFireTest, SingleShotWithNoFreeSlotIsDropped) {
  for (int slot = 0; slot < MaxEnemyShots; slot++) Occupy(slot);
  Enemy(0, FireStraight, 5, 300.0f);
  Enemy(1, FireAimed, 5, 300.0f);
  RunFrame(80);
  // The blockers are kind 1 and the enemies fire kind 5, so any overwritten slot would show a 5.
  for (const GameObject& shot : enemyShots) EXPECT_EQ(shot.magicKind, 1);
}

TEST_F(EnemyFireTest, ShotsOnTheBandEdgeStayAndBeyondItAreFreed) {
  // With the camera at 200 the band runs from 200 - 64 = 136 to 200 + 964 = 1164 across.
  // Vertically it is -64 to 704, and the camera plays no part.
  cameraX = 200.0f;
  struct Case {
    float x, y;
    bool stays;
  } cases[] = {
      {500.0f, -64.0f, true},  {500.0f, -64.5f, false},  {500.0f, 704.0f, true},
      {500.0f, 704.5f, false}, {136.0f, 300.0f, true},   {135.5f, 300.0f, false},
      {1164.0f, 300.0f, true}, {1164.5f, 300.0f, false},
  };
  int slot = 0;
  for (const Case& c : cases) {
    GameObject& shot = enemyShots[slot++];
    shot.active = 1;
    shot.magicKind = 1;
    shot.speed = 0.0f;
    // With no speed the angle moves nothing; it is a marker that shows a freed slot has its angle
    // put back to 0.
    shot.angle = 1.0;
    shot.x = c.x;
    shot.y = c.y;
  }
  RunFrame(1);
  for (int i = 0; i < slot; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(enemyShots[i].active, cases[i].stays ? 1 : 0);
    EXPECT_EQ(enemyShots[i].angle, cases[i].stays ? 1.0 : 0.0);
  }
}

TEST_F(EnemyFireTest, ShotsAreDrawnWithTheirMagicImageAndPowerAsOpacity) {
  cameraX = 50.0f;
  struct Case {
    int kind, power, strength;
  } cases[] = {{1, 3, 90}, {2, 9, 255}, {3, 0, 0}, {5, -2, 0}, {1, 2000000000, 255}};
  // Slots 10, 13, 16, 19 and 22 leave gaps, so drawing cannot stop at the first free slot. The
  // slot number is also part of x, which ties each recorded call to its shot.
  int slot = 10;
  for (const Case& c : cases) {
    GameObject& shot = enemyShots[slot];
    shot.active = 1;
    shot.magicKind = c.kind;
    shot.power = c.power;
    shot.x = 100.0f + slot;
    shot.y = 200.0f;
    shot.angle = 0.25;
    slot += 3;
  }
  HeadlessClearCalls();
  DrawEnemyShots();
  // Shots with zero opacity are still drawn, so the count matches the cases.
  ASSERT_EQ(HeadlessCallCount(), 5);
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    const HeadlessCall& call = HeadlessCallAt(i);
    EXPECT_EQ(call.op, OpBlitRotated);
    EXPECT_EQ(call.handle, magicKinds[cases[i].kind].cellImages[0]);
    EXPECT_EQ(call.blendMode, BlendAlpha);
    EXPECT_EQ(call.blendStrength, cases[i].strength);
    EXPECT_EQ(call.x, 50.0f + 10 + 3 * i);
    EXPECT_EQ(call.y, 200.0f);
    EXPECT_EQ(call.scale, 1.0);
    EXPECT_EQ(call.angle, 0.25);
    EXPECT_EQ(call.transparent, 1);
    EXPECT_EQ(call.mirror, 0);
  }
  // A plain blit afterwards shows that the alpha blending was switched off again and does not leak
  // into later drawing.
  BlitImage(0, 0, 5, 0);
  EXPECT_EQ(HeadlessCallAt(HeadlessCallCount() - 1).blendMode, BlendNone);
}

TEST_F(EnemyFireTest, MagicKindWithNoRowNeverFiresNorIsReadFromOutsideTheTable) {
  // The values lie just past the end, just before the start, far outside, and at the lowest int,
  // which is written as a subtraction because its positive part does not fit in an int.
  const int badKinds[] = {8, -1, 1000, -2147483647 - 1};
  for (int bad : badKinds) {
    SCOPED_TRACE(bad);
    for (GameObject& shot : enemyShots) shot = GameObject{};
    Enemy(0, FireStraight, bad, 300.0f);
    Enemy(1, FireAimed, bad, 300.0f);
    Enemy(2, FireSpread, bad, 300.0f).burstCounter = 1;
    RunFrame(240);
    EXPECT_TRUE(ActiveSlots().empty());
    // A volley refused for its kind must not use up a fan position.
    EXPECT_EQ(enemies[2].burstCounter, 1);

    // The element fan takes its kinds from its own cycle, not the enemy.
    Enemy(3, FireElements, bad, 300.0f);
    // 360 is a multiple of 120 but not of 80, so only fans are due.
    RunFrame(360);
    EXPECT_EQ(ActiveSlots().size(), 3u);
    // Takes the enemies out before the drawing checks, and makes the next round start with three
    // enemies instead of four.
    enemyCount = 0;

    // A shot that somehow carries such a kind is neither flown nor drawn.
    enemyShots[20].active = 1;
    enemyShots[20].magicKind = bad;
    enemyShots[20].x = 300.0f;
    enemyShots[20].y = 300.0f;
    HeadlessClearCalls();
    DrawEnemyShots();
    // The three fan shots are drawn and slot 20 is skipped.
    EXPECT_EQ(HeadlessCallCount(), 3);
    RunFrame(361);
    EXPECT_EQ(enemyShots[20].active, 0);
  }
}

TEST_F(EnemyFireTest, StageResetFreesEveryShotAndRestartsEveryFan) {
  for (int slot = 0; slot < MaxEnemyShots; slot++) {
    Occupy(slot);
    enemyShots[slot].hitLeft = -3;
    enemyShots[slot].hitBottom = 3;
    enemyShots[slot].power = 4;
  }
  enemyCount = 2;
  enemies[1].burstCounter = 2;
  // Slot 99 is far beyond the count of 2, so the reset must not stop at enemyCount.
  enemies[99].burstCounter = 1;
  ResetEnemyShots();
  for (const GameObject& shot : enemyShots) {
    EXPECT_EQ(shot.active, 0);
    EXPECT_EQ(shot.x, 0.0f);
    EXPECT_EQ(shot.y, 0.0f);
    EXPECT_EQ(shot.magicKind, 0);
    EXPECT_EQ(shot.hitLeft, 0);
    EXPECT_EQ(shot.hitBottom, 0);
    // Power is left as it was: the reset clears position, kind and hit box, not the whole slot.
    EXPECT_EQ(shot.power, 4);
  }
  EXPECT_EQ(enemies[1].burstCounter, 0);
  EXPECT_EQ(enemies[99].burstCounter, 0);
}

// The kind file takes any magic number: kinds 1 to 4 name magic with no row.
TEST_F(EnemyFireTest, KindFileNamingMagicBeyondTheTableGivesEnemiesThatNeverFire) {
  UseData("enemy/bad_magic");
  ASSERT_EQ(ReadEnemyKinds(), 0);
  ASSERT_EQ(enemyKinds[1].shotMagic, 8);
  ASSERT_EQ(enemyKinds[2].shotMagic, -1);
  mapColumns = GridColumns;
  mapRows = StageRows;
  SetMagic(1, 4, 6.0f, 10, 100);
  SetMagic(2, 2, 5.0f, 11, 101);
  SetMagic(3, 3, 4.0f, 12, 102);
  enemyCount = 5;
  for (int i = 0; i < enemyCount; i++) {
    enemies[i].enemyKind = i + 1;  // straight, aimed, spread, elements, and a good straight
    enemies[i].x = 200.0f + 100.0f * i;
    enemies[i].y = 300.0f;
    ApplyEnemyKind(i);
  }
  frameCount = 240;  // both periods
  // Must run before the shots: the enemies start dormant here, and this call puts them in play
  // because they are inside the window.
  UpdateEnemies();
  UpdateEnemyShots();
  // Three shots from the elements enemy at x 500, then one from the good straight enemy. The three
  // with bad magic add nothing.
  ASSERT_EQ(ActiveSlots(), (std::vector<int>{0, 1, 2, 3}));
  for (int slot = 0; slot < 3; slot++)
    EXPECT_EQ(enemyShots[slot].x,
              500.0f + Step(enemyShots[slot].angle, enemyShots[slot].speed, true));
  EXPECT_EQ(enemyShots[3].magicKind, 2);
  HeadlessClearCalls();
  DrawEnemyShots();
  EXPECT_EQ(HeadlessCallCount(), 4);
}

}  // namespace

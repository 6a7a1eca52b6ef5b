#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "combat/combat.h"
#include "game_test.h"
#include "world/world.h"

namespace {

const ImageHandle BurstImage = 77;

class ExplosionTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    ResetExplosions();
    explosions[1].cellImages[1] = BurstImage;
  }
  std::vector<HeadlessCall> Draw() {
    HeadlessClearCalls();
    DrawExplosions();
    std::vector<HeadlessCall> calls;
    for (int i = 0; i < HeadlessCallCount(); i++) calls.push_back(HeadlessCallAt(i));
    return calls;
  }
  static int ActiveCount() {
    int n = 0;
    for (const GameObject& burst : explosions) n += burst.active;
    return n;
  }
};

int randomIntCalls = 0;
int CountingRandom(int) { return ++randomIntCalls, 0; }

TEST_F(ExplosionTest, RingStartsAtSlotOneAndDropsASpawnOnABusySlot) {
  // One spawn per frame, as defeats would come: ten fill the ring 1..9, 0.
  const int expectedSlot[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  for (int n = 0; n < 10; n++) {
    SpawnExplosion(100.0f + n, 200.0f);
    EXPECT_EQ(explosionCursor, expectedSlot[n]);
    EXPECT_EQ(explosions[expectedSlot[n]].active, 1);
    EXPECT_EQ(explosions[expectedSlot[n]].x, 100.0f + n);
    UpdateExplosions();
  }
  EXPECT_EQ(ActiveCount(), 10);

  // Slot 1 has had ten of its twenty updates: the eleventh is dropped, the
  // running burst is undisturbed, and the cursor has still moved on.
  int32_t timerBefore = explosions[1].timer;
  SpawnExplosion(999.0f, 999.0f);
  EXPECT_EQ(explosionCursor, 1);
  EXPECT_EQ(explosions[1].x, 100.0f);
  EXPECT_EQ(explosions[1].y, 200.0f);
  EXPECT_EQ(explosions[1].timer, timerBefore);
  EXPECT_EQ(ActiveCount(), 10);

  // A stage start clears the bursts but not the cursor.
  StartStage();
  EXPECT_EQ(ActiveCount(), 0);
  EXPECT_EQ(explosionCursor, 1);
  SpawnExplosion(5.0f, 6.0f);
  EXPECT_EQ(explosionCursor, 2);
  EXPECT_EQ(explosions[2].active, 1);
}

TEST_F(ExplosionTest, BurstGrowsAndFadesOverTwentyUpdatesAtARandomWholeRadianRotation) {
  randomIntCalls = 0;
  HeadlessSetRandomSource(CountingRandom);
  cameraX = 40.0f;
  explosions[1].angle = 2.5;  // left over from an earlier burst
  srand(1234);
  int r = rand();
  double rotation = static_cast<double>((r % 624) / 100);
  SeedExplosionRandom(1234);

  SpawnExplosion(300.0f, 250.0f);
  ASSERT_EQ(explosionCursor, 1);
  for (int t = 0; t <= 18; t++) {
    UpdateExplosions();
    std::vector<HeadlessCall> calls = Draw();
    ASSERT_EQ(calls.size(), 1u) << "t " << t;
    const HeadlessCall& call = calls[0];
    EXPECT_EQ(call.op, OpBlitRotated);
    EXPECT_EQ(call.handle, BurstImage);
    EXPECT_EQ(call.blendMode, BlendAlpha);
    EXPECT_EQ(call.blendStrength, 255 - 8 * t);
    EXPECT_DOUBLE_EQ(call.scale, 0.5 + 0.05 * t);
    EXPECT_EQ(call.angle, t == 0 ? 2.5 : rotation) << "the new rotation shows from t 1";
    EXPECT_EQ(call.x, 260.0f);
    EXPECT_EQ(call.y, 250.0f);
    EXPECT_EQ(call.transparent, 1);
    EXPECT_EQ(call.mirror, 0);
  }
  EXPECT_EQ(explosions[1].alpha, 111);
  EXPECT_DOUBLE_EQ(explosions[1].scale, 1.4);

  UpdateExplosions();  // t 19 frees the slot before it is drawn again
  EXPECT_EQ(explosions[1].active, 0);
  EXPECT_EQ(explosions[1].timer, 0);
  EXPECT_TRUE(Draw().empty());
  EXPECT_EQ(randomIntCalls, 0) << "the rotation comes from the C library, not the platform";

  // The blend is switched off again after each burst.
  BlitImage(0, 0, 5, 0);
  EXPECT_EQ(HeadlessCallAt(HeadlessCallCount() - 1).blendMode, BlendNone);
}

TEST_F(ExplosionTest, BurstSpawnedAfterTheUpdateShowsWhatItsSlotStillHolds) {
  // A hit on the player spawns after the update: drawn once as the slot is.
  explosionCursor = 0;
  explosions[1].angle = 3.0;
  SpawnExplosion(10.0f, 20.0f);
  std::vector<HeadlessCall> calls = Draw();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].blendStrength, 255);
  EXPECT_EQ(calls[0].scale, 1.0);
  EXPECT_EQ(calls[0].angle, 3.0);

  for (int t = 0; t < 20; t++) UpdateExplosions();
  explosionCursor = 0;
  SpawnExplosion(10.0f, 20.0f);
  calls = Draw();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].blendStrength, 103);
  EXPECT_DOUBLE_EQ(calls[0].scale, 1.45);
}

TEST_F(ExplosionTest, ResetClearsBurstsAndKeepsPositionRotationAndCursor) {
  explosionCursor = 6;
  explosions[7] = GameObject{};
  explosions[7].active = 1;
  explosions[7].timer = 12;
  explosions[7].x = 1.0f;
  explosions[7].y = 2.0f;
  explosions[7].angle = 4.0;
  explosions[7].scale = 1.1;
  explosions[7].alpha = 159;
  ResetExplosions();
  EXPECT_EQ(explosions[7].active, 0);
  EXPECT_EQ(explosions[7].timer, 0);
  EXPECT_EQ(explosions[7].scale, 1.0);
  EXPECT_EQ(explosions[7].alpha, 255);
  EXPECT_EQ(explosions[7].x, 1.0f);
  EXPECT_EQ(explosions[7].y, 2.0f);
  EXPECT_EQ(explosions[7].angle, 4.0);
  EXPECT_EQ(explosionCursor, 6);
  EXPECT_EQ(explosions[1].cellImages[1], BurstImage);
}

// The rotation keeps the C library's generator: the same numbers as rand()
// after the same srand(), and rand()'s seed 1 when the game set none.
TEST(ExplosionRandomTest, DrawsWhatTheCLibraryDrawsForTheSameSeed) {
  const unsigned seeds[] = {1u, 0u, 7u, 1234u, 0x80000005u, 0xFFFFFFFFu};
  for (unsigned seed : seeds) {
    srand(seed);
    SeedExplosionRandom(seed);
    for (int i = 0; i < 2000; i++)
      ASSERT_EQ(ExplosionRandom(), rand()) << "seed " << seed << ", draw " << i;
  }
  ResetGameState();
  srand(1);
  for (int i = 0; i < 50; i++) ASSERT_EQ(ExplosionRandom(), rand()) << "unseeded, draw " << i;
}

}  // namespace

/*
 * Checks the player's health against a headless backend that records draw and music calls: the
 * health bar, the player's picture, the blinking and end of invulnerability, and defeat by falling
 * or by running out of health. The tests set shared globals such as health, cameraX and player,
 * then call one draw function or run whole frames, and read back the records and the globals.
 * Records pile up until HeadlessClearCalls(), so tests that count draws clear them just before the
 * step they measure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "test_player.h"

namespace {

class PlayerHealthTest : public PlayerTest {
 protected:
  // Tells the player's pictures from other rotated blits by their handles, 100 to 115. The records
  // are copied, so the list stays valid after the next clear.
  std::vector<HeadlessCall> PlayerDraws() const {
    std::vector<HeadlessCall> draws;
    for (int i = 0; i < HeadlessCallCount(); i++) {
      const HeadlessCall& call = HeadlessCallAt(i);
      if (call.op == OpBlitRotated && call.handle >= 100 && call.handle < 116)
        draws.push_back(call);
    }
    return draws;
  }
};

TEST_F(PlayerHealthTest, HealthBarWidthAndColourFollowTheHealth) {
  const Colour green = RgbColor(0, 255, 0), yellow = RgbColor(255, 255, 0),
               red = RgbColor(255, 0, 0);
  struct Case {
    int32_t health;
    int width;
    Colour colour;
  };
  // Widths are health * 64 / 50 cut towards zero: 49 gives 62.72, so 62, and -5 gives -6.4, so -6.
  // Green reaches down to 30 and yellow down to 15.
  const Case cases[] = {{50, 64, green},  {49, 62, green}, {30, 38, green}, {29, 37, yellow},
                        {15, 19, yellow}, {14, 17, red},   {1, 1, red},     {0, 0, red},
                        {-5, -6, red}};  // a hit below zero: drawn once, right edge left of 0
  for (const Case& c : cases) {
    HeadlessClearCalls();
    health = c.health;
    DrawHealthBar();
    ASSERT_EQ(HeadlessCallCount(), 2);
    const HeadlessCall& bar = HeadlessCallAt(0);
    EXPECT_EQ(bar.op, OpFillBox);
    EXPECT_EQ(bar.x, 0.0f);
    EXPECT_EQ(bar.y, 0.0f);
    EXPECT_EQ(bar.x2, c.width) << "health " << c.health;
    EXPECT_EQ(bar.y2, 16);
    EXPECT_EQ(bar.colour, c.colour) << "health " << c.health;
    const HeadlessCall& frame = HeadlessCallAt(1);
    EXPECT_EQ(frame.op, OpBlit);
    EXPECT_EQ(frame.handle, healthFrameImage);
    EXPECT_EQ(frame.x, 0.0f);
    EXPECT_EQ(frame.y, 0.0f);
    EXPECT_EQ(frame.transparent, 1);
  }
}

TEST_F(PlayerHealthTest, HealthBarSurvivesAnUnsetMaximumAndExtremeHealth) {
  maxHealth = 0;
  DrawHealthBar();
  ASSERT_NE(LastBoxAt(0), nullptr);
  EXPECT_EQ(LastBoxAt(0)->x2, 0);
  maxHealth = 50;
  // Scaled to the bar this is about -2.7 billion, too low for 32 bits; wrapped round, it would
  // become a wide positive bar.
  health = INT32_MIN;
  DrawHealthBar();
  ASSERT_NE(LastBoxAt(0), nullptr);
  EXPECT_EQ(LastBoxAt(0)->x2, INT32_MIN) << "held at the far left, so nothing is drawn";
}

TEST_F(PlayerHealthTest, PlayerIsDrawnCentredInTheViewMirroredWhenFacingRight) {
  Land();
  cameraX = 40.25f;
  for (int facingRight : {1, 0}) {
    player.facingRight = static_cast<Flag>(facingRight);
    player.animFrame = 5;
    HeadlessClearCalls();
    DrawPlayer();
    std::vector<HeadlessCall> draws = PlayerDraws();
    ASSERT_EQ(draws.size(), 1u);
    // The handle is 100 plus the animation cell, here 5.
    EXPECT_EQ(draws[0].handle, 105);
    EXPECT_EQ(draws[0].x, 100.0f - 40.25f);
    EXPECT_EQ(draws[0].y, RestingY);
    EXPECT_EQ(draws[0].scale, 1.0);
    EXPECT_EQ(draws[0].angle, 0.0);
    EXPECT_EQ(draws[0].transparent, 1);
    EXPECT_EQ(draws[0].mirror, facingRight);
    EXPECT_EQ(draws[0].blendMode, BlendNone);
  }
}

TEST_F(PlayerHealthTest, AnInvulnerablePlayerShowsOnlyOnEveryFifthFrameInAdditiveBlend) {
  Land();
  // The clock stands still at the moment of the hit, so the invulnerability can't run out during
  // the twelve frames.
  HeadlessSetClock(2000);
  player.hurt = 1;
  player.timer = 2000;
  std::vector<int> shownOn;
  for (int i = 0; i < 12; i++) {
    HeadlessClearCalls();
    Frame();
    std::vector<HeadlessCall> draws = PlayerDraws();
    if (draws.empty()) continue;
    ASSERT_EQ(draws.size(), 1u);
    shownOn.push_back(frameCount);
    EXPECT_EQ(draws[0].blendMode, BlendAdd);
    EXPECT_EQ(draws[0].blendStrength, 200);
    ASSERT_NE(LastBoxAt(20), nullptr);
    EXPECT_EQ(LastBoxAt(20)->blendMode, BlendNone) << "the blend is reset after the player";
  }
  // Land() ran 20 frames before, so frames 21..32 ran here.
  EXPECT_EQ(shownOn, (std::vector<int>{25, 30}));
  EXPECT_EQ(player.hurt, 1);
}

TEST_F(PlayerHealthTest, InvulnerabilityLastsThroughTheFrameAtExactlyOneSecond) {
  struct Case {
    int32_t hitAt;
    int32_t now;
    int hurt;
  };
  // 1000 ms after the hit the player is still invulnerable, at 1001 no longer. The wrapped pairs
  // are 1000 and 1001 ms apart as well, if the difference is taken modulo 2^32.
  const Case cases[] = {
      {5000, 5999, 1},
      {5000, 6000, 1},
      {5000, 6001, 0},
      {INT32_MAX - 100, INT32_MIN + 899, 1},  // across the clock's wrap-around
      {INT32_MAX - 100, INT32_MIN + 900, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Land();
    player.hurt = 1;
    player.timer = c.hitAt;
    HeadlessSetClock(c.now);
    Frame();
    EXPECT_EQ(player.hurt, c.hurt) << c.hitAt << " -> " << c.now;
  }
}

TEST_F(PlayerHealthTest, FallingPastTheBottomEndsThePlayOnceWithTheGameOverMusic) {
  player.x = 300.0f;
  // The speed grows before the move, so y goes 718 + 2 = 720, then 720 + 3 = 723, and one frame
  // ends exactly on the bound.
  player.y = 718.0f;
  player.vy = 1.0f;
  HeadlessSetClock(4321);
  Frame();
  EXPECT_EQ(player.y, 720.0f);
  EXPECT_EQ(scene, ScenePlaying) << "exactly 720 is still in the world";
  HeadlessClearCalls();
  Frame();
  EXPECT_EQ(player.y, 723.0f);
  EXPECT_EQ(scene, SceneGameOver);
  EXPECT_EQ(health, 0);
  EXPECT_EQ(sceneTimer, 4321);
  EXPECT_EQ(CountCalls(OpMusicHalt, -1), 1);
  EXPECT_EQ(CountCalls(OpMusicStart, gameOverMusic), 1);
  EXPECT_EQ(HeadlessMusicPlayType(), PlayBackground);
  // The frame still finishes and shows the empty health bar.
  ASSERT_NE(LastBoxAt(0), nullptr);
  EXPECT_EQ(LastBoxAt(0)->x2, 0);
  // The records aren't cleared here, so a defeat handled a second time would raise the count of
  // music starts to 2.
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(CountCalls(OpMusicStart, gameOverMusic), 1);
  EXPECT_EQ(scene, SceneGameOver);
}

TEST_F(PlayerHealthTest, NoHealthLeftIsADefeatAndAlsoEndsAnOldInvulnerability) {
  struct Case {
    int32_t health;
    bool defeated;
  };
  for (const Case& c : {Case{1, false}, Case{0, true}, Case{-7, true}}) {
    SetUp();
    Land();
    HeadlessSetClock(10000);
    player.hurt = 1;
    // The hit is 2000 ms old, so hurt has to end in this frame even when the same frame is a
    // defeat.
    player.timer = 8000;
    health = c.health;
    Frame();
    EXPECT_EQ(scene, c.defeated ? SceneGameOver : ScenePlaying) << c.health;
    EXPECT_EQ(health, c.defeated ? 0 : c.health);
    EXPECT_EQ(player.hurt, 0);
  }
}

}  // namespace

/*
 * Checks the player's magic shots from key press to removal: aim, choice of kind and slot,
 * cooldown and its bar, culling outside the view, drawing and reset. Shots live in the fixed pool
 * playerShots, where active marks a used slot; free slots are re-aimed each frame, so a cast finds
 * its angle already there. Within a frame, culling comes before the move and drawing after it,
 * which decides when a leaving shot disappears. Most tests run whole frames after Land(); a few
 * call the update, draw or reset function alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "test_player.h"

namespace {

class PlayerMagicTest : public PlayerTest {
 protected:
  // A shot standing still at (x, y), so that only the culling can move it.
  static void PlaceShot(int slot, float x, float y, int32_t kind = 1) {
    GameObject& shot = playerShots[slot];
    shot.active = 1;
    shot.x = x;
    shot.y = y;
    shot.magicKind = kind;
    shot.power = 3;
    shot.speed = 0.0f;
    shot.hitLeft = shot.hitTop = -12;
    shot.hitRight = shot.hitBottom = 12;
  }
  // Gives -1 when no box was drawn at y 20, so a missing bar can't pass for an empty one of width
  // 0.
  static int CooldownBarWidth() {
    const HeadlessCall* bar = LastBoxAt(20);
    return bar ? bar->x2 : -1;
  }
};

TEST_F(PlayerMagicTest, AimFollowsFacingAndTiltsTowardsTopOrBottomOnEitherSide) {
  struct Case {
    bool facingLeft;        // facing before the cast frame
    std::vector<int> keys;  // held in the cast frame, with S pressed
    double angle;
  };
  const double upRight = -0.785, left = -3.14;
  // y grows downwards, so facing right Up takes 0.785 off the angle. Facing left the base is about
  // half a turn and the sign flips: -3.14 + 0.785 = -2.355, whose sine is still negative, so the
  // shot still goes up.
  const Case cases[] = {
      {false, {}, 0.0},
      {false, {KeyUp}, upRight},
      {false, {KeyDown}, 0.785},
      {false, {KeyUp, KeyDown}, upRight},  // up wins
      {true, {KeyLeft}, left},
      {true, {KeyLeft, KeyUp}, left + 0.785},    // -2.355: up and left
      {true, {KeyLeft, KeyDown}, left - 0.785},  // -3.925: down and left
      // Turning in the cast frame: the base still faces the old way while the
      // tilt already uses the new facing.
      {false, {KeyLeft, KeyUp}, 0.785},
      {true, {KeyRight, KeyUp}, left - 0.785},
  };
  for (const Case& c : cases) {
    SetUp();
    Land();
    Keys({c.facingLeft ? KeyLeft : KeyRight});
    Frames(2);  // the angle follows the facing one frame late
    std::vector<int> keys = c.keys;
    keys.push_back(KeyS);
    HeadlessReleaseAll();
    for (int key : keys) HeadlessSetKey(key, 1);
    Frame();
    ASSERT_EQ(ActiveShots(), 1);
    const GameObject& shot = playerShots[0];
    EXPECT_DOUBLE_EQ(shot.angle, c.angle) << "case with " << c.keys.size() << " keys";
    // It has already moved one step from the player along its angle (the
    // player moved before it was cast and not after).
    float a = static_cast<float>(c.angle);
    // The comparison is exact, so the same roundings are repeated here: the angle goes through
    // float, the cosine is taken in double, and its result is cut to float before it is multiplied
    // by the speed of 8.
    EXPECT_EQ(shot.x, player.x + static_cast<float>(std::cos(double{a})) * 8.0f);
    EXPECT_EQ(shot.y, player.y + static_cast<float>(std::sin(double{a})) * 8.0f);
  }
}

TEST_F(PlayerMagicTest, ACastTakesItsKindsValuesAndTheLowestFreeSlot) {
  Land();
  // Slot 0 is taken by hand, so the cast has to land in slot 1.
  playerShots[0].active = 1;
  playerShots[0].x = 300.0f;
  playerShots[0].y = 300.0f;
  Keys({KeyC});
  Frame();
  const GameObject& shot = playerShots[1];
  EXPECT_EQ(shot.active, 1);
  EXPECT_EQ(shot.magicKind, 2);
  EXPECT_EQ(shot.power, 4);
  EXPECT_EQ(shot.speed, 6.0f);
  EXPECT_EQ(shot.x, player.x + 6.0f);
  EXPECT_EQ(shot.y, player.y);
  EXPECT_EQ(shot.hitLeft, -12);
  EXPECT_EQ(shot.hitRight, 12);
  EXPECT_EQ(shot.hitTop, -12);
  EXPECT_EQ(shot.hitBottom, 12);
  EXPECT_EQ(shot.facingRight, 0);
  EXPECT_EQ(magicCooldown, -20);
}

TEST_F(PlayerMagicTest, HoldingACastKeyCastsOnceAndAPressDuringTheCooldownIsLost) {
  Land();
  Keys({KeyS});
  // 40 frames outlast the 20-frame cooldown, so it is the missing new press, not the cooldown,
  // that prevents a second shot.
  Frames(40);
  EXPECT_EQ(ActiveShots(), 1);
  Keys({});
  Frame();
  Keys({KeyS});
  Frame();
  EXPECT_EQ(ActiveShots(), 2);
  // Released and pressed again too soon: lost, not queued.
  Keys({});
  Frame();
  Keys({KeyS});
  // The cooldown ends while the key is still down. The first shot has then moved 73 steps of 8
  // from x 100 to 684, well inside the view, so the count of 2 isn't lowered by culling.
  Frames(30);
  EXPECT_EQ(ActiveShots(), 2);
}

TEST_F(PlayerMagicTest, FireComesBeforeWindBeforeIceAndTheOtherPressesAreLost) {
  struct Case {
    std::vector<int> keys;
    int32_t element;
  };
  // S casts kind 1, C kind 2 and Z kind 3; the lowest kind pressed wins.
  const Case cases[] = {{{KeyS, KeyZ}, 1}, {{KeyC, KeyZ}, 2}, {{KeyS, KeyC, KeyZ}, 1}, {{KeyZ}, 3}};
  for (const Case& c : cases) {
    SetUp();
    Land();
    HeadlessReleaseAll();
    for (int key : c.keys) HeadlessSetKey(key, 1);
    Frames(30);  // still held after the cooldown: no second cast
    EXPECT_EQ(ActiveShots(), 1);
    EXPECT_EQ(playerShots[0].magicKind, c.element);
  }
}

TEST_F(PlayerMagicTest, CooldownLastsTwentyFramesAndItsBarFillsFromEmptyToFull) {
  // One run presses a frame too early, the other in the first frame that may cast again.
  for (int pressAt : {19, 20}) {
    SetUp();
    Land();
    Keys({KeyS});
    HeadlessClearCalls();
    Frame();  // frame F
    ASSERT_EQ(ActiveShots(), 1);
    EXPECT_EQ(CooldownBarWidth(), 0);
    Keys({});
    // magicCooldown climbs from -20 by one a frame, and the bar shows (magicCooldown + 20) * 64 /
    // 20, cut to a whole number: at F+1 that is 3.2, so 3.
    for (int k = 1; k < pressAt; k++) {
      HeadlessClearCalls();
      Frame();
      EXPECT_EQ(CooldownBarWidth(), k * 64 / 20) << "frame F+" << k;
    }
    Keys({KeyS});
    HeadlessClearCalls();
    Frame();
    if (pressAt == 20) {
      // The count reaches 0 before the cast is checked, so the shot leaves in this very frame, and
      // the bar is drawn empty because the cast has set the count back to -20.
      EXPECT_EQ(ActiveShots(), 2) << "ready again in frame F+20";
      EXPECT_EQ(CooldownBarWidth(), 0);
    } else {
      EXPECT_EQ(ActiveShots(), 1) << "frame F+19 is one too early";
      EXPECT_EQ(CooldownBarWidth(), 60);
      HeadlessClearCalls();
      Frame();
      EXPECT_EQ(CooldownBarWidth(), 64);
      EXPECT_EQ(ActiveShots(), 1) << "the early press was not queued";
    }
  }
}

TEST_F(PlayerMagicTest, CooldownBarIsAYellowBoxUnderTheHealthFrame) {
  magicCooldown = 0;
  DrawPlayerShots();
  ASSERT_EQ(HeadlessCallCount(), 2);
  const HeadlessCall& bar = HeadlessCallAt(0);
  EXPECT_EQ(bar.op, OpFillBox);
  EXPECT_EQ(bar.x, 0.0f);
  EXPECT_EQ(bar.y, 20.0f);
  EXPECT_EQ(bar.x2, 64);
  EXPECT_EQ(bar.y2, 36);
  EXPECT_EQ(bar.colour, RgbColor(255, 255, 0));
  const HeadlessCall& frame = HeadlessCallAt(1);
  EXPECT_EQ(frame.op, OpBlit);
  EXPECT_EQ(frame.handle, healthFrameImage);
  EXPECT_EQ(frame.x, 0.0f);
  EXPECT_EQ(frame.y, 20.0f);
  EXPECT_EQ(frame.transparent, 1);
}

TEST_F(PlayerMagicTest, ShotsBeyondTheViewAndItsMarginAreFreedAndThoseOnTheBoundStay) {
  struct Case {
    float x, y, camera;
    bool stays;
  };
  // The next float after 964 is about 0.00006 higher. Less the camera's 0.00004 it leaves about
  // 964.00002, which is nearer to 964 than to that next float.
  const float justAbove964 = std::nextafter(964.0f, 1000.0f);
  // The bounds, measured from the camera, are -64 and 964 across and -64 and 704 down, and a shot
  // exactly on one stays: 1964 - 1000 = 964.
  const Case cases[] = {
      {1964.0f, 300, 1000, true},
      {1964.5f, 300, 1000, false},
      {936.0f, 300, 1000, true},
      {935.5f, 300, 1000, false},
      {500, -64.0f, 0, true},
      {500, -64.5f, 0, false},
      {500, 704.0f, 0, true},
      {500, 704.5f, 0, false},
      // The distance is taken in double: in float it would round to 964.
      {justAbove964, 300, 0.00004f, false},
  };
  for (const Case& c : cases) {
    SetUp();
    cameraX = c.camera;
    PlaceShot(5, c.x, c.y, 3);
    UpdatePlayerMagic();
    const GameObject& shot = playerShots[5];
    EXPECT_EQ(shot.active, c.stays ? 1 : 0) << c.x << "," << c.y;
    if (!c.stays) {
      EXPECT_EQ(shot.x, 0.0f);
      EXPECT_EQ(shot.y, 0.0f);
      EXPECT_EQ(shot.power, 0);
      EXPECT_EQ(shot.speed, 0.0f);
      // The OR is 0 only if all four edges are 0, negative ones included.
      EXPECT_EQ(shot.hitLeft | shot.hitRight | shot.hitTop | shot.hitBottom, 0);
      EXPECT_EQ(shot.magicKind, 3) << "the kind is left as it was";
    }
  }
}

TEST_F(PlayerMagicTest, AShotThatLeavesIsDrawnOnceMoreAndFreedInTheNextFrame) {
  Land();
  PlaceShot(0, 960.0f, 300.0f, 1);
  // 960 lies inside the bound when this frame culls; the move to 968 comes later, so the shot goes
  // only in the next frame.
  playerShots[0].speed = 8.0f;
  playerShots[0].angle = 0.0;
  HeadlessClearCalls();
  Frame();
  EXPECT_EQ(playerShots[0].x, 968.0f);
  EXPECT_EQ(CountCalls(OpBlitRotated, 201), 1);
  HeadlessClearCalls();
  Frame();
  EXPECT_EQ(playerShots[0].active, 0);
  EXPECT_EQ(CountCalls(OpBlitRotated, 201), 0);
}

TEST_F(PlayerMagicTest, AFullPoolDropsTheCastWithoutStartingTheCooldown) {
  Land();
  for (int i = 0; i < MaxPlayerShots; i++) PlaceShot(i, 500.0f, 300.0f);
  Keys({KeyS});
  Frame();
  EXPECT_EQ(magicCooldown, 0);
  EXPECT_EQ(ActiveShots(), MaxPlayerShots);
  // With one gap in the pool, the next cast must take exactly this slot. It works at once because
  // the dropped cast left the cooldown at 0.
  playerShots[7].active = 0;
  Keys({});
  Frame();
  Keys({KeyZ});
  Frame();
  EXPECT_EQ(playerShots[7].active, 1);
  EXPECT_EQ(playerShots[7].magicKind, 3);
  EXPECT_EQ(magicCooldown, -20);
}

TEST_F(PlayerMagicTest, ShotsInFlightKeepTheirAngleWhileFreeSlotsFollowTheAim) {
  Land();
  PlaceShot(0, 500.0f, 300.0f);
  playerShots[0].angle = 1.0;
  Keys({KeyUp});
  Frame();
  EXPECT_EQ(playerShots[0].angle, 1.0);
  for (int i = 1; i < MaxPlayerShots; i++) ASSERT_EQ(playerShots[i].angle, -0.785) << i;
}

TEST_F(PlayerMagicTest, ShotsAreDrawnAtTheirPlaceWithAnOpacityFromTheirPower) {
  struct Case {
    int32_t power;
    int strength;
  };
  cameraX = 100.5f;
  // The strength is power * 30 held at 255: 8 gives 240, while 9 would give 270. A shot with power
  // 0 is still drawn, at strength 0.
  const Case cases[] = {{1, 30}, {8, 240}, {9, 255}, {0, 0}};
  for (int i = 0; i < 4; i++) {
    PlaceShot(i, 300.0f + i, 200.0f, 2);
    playerShots[i].power = cases[i].power;
    playerShots[i].angle = 0.5;
  }
  PlaceShot(4, 300.0f, 200.0f, 9);  // no such magic kind: nothing drawn
  PlaceShot(5, 300.0f, 200.0f, -1);
  DrawPlayerShots();
  std::vector<HeadlessCall> draws;
  for (int i = 0; i < HeadlessCallCount(); i++) {
    if (HeadlessCallAt(i).op == OpBlitRotated) draws.push_back(HeadlessCallAt(i));
  }
  ASSERT_EQ(draws.size(), 4u);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(draws[i].handle, 202);
    EXPECT_EQ(draws[i].x, 300.0f + i - 100.5f);
    EXPECT_EQ(draws[i].y, 200.0f);
    EXPECT_EQ(draws[i].scale, 1.0);
    EXPECT_EQ(draws[i].angle, 0.5);
    EXPECT_EQ(draws[i].transparent, 1);
    EXPECT_EQ(draws[i].mirror, 0);
    EXPECT_EQ(draws[i].blendMode, BlendAlpha);
    EXPECT_EQ(draws[i].blendStrength, cases[i].strength) << "power " << cases[i].power;
  }
  ASSERT_NE(LastBoxAt(20), nullptr);
  EXPECT_EQ(LastBoxAt(20)->blendMode, BlendNone) << "the blend is reset after each shot";
}

TEST_F(PlayerMagicTest, ResetFreesEverySlotAndLeavesTheKind) {
  PlaceShot(3, 10.0f, 20.0f, 2);
  // Angle and facing get values other than 0 so that the reset can be seen to clear them.
  playerShots[3].angle = 2.0;
  playerShots[3].facingRight = 1;
  ResetPlayerShots();
  const GameObject& shot = playerShots[3];
  EXPECT_EQ(shot.active, 0);
  EXPECT_EQ(shot.facingRight, 0);
  EXPECT_EQ(shot.x, 0.0f);
  EXPECT_EQ(shot.y, 0.0f);
  EXPECT_EQ(shot.angle, 0.0);
  EXPECT_EQ(shot.power, 0);
  EXPECT_EQ(shot.speed, 0.0f);
  EXPECT_EQ(shot.hitLeft | shot.hitRight | shot.hitTop | shot.hitBottom, 0);
  EXPECT_EQ(shot.magicKind, 2);
}

TEST_F(PlayerMagicTest, ABrokenCastBindingNeverCastsAndABrokenAimBindingCountsAsHeld) {
  Land();
  // Broken only after Land(), so that its frames add no messages to the count below.
  keyConfig.fire = -1;
  keyConfig.down = 16;
  Keys({KeyS});
  Frame();
  EXPECT_EQ(ActiveShots(), 0);
  // Down is asked for every free slot: 50 messages, plus one for fire.
  EXPECT_EQ(CountMessages("CheckStatePadに渡した値が不正です\n"), MaxPlayerShots + 1);
  // Down counts as held although its key isn't pressed, so the aim tilts downwards.
  EXPECT_EQ(playerShots[0].angle, 0.785);
  Keys({KeyZ});
  Frame();
  // The refused fire press started no cooldown and took no slot, so ice can be cast in the very
  // next frame, from slot 0 and with the same tilt.
  EXPECT_EQ(playerShots[0].magicKind, 3);
  EXPECT_DOUBLE_EQ(playerShots[0].angle, 0.785);
}

}  // namespace

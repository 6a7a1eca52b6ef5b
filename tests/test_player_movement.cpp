#include <gtest/gtest.h>

#include <vector>

#include "test_player.h"

namespace {

using PlayerMovementTest = PlayerTest;

TEST_F(PlayerMovementTest, ResetPlacesThePlayerAndKeepsWhatCarriesOver) {
  player.vx = 3.0f;
  player.vy = 16.0f;
  player.hurt = 1;
  player.timer = 1234;
  player.animFrame = 6;
  player.angle = -3.14;
  player.contacts.belowCentre = 1;
  player.facingRight = 0;
  player.airborne = player.walking = 1;
  player.nextX = player.nextY = 9.0f;
  ResetPlayer();
  EXPECT_EQ(player.x, 100.0f);
  EXPECT_EQ(player.y, 400.0f);
  EXPECT_EQ(player.facingRight, 1);
  EXPECT_EQ(player.airborne, 0);
  EXPECT_EQ(player.walking, 0);
  EXPECT_EQ(player.nextX, 0.0f);
  EXPECT_EQ(player.nextY, 0.0f);
  EXPECT_EQ(player.speed, 4.0f);
  EXPECT_EQ(player.jumpPower, 20.0f);
  EXPECT_EQ(player.hitLeft, -12);
  EXPECT_EQ(player.hitRight, 12);
  EXPECT_EQ(player.hitTop, -20);
  EXPECT_EQ(player.hitBottom, 23);
  // A new stage starts with the speeds, hurt time and cell of the last one.
  EXPECT_EQ(player.vx, 3.0f);
  EXPECT_EQ(player.vy, 16.0f);
  EXPECT_EQ(player.hurt, 1);
  EXPECT_EQ(player.timer, 1234);
  EXPECT_EQ(player.animFrame, 6);
  EXPECT_EQ(player.angle, -3.14);
  EXPECT_EQ(player.contacts.belowCentre, 1);
}

TEST_F(PlayerMovementTest, FallStopsShortThenCreepsDownToRestOnTheTileEdge) {
  Floor();
  // Falling from 400: the candidate at vy 11 would reach into the ground, so
  // the player stops at 455, then steps down by 1 and rests with y + 24 = 480.
  const std::vector<float> expectedY = {401, 403, 406, 410, 415, 421, 428, 436,
                                        445, 455, 455, 456, 456, 456, 456};
  const std::vector<int> expectedAirborne = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0};
  for (size_t i = 0; i < expectedY.size(); i++) {
    Frame();
    EXPECT_EQ(player.y, expectedY[i]) << "frame " << i + 1;
    EXPECT_EQ(player.airborne, expectedAirborne[i]) << "frame " << i + 1;
  }
  // Resting: every frame the candidate one pixel lower touches and is refused.
  for (int i = 0; i < 5; i++) {
    Frame();
    EXPECT_EQ(player.y, RestingY);
    EXPECT_EQ(player.vy, 0.0f);
    EXPECT_EQ(player.nextY, RestingY + 1.0f);
    EXPECT_EQ(player.airborne, 0);
  }
}

TEST_F(PlayerMovementTest, GravityIsCappedBeforeTheIncrementSoTheFallAlternates16And15) {
  std::vector<float> vy;
  for (int i = 0; i < 24; i++) {
    Frame();
    vy.push_back(player.vy);
  }
  const std::vector<float> expected = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                       13, 14, 15, 16, 15, 16, 15, 16, 15, 16, 15, 16};
  EXPECT_EQ(vy, expected);
  EXPECT_EQ(scene, ScenePlaying);
}

TEST_F(PlayerMovementTest, JumpFromRestRises190PixelsHangsOneFrameAndFalls) {
  Land();
  Keys({KeyX});
  Frame();
  EXPECT_EQ(player.vy, -20.0f);
  EXPECT_EQ(player.y, RestingY);
  Keys({});
  std::vector<float> steps;
  for (int i = 0; i < 23; i++) {
    float before = player.y;
    Frame();
    steps.push_back(player.y - before);
  }
  std::vector<float> expected;
  for (int rise = 19; rise >= 1; rise--) expected.push_back(-rise);
  for (float fall : {0, 1, 2, 3}) expected.push_back(fall);
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(player.y, RestingY - 190.0f + 6.0f);
}

TEST_F(PlayerMovementTest, HoldingJumpJumpsAgainAtEveryLandingEvenAboveTheGround) {
  Floor();
  Keys({KeyX});
  std::vector<int> jumpFrames;
  std::vector<float> jumpY;
  for (int frame = 1; frame <= 130; frame++) {
    Frame();
    if (player.vy == -20.0f) {
      jumpFrames.push_back(frame);
      jumpY.push_back(player.y);
    }
  }
  // Each jump starts in the frame a landing candidate first touches the
  // ground, still above it: at 455 from the drop, then at 447 because the
  // capped fall (15, 16, 15...) does not retrace the rise.
  EXPECT_EQ(jumpFrames, (std::vector<int>{11, 51, 92}));
  EXPECT_EQ(jumpY, (std::vector<float>{455, 447, 455}));
}

TEST_F(PlayerMovementTest, JumpingIntoACeilingStopsTheRiseAtOnce) {
  Land();
  for (int c = 0; c < GridColumns; c++) Solid(c, 10);  // bottom at y 352
  Keys({KeyX});
  Frame();
  Keys({});
  float lowest = player.y;
  for (int i = 0; i < 8; i++) {
    Frame();
    if (player.vy == 0.0f && player.y < RestingY) break;
  }
  EXPECT_EQ(player.vy, 0.0f);
  EXPECT_EQ(player.y, 386.0f) << "rising 19, 18, 17, 16, and the 15 would reach into the tile";
  EXPECT_GE(player.y + player.hitTop, 352.0f);
  EXPECT_LT(player.y, lowest);
  float top = player.y;
  Frame();
  EXPECT_EQ(player.vy, 1.0f);
  EXPECT_EQ(player.y, top + 1.0f);
}

TEST_F(PlayerMovementTest, WallsStopThePlayerShortByLessThanAStep) {
  struct Case {
    float startX;
    int key;
    int wallColumn;
    float stopX;
  };
  // Right wall at x 320, left wall ending at x 127.
  const Case cases[] = {
      {100, KeyRight, 10, 304}, {101, KeyRight, 10, 305}, {103, KeyRight, 10, 307},
      {200, KeyLeft, 3, 140},   {201, KeyLeft, 3, 141},   {203, KeyLeft, 3, 143},
  };
  for (const Case& c : cases) {
    SetUp();
    Land();
    Wall(c.wallColumn);
    player.x = c.startX;
    Keys({c.key});
    Frames(60);
    EXPECT_EQ(player.x, c.stopX) << c.startX;
    float step = c.key == KeyRight ? 4.0f : -4.0f;
    EXPECT_EQ(player.vx, step) << "the held key sets the speed again after the cancel";
    EXPECT_EQ(player.nextX, c.stopX + step);
    EXPECT_EQ(player.walking, 1);
  }
}

// Each of the six side and corner points blocks a step on its own. At y 400
// the points lie in three rows: top 380 (row 11), middle 400 (row 12), lower
// 422 (row 13); a lone tile in one of them touches one point only.
TEST_F(PlayerMovementTest, EverySideAndCornerProbePointBlocksAStepAlone) {
  struct Case {
    const char* point;
    float x, vx;  // the step goes to x + vx
    int column, row;
    int32_t TileContacts::*contact;
  };
  // Stepping right to 84: left and centre in column 2, right (96) in column 3.
  // Stepping left to 100: left (88) in column 2, centre and right in column 3.
  const Case cases[] = {
      {"topRight", 80, 4, 3, 11, &TileContacts::topRight},
      {"rightMiddle", 80, 4, 3, 12, &TileContacts::rightMiddle},
      {"bottomRight", 80, 4, 3, 13, &TileContacts::bottomRight},
      {"topLeft", 104, -4, 2, 11, &TileContacts::topLeft},
      {"leftMiddle", 104, -4, 2, 12, &TileContacts::leftMiddle},
      {"bottomLeft", 104, -4, 2, 13, &TileContacts::bottomLeft},
  };
  for (const Case& c : cases) {
    SetUp();
    Solid(c.column, c.row);
    player.x = c.x;
    player.y = 400.0f;
    player.vx = c.vx;
    UpdatePlayerHorizontal();
    EXPECT_EQ(player.contacts.*c.contact, 1) << c.point;
    EXPECT_EQ(player.x, c.x) << c.point << " alone blocks the step";
    EXPECT_EQ(player.vx, 0.0f) << c.point;

    SetUp();  // the same step with no tile goes through
    player.x = c.x;
    player.y = 400.0f;
    player.vx = c.vx;
    UpdatePlayerHorizontal();
    EXPECT_EQ(player.x, c.x + c.vx) << c.point;
  }
}

TEST_F(PlayerMovementTest, InputMovesThePlayerOnTheNextFrameAndLeftWinsOverRight) {
  Land();
  Keys({KeyRight});
  Frame();
  EXPECT_EQ(player.x, 100.0f) << "the speed is chosen after this frame's move";
  EXPECT_EQ(player.vx, 4.0f);
  Frame();
  EXPECT_EQ(player.x, 104.0f);
  Keys({});
  Frame();
  EXPECT_EQ(player.x, 108.0f) << "the release shows one frame late too";
  EXPECT_EQ(player.vx, 0.0f);
  EXPECT_EQ(player.walking, 0);
  Frame();
  EXPECT_EQ(player.x, 108.0f);

  Keys({KeyLeft, KeyRight});
  Frame();
  EXPECT_EQ(player.vx, -4.0f);
  EXPECT_EQ(player.facingRight, 0);
  EXPECT_EQ(player.walking, 1);
  Frame();
  EXPECT_EQ(player.x, 104.0f);
}

TEST_F(PlayerMovementTest, TurningAroundShowsInTheAngleOneFrameLate) {
  Land();
  Keys({KeyLeft});
  Frame();
  EXPECT_EQ(player.facingRight, 0);
  EXPECT_EQ(player.angle, 0.0);
  Frame();
  EXPECT_EQ(player.angle, -3.14);
  Keys({KeyRight});
  Frame();
  EXPECT_EQ(player.facingRight, 1);
  EXPECT_EQ(player.angle, -3.14);
  Frame();
  EXPECT_EQ(player.angle, 0.0);
}

TEST_F(PlayerMovementTest, WalkingCellsFollowTheClockOnGroundAndIdleCellsEverywhere) {
  Land();
  HeadlessSetClock(500);
  Keys({KeyRight});
  Frame();  // the first walking frame has not been walking yet
  Frame();
  EXPECT_EQ(player.animFrame, 4 + (500 / 166) % 4);
  HeadlessSetClock(375);
  Keys({});
  Frame();
  EXPECT_EQ(player.animFrame, (375 / 125) % 4);

  // In the air a walking player keeps its cell; an idle one still cycles.
  Keys({KeyRight, KeyX});
  Frame();
  Frame();
  int cell = player.animFrame;
  ASSERT_EQ(player.airborne, 1);
  HeadlessSetClock(1000);
  Keys({KeyRight});
  Frame();
  EXPECT_EQ(player.animFrame, cell);
  Keys({});
  Frame();
  EXPECT_EQ(player.animFrame, (1000 / 125) % 4);
}

TEST_F(PlayerMovementTest, ABrokenLeftBindingIsReportedEveryFrameAndRightStillWorks) {
  Land();
  keyConfig.left = 16;
  Keys({KeyRight, KeyLeft});
  Frames(3);
  EXPECT_EQ(player.x, 108.0f);
  EXPECT_EQ(player.facingRight, 1);
  EXPECT_EQ(CountMessages("CheckStatePadに渡した値が不正です\n"), 3);
}

}  // namespace

/*
 * Checks what the player sees of the world: where UpdateCamera puts the view, and which images
 * DrawBackground then draws and where. The camera tests step the view and the player together and
 * compare exact positions. The background tests give each image a handle of its own, run
 * DriftClouds and DrawBackground for a chosen cameraX, and read the recorded blits back in drawing
 * order: two backdrops, the sun, the clouds, the decorations and last the tiles.
 */
#include <ostream>
#include <vector>

#include "game_test.h"
#include "world/world.h"

namespace {

class WorldCameraTest : public GameTest {
 protected:
  // One frame as far as the camera is concerned: the camera step, then the
  // player's horizontal move by vx.
  void Frame() {
    // The camera steps before the player moves, so it works with the predicted position x + vx. In
    // the other order the view would lag or lead by one step.
    UpdateCamera();
    player.x = player.x + player.vx;
  }
  void Start(float x, float vx, float camera) {
    player.x = x;
    player.vx = vx;
    cameraX = camera;
  }
};

TEST_F(WorldCameraTest, WalkingRightTheViewFollowsPast450) {
  Start(100, 4, 0);
  int firstScroll = -1;
  for (int frame = 0; frame < 200; frame++) {
    Frame();
    if (cameraX > 0 && firstScroll < 0) firstScroll = frame;
    if (firstScroll >= 0) {
      // When the view moves, it moves by the player's own step, so the distance between them stays
      // where the first scroll left it: 452 - 4 = 448.
      ASSERT_EQ(player.x - cameraX, 448.0f) << frame;
    }
  }
  // In frame n the predicted x is 104 + 4n. Frame 86 gives 448, still within 450, and frame 87
  // gives 452. The 113 frames from there to 199 move the view by 452.
  EXPECT_EQ(firstScroll, 87);  // the frame whose predicted x is 452
  EXPECT_EQ(player.x, 900.0f);
  EXPECT_EQ(cameraX, 452.0f);
}

TEST_F(WorldCameraTest, WalkingLeftTheViewFollowsBelow180) {
  struct {
    float startX;
    float heldAt;
  } const walks[] = {{1300, 180}, {1302, 182}};
  for (const auto& walk : walks) {
    Start(walk.startX, -4, 1000);
    while (cameraX == 1000.0f) Frame();
    // The predicted place in the view is 296 - 4n from 1300. It first falls below 180 at n = 30,
    // with 176, so 31 steps of 4 have been made. From 1302 it is 178 in the same frame, and the
    // player is held 2 pixels further right.
    EXPECT_EQ(player.x, walk.startX - 124) << walk.startX;  // 1176 from 1300
    EXPECT_EQ(cameraX, 996.0f) << walk.startX;
    for (int frame = 0; frame < 50; frame++) {
      Frame();
      ASSERT_EQ(player.x - cameraX, walk.heldAt) << walk.startX;
    }
    EXPECT_EQ(cameraX, 796.0f);
  }
}

TEST_F(WorldCameraTest, TheViewStopsAtTheLeftEdgeAndThePlayerAtTheWall) {
  Start(300, -4, 120);
  for (int frame = 0; frame < 100; frame++) {
    Frame();
    ASSERT_GE(cameraX, 0.0f);
  }
  EXPECT_EQ(cameraX, 0.0f);

  Start(2, -4, 0);
  Frame();
  // The wall checks the current x, not the predicted one. Here 2 was still inside, so the step to
  // -2 goes through and is corrected at the start of the next frame.
  EXPECT_EQ(player.x, -2.0f);
  EXPECT_EQ(cameraX, 0.0f);
  for (int frame = 0; frame < 3; frame++) {
    UpdateCamera();
    // UpdateCamera also writes player.x, putting a player left of the stage back to 0 before the
    // next step takes him to -4 again.
    EXPECT_EQ(player.x, 0.0f);
    player.x += player.vx;
    EXPECT_EQ(player.x, -4.0f);
    EXPECT_EQ(cameraX, 0.0f);
  }
}

TEST_F(WorldCameraTest, AStandingPlayerNeverMovesTheView) {
  // Pairs of player x and camera. The first three put the player outside the range from 180 to 450
  // in the view, yet without a step of his own nothing scrolls.
  const float cases[][2] = {{1000, 0}, {10, 500}, {3000, 3400}, {500, 300}};
  for (const auto& c : cases) {
    Start(c[0], 0, c[1]);
    Frame();
    EXPECT_EQ(cameraX, c[1]) << c[0];
  }
}

TEST_F(WorldCameraTest, TheViewMayPassTheStagesRightEnd) {
  Start(3600, 4, 3150);
  for (int frame = 0; frame < 200; frame++) Frame();
  // The view scrolls from the first frame, because 3604 - 3150 is over 450, and covers 200 * 4 =
  // 800 pixels. The stage is 4128 wide, so the view's right part shows nothing of it by then.
  EXPECT_EQ(cameraX, 3950.0f);
  EXPECT_EQ(player.x, 4400.0f);
}

TEST_F(WorldCameraTest, SumsAreStoredAsFloats) {
  // 2^24 + 1 has no float: the predicted position rounds back to x, so the
  // player's step is 0 and the view stays although x is far right.
  Start(16777216.0f, 1.0f, 0);
  UpdateCamera();
  EXPECT_EQ(cameraX, 0.0f);
}

class WorldBackgroundTest : public GameTest {
 protected:
  // Handles far enough apart that a blit's image tells what was drawn; tile number v has the
  // handle 1000 + v.
  enum : ImageHandle { Backdrop = 11, Sun = 12, Cloud = 13, Decoration = 14, FirstTile = 1000 };
  void SetUp() override {
    GameTest::SetUp();
    backdropImage = Backdrop;
    sunImage = Sun;
    cloudImage = Cloud;
    decorationImage = Decoration;
    for (int v = 0; v < 256; v++) tileImages[v] = FirstTile + v;
    mapColumns = GridColumns;
    mapRows = StageRows;
    for (int k = 0; k < CloudCount; k++) cloudX[k] = 100 * k, cloudY[k] = 10 + k;
    for (int i = 0; i < DecorationCount; i++) decorationX[i] = 1000 + i;
  }
  static void SetTile(int row, int column, int32_t tile) {
    tileGrid[row * GridColumns + column] = tile;
  }
  struct Blit {
    ImageHandle image;
    int x, y, transparent;
    bool operator==(const Blit& o) const {
      return image == o.image && x == o.x && y == o.y && transparent == o.transparent;
    }
    // The test framework finds this function by its name and uses it to print a Blit when a
    // comparison fails.
    friend void PrintTo(const Blit& b, std::ostream* os) {
      *os << "{image " << b.image << " at " << b.x << "," << b.y << " transparent " << b.transparent
          << "}";
    }
  };
  std::vector<Blit> Draw(float camera) {
    cameraX = camera;
    HeadlessClearCalls();
    // Each call of Draw moves the clouds one pixel left, so a test that draws repeatedly must
    // reset cloudX or expect the drift.
    DriftClouds();  // the frame's update, then its drawing
    DrawBackground();
    std::vector<Blit> blits;
    for (int i = 0; i < HeadlessCallCount(); i++) {
      const HeadlessCall& call = HeadlessCallAt(i);
      EXPECT_EQ(call.op, OpBlit);
      // Positions are cut toward zero here, so a tile at -4.7 is recorded as -4.
      blits.push_back(
          {call.handle, static_cast<int>(call.x), static_cast<int>(call.y), call.transparent});
    }
    return blits;
  }
  // The blits after backdrop, sun, clouds and decorations.
  static std::vector<Blit> Tiles(const std::vector<Blit>& blits) {
    // With 8 clouds and 80 decorations this is 91 blits, and the list must hold at least that
    // many.
    const size_t scenery = 2 + 1 + CloudCount + DecorationCount;
    return std::vector<Blit>(blits.begin() + scenery, blits.end());
  }
};

TEST_F(WorldBackgroundTest, DrawsSceneryThenTilesAtTheirViewPositions) {
  // The backdrop moves at a sixth of the camera's speed and the decorations at half of it. For
  // 100.7 the backdrop is at -16.78, cut to -16, its second copy at 1365 - 16.78, cut to 1348, and
  // the first decoration at 1000 - 50.35, cut to 949.
  struct Case {
    float camera;
    int backdrop1, backdrop2, decoration0;
  } const cases[] = {{0, 0, 1365, 1000},
                     {600, -100, 1265, 700},
                     {100.7f, -16, 1348, 949},
                     {4128, -688, 677, -1064}};
  for (const Case& c : cases) {
    // Undoes the drift of the previous case.
    for (int k = 0; k < CloudCount; k++) cloudX[k] = 100 * k;
    const std::vector<Blit> blits = Draw(c.camera);
    // Stops the test here if blits are missing, as the checks below index up to 90, the last
    // decoration.
    ASSERT_GE(blits.size(), 91u) << c.camera;
    EXPECT_EQ(blits[0], (Blit{Backdrop, c.backdrop1, 0, 0})) << c.camera;
    EXPECT_EQ(blits[1], (Blit{Backdrop, c.backdrop2, 0, 0})) << c.camera;
    EXPECT_EQ(blits[2], (Blit{Sun, 500, 20, 1})) << c.camera;
    for (int k = 0; k < CloudCount; k++) {
      EXPECT_EQ(blits[3 + k], (Blit{Cloud, 100 * k - 1, 10 + k, 1})) << c.camera;
    }
    EXPECT_EQ(blits[11], (Blit{Decoration, c.decoration0, 600, 1})) << c.camera;
    EXPECT_EQ(blits[90].image, Decoration);
  }
}

// Tiles are drawn from the first column in view to the last one in view:
// one that begins at the view's last pixel column (899) still shows, one
// that begins past it is left out, as it would show nothing.
TEST_F(WorldBackgroundTest, TilesAreDrawnFromTheFirstColumnInViewToTheLast) {
  SetTile(0, 0, 5);
  SetTile(0, 2, 6);
  SetTile(0, 3, 7);
  SetTile(3, 17, 8);
  SetTile(3, 18, 9);
  SetTile(5, 28, 10);
  SetTile(5, 29, 11);
  SetTile(5, 30, 12);
  SetTile(5, 31, 13);
  SetTile(5, 32, 14);
  SetTile(19, 128, 255);
  EXPECT_EQ(Tiles(Draw(0)), (std::vector<Blit>{{FirstTile + 5, 0, 0, 1},
                                               {FirstTile + 6, 64, 0, 1},
                                               {FirstTile + 7, 96, 0, 1},
                                               {FirstTile + 8, 544, 96, 1},
                                               {FirstTile + 9, 576, 96, 1},
                                               {FirstTile + 10, 896, 160, 1}}));
  // At camera 29, column 29 begins at 928 - 29 = 899, the last pixel column, and joins the list;
  // at camera 0 it began at 928 and was left out.
  EXPECT_EQ(Tiles(Draw(29)), (std::vector<Blit>{{FirstTile + 5, -29, 0, 1},
                                                {FirstTile + 6, 35, 0, 1},
                                                {FirstTile + 7, 67, 0, 1},
                                                {FirstTile + 8, 515, 96, 1},
                                                {FirstTile + 9, 547, 96, 1},
                                                {FirstTile + 10, 867, 160, 1},
                                                {FirstTile + 11, 899, 160, 1}}));
  // 600 / 32 gives 18 as the first column, which begins at 576 - 600 = -24, partly out of view.
  // Column 17 ends before the view does begin, so tile 8 is gone.
  EXPECT_EQ(Tiles(Draw(600)), (std::vector<Blit>{{FirstTile + 9, -24, 96, 1},
                                                 {FirstTile + 10, 10 * 32 - 24, 160, 1},
                                                 {FirstTile + 11, 11 * 32 - 24, 160, 1},
                                                 {FirstTile + 12, 12 * 32 - 24, 160, 1},
                                                 {FirstTile + 13, 13 * 32 - 24, 160, 1},
                                                 {FirstTile + 14, 14 * 32 - 24, 160, 1}}));
  // The offset of the first column, 96 - 100.7, is cut to -4 once and shared by the whole row.
  // Column 17 is therefore at 14 * 32 - 4 = 444; cutting 544 - 100.7 by itself would give 443 and
  // leave uneven gaps between tiles.
  EXPECT_EQ(Tiles(Draw(100.7f)), (std::vector<Blit>{{FirstTile + 7, -4, 0, 1},
                                                    {FirstTile + 8, 14 * 32 - 4, 96, 1},
                                                    {FirstTile + 9, 15 * 32 - 4, 96, 1},
                                                    {FirstTile + 10, 25 * 32 - 4, 160, 1},
                                                    {FirstTile + 11, 26 * 32 - 4, 160, 1},
                                                    {FirstTile + 12, 27 * 32 - 4, 160, 1},
                                                    {FirstTile + 13, 28 * 32 - 4, 160, 1}}));
  EXPECT_EQ(Tiles(Draw(3200)), (std::vector<Blit>{{FirstTile + 255, 896, 608, 1}}));
  EXPECT_EQ(Tiles(Draw(4127.9f)), (std::vector<Blit>{{FirstTile + 255, -31, 608, 1}}));
  // From 4128 on, the first column in view would be 129, one past the last, so there is nothing to
  // draw.
  EXPECT_TRUE(Tiles(Draw(4128)).empty());
  EXPECT_TRUE(Tiles(Draw(100000)).empty());
}

TEST_F(WorldBackgroundTest, OnlyTileNumbers1To255AreDrawn) {
  // These numbers have no entry among the 256 tile images that SetUp fills, so drawing must skip
  // them rather than use them as an index.
  SetTile(1, 0, -1);
  SetTile(1, 1, 256);
  SetTile(1, 2, 1000000);
  SetTile(1, 3, 1);
  SetTile(StageRows, 4, 3);  // rows below the stage are never drawn
  EXPECT_EQ(Tiles(Draw(0)), (std::vector<Blit>{{FirstTile + 1, 96, 32, 1}}));
}

TEST_F(WorldBackgroundTest, CloudsDriftLeftAndReenterFromTheRight) {
  cloudX[0] = -100;
  cloudY[0] = 42;
  // Index 3 is the first cloud, after two backdrops and the sun. It is still drawn at -101, and
  // the next drift brings it in at 999 instead of -102.
  EXPECT_EQ(Draw(0)[3], (Blit{Cloud, -101, 42, 1}));
  EXPECT_EQ(Draw(0)[3], (Blit{Cloud, 999, 42, 1}));
  EXPECT_EQ(cloudX[0], 999);
  EXPECT_EQ(Draw(250)[3], (Blit{Cloud, 998, 42, 1}));  // whatever the camera does
}

}  // namespace

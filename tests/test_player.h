// Shared set-up for the player tests: a small hand-built stage, distinct
// bindings for every action, and full main-loop passes in ScenePlaying.
#pragma once

#include <initializer_list>

#include "game_test.h"
#include "input/input.h"
#include "player/player.h"
#include "world/world.h"

class PlayerTest : public GameTest {
 protected:
  // Pad buttons, in the order of the bindings file.
  static constexpr KeyConfig Bindings{0, 1, 2, 3, 4, 5, 6, 7, 8};
  static constexpr int FloorRow = 15;  // tile top at y 480: resting y is 456
  static constexpr float RestingY = 456.0f;

  void SetUp() override {
    GameTest::SetUp();
    keyConfig = Bindings;
    mapColumns = GridColumns;
    mapRows = StageRows;
    for (int k = 0; k < 16; k++) player.cellImages[k] = 100 + k;
    healthFrameImage = 90;
    gameOverMusic = 91;
    // Fire, wind, ice: speed, power, picture.
    SetMagic(1, 8.0f, 3, 201);
    SetMagic(2, 6.0f, 4, 202);
    SetMagic(3, 5.0f, 10, 203);
    ResetPlayer();
    ResetPlayerShots();
    health = maxHealth = 50;
    stageNumber = 1;
    scene = ScenePlaying;
  }

  static void SetMagic(int element, float speed, int power, ImageHandle image) {
    magicKinds[element].speed = speed;
    magicKinds[element].power = power;
    magicKinds[element].cellImages[0] = image;
  }
  static void Solid(int column, int row) { tileGrid[row * GridColumns + column] = 1; }
  static void Floor(int row = FloorRow) {
    for (int c = 0; c < GridColumns; c++) Solid(c, row);
  }
  static void Wall(int column, int lastRow = FloorRow - 1) {
    for (int r = 0; r <= lastRow; r++) Solid(column, r);
  }

  // Exactly these keys are down from the next pass on.
  static void Keys(std::initializer_list<int> codes) {
    HeadlessReleaseAll();
    for (int code : codes) HeadlessSetKey(code, 1);
  }
  void Frame() { ASSERT_TRUE(Pass()); }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  // Drops the player from the start onto the floor and lets it settle.
  void Land() {
    Floor();
    Keys({});
    Frames(20);
    ASSERT_EQ(player.y, RestingY);
    ASSERT_EQ(player.vy, 0.0f);
  }

  int ActiveShots() const {
    int n = 0;
    for (const GameObject& shot : playerShots) n += shot.active;
    return n;
  }
  // The last box drawn with its top edge at y, or null.
  static const HeadlessCall* LastBoxAt(int y) {
    const HeadlessCall* found = nullptr;
    for (int i = 0; i < HeadlessCallCount(); i++) {
      const HeadlessCall& call = HeadlessCallAt(i);
      if (call.op == OpFillBox && call.y == static_cast<float>(y)) found = &call;
    }
    return found;
  }
};

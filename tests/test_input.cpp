/*
 * Checks how raw key and pad state becomes hold counts, and how a key bindings file ties keys to
 * pad buttons. Tests set headless device state, run one input pass, then read keyHold, padHold or
 * CheckStatePad. Keys reach padHold through the buttons in keyConfig, so bindings must be loaded
 * before the pass whose pad counts are checked. A count of 1 means newly pressed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game_test.h"
#include "input/input.h"

namespace {

class InputTest : public GameTest {
 protected:
  // One pass of input without the rest of the game. Devices are sampled before the counts advance,
  // and key counts advance before pad counts because a bound key's run feeds its button's.
  void Frame() {
    SampleDevices();
    ReadPassInput();
    UpdateKeyHold();
    UpdatePadHold();
  }
  void ReadBindings(const char* fixture) {
    UseData(std::string("keyconfig/") + fixture);
    ReadKeyConfig();
  }
};

TEST_F(InputTest, HoldCounterCountsFramesAndResetsOnRelease) {
  HeadlessSetKey(KeyX, 1);
  for (int expected = 1; expected <= 3; expected++) {
    Frame();
    EXPECT_EQ(keyHold[KeyX], expected);
  }
  HeadlessSetKey(KeyX, 0);
  Frame();
  EXPECT_EQ(keyHold[KeyX], 0);
}

TEST_F(InputTest, OnlyAByteOfExactlyOneCountsAsDown) {
  for (uint8_t value : {uint8_t{2}, uint8_t{0x80}, uint8_t{255}}) {
    HeadlessSetKeyByte(KeyX, value);
    Frame();
    EXPECT_EQ(keyHold[KeyX], 0) << int(value);
  }
}

// The button's count carries over between its sources: two key frames give 2, the joint frame 3,
// and the next 4, although the pad itself has been down for only two frames.
TEST_F(InputTest, FoldedKeyAndPadButtonGiveTheLongerRun) {
  ReadBindings("spaces");  // left is pad button 1
  HeadlessSetKey(KeyLeft, 1);
  Frame();
  Frame();
  EXPECT_EQ(padHold[1], 2);
  // The pad button joins in: its count goes on from the key's run.
  HeadlessSetPadBits(1 << 1);
  Frame();
  EXPECT_EQ(padHold[1], 3);
  // Released key, pad still held: the pad's own run continues.
  HeadlessSetKey(KeyLeft, 0);
  Frame();
  EXPECT_EQ(padHold[1], 4);
  // A key press while the button is held makes no new "pressed" frame.
  HeadlessSetKey(KeyLeft, 1);
  Frame();
  EXPECT_GT(padHold[1], 1);
}

TEST_F(InputTest, TwoActionsOnOneButtonSeeTheSamePress) {
  ReadBindings("shared");  // fire and ice both on button 4
  ASSERT_EQ(keyConfig.fire, keyConfig.ice);
  for (int key : {KeyS, KeyZ}) {
    // An empty frame first brings the shared button back to 0; otherwise Z would continue the run
    // S began and not read as 1.
    HeadlessReleaseAll();
    Frame();
    HeadlessSetKey(key, 1);
    Frame();
    EXPECT_EQ(CheckStatePad(keyConfig.fire), 1);
    EXPECT_EQ(CheckStatePad(keyConfig.ice), 1);
  }
}

TEST_F(InputTest, KeyFileForms) {
  struct Case {
    const char* fixture;
    KeyConfig expected;
  };
  const Case cases[] = {
      {"spaces", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"crlf", {4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"eight", {0, 1, 2, 3, 4, 5, 6, 7, 0}},
      // a space before a comma stops the scan: the rest keep 0
      {"malformed", {0, 1, 2, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Clears the previous fixture's bindings, so the 3 to 7 read from "eight" cannot linger where
    // "malformed" expects 0.
    ResetGameState();
    ReadBindings(c.fixture);
    const KeyConfig& k = keyConfig;
    const KeyConfig& e = c.expected;
    EXPECT_EQ(
        (std::vector<int>{k.down, k.left, k.right, k.up, k.ice, k.wind, k.fire, k.jump, k.spare}),
        (std::vector<int>{e.down, e.left, e.right, e.up, e.ice, e.wind, e.fire, e.jump, e.spare}))
        << c.fixture;
  }
}

// With eight numbers the ninth binding, spare, stays 0, which is also down's button, so Left
// Control reads as down.
TEST_F(InputTest, ShortFileFoldsLeftControlIntoTheDownButton) {
  ReadBindings("eight");
  HeadlessSetKey(KeyLeftControl, 1);
  Frame();
  EXPECT_EQ(CheckStatePad(keyConfig.down), 1);
}

TEST_F(InputTest, MissingKeyFileBeepsOnceAndEveryActionReadsButtonZero) {
  ReadBindings("absent");
  EXPECT_EQ(HeadlessBeepCount(), 1);
  EXPECT_EQ(HeadlessMessageCount(), 0);
  HeadlessSetKey(KeyS, 1);
  Frame();
  EXPECT_EQ(CheckStatePad(keyConfig.jump), 1);
  EXPECT_EQ(CheckStatePad(keyConfig.left), 1);
}

// The three held keys must leave every button at 0. Three bad queries, one of them a repeat, must
// give three messages.
TEST_F(InputTest, BadBindingsAreReportedOnEveryQueryAndNeverWriteOutside) {
  ReadBindings("sixteen");  // fire 16, jump -1
  ASSERT_EQ(keyConfig.fire, 16);
  ASSERT_EQ(keyConfig.jump, -1);
  keyConfig.spare = 1 << 30;
  HeadlessSetKey(KeyS, 1);
  HeadlessSetKey(KeyX, 1);
  HeadlessSetKey(KeyLeftControl, 1);
  Frame();
  for (int b = 0; b < PadButtonCount; b++) EXPECT_EQ(padHold[b], 0) << b;

  EXPECT_EQ(CheckStatePad(keyConfig.fire), -1);
  EXPECT_EQ(CheckStatePad(keyConfig.jump), -1);
  EXPECT_EQ(CheckStatePad(keyConfig.fire), -1);
  EXPECT_EQ(CountMessages("CheckStatePadに渡した値が不正です\n"), 3);
}

}  // namespace

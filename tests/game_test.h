// Shared set-up for tests that drive the real game code on the headless
// platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "shell/game.h"
#include "test_files.h"

inline std::string FixturePath(const std::string& relative) {
  return std::string(SPELLRUN_FIXTURES) + "/" + relative;
}

// Every test starts from the program's start-up state: all game tables zero,
// a fresh headless platform reading data from the given fixture folder.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override { UseData("empty"); }
  void UseData(const std::string& fixtureFolder) {
    ResetGameState();
    HeadlessReset();
    SetDataRoot(FixturePath(fixtureFolder).c_str());
  }

  // The start-up state on the data the build made, on the real clock.
  void UseBuildData() {
    ResetGameState();
    HeadlessReset();
    SetDataRoot(SPELLRUN_BUILD_DATA);
    HeadlessSetRealTimeClock(true);
  }

  // Runs one main-loop pass, as the real loop would after PumpMessages.
  bool Pass() { return RunMainLoopPass(); }
  // A key, or a pad button, held for one pass, then let go for one.
  void Tap(int key, int times = 1) {
    for (int i = 0; i < times; i++) {
      HeadlessSetKey(key, 1);
      ASSERT_TRUE(Pass());
      HeadlessSetKey(key, 0);
      ASSERT_TRUE(Pass());
    }
  }
  void TapPad(int bit, int times = 1) {
    for (int i = 0; i < times; i++) {
      HeadlessSetPadBits(1 << bit);
      ASSERT_TRUE(Pass());
      HeadlessSetPadBits(0);
      ASSERT_TRUE(Pass());
    }
  }
  // Whether a text was drawn since the calls were last cleared.
  bool Drew(const std::string& text) const {
    for (int i = 0; i < HeadlessCallCount(); i++) {
      const HeadlessCall& call = HeadlessCallAt(i);
      if (call.op == OpText && call.text && text == call.text) return true;
    }
    return false;
  }
  // Every game table's bytes, to show that nothing of the play changed.
  static std::vector<uint8_t> State() {
    std::vector<uint8_t> state(GameStateSize());
    SaveGameState(state.data());
    return state;
  }

  int CountCalls(HeadlessOp op, int handle) const {
    int n = 0;
    for (int i = 0; i < HeadlessCallCount(); i++) {
      const HeadlessCall& call = HeadlessCallAt(i);
      if (call.op == op && call.handle == handle) n++;
    }
    return n;
  }
  int CountMessages(const char* text) const {
    int n = 0;
    for (int i = 0; i < HeadlessMessageCount(); i++) n += std::string(HeadlessMessageAt(i)) == text;
    return n;
  }
};

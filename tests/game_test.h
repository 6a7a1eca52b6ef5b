// Shared set-up for tests that drive the real game code on the headless
// platform.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless.h"
#include "shell/game.h"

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

  // Runs one main-loop pass, as the real loop would after PumpMessages.
  bool Pass() { return RunMainLoopPass(); }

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

// Shared set-up for tests that drive the real SDL platform: the game's own
// input code over SDL's dummy video and audio drivers, fed through SDL's
// event queue and SDL's virtual game pads.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "input/input.h"
#include "platform/platform.h"
#include "shell/game.h"

// The shipped data, or a fixture folder of this directory.
inline std::string ShippedData() { return SPELLRUN_SOURCE_DIR; }
inline std::string SdlFixture(const std::string& folder) {
  return std::string(SPELLRUN_SDL_FIXTURES) + "/" + folder;
}

class RealPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CTest sets these; by hand the tests still need no display or sound card.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ResetGameState();
    SetDataRoot(ShippedData().c_str());
  }
  void TearDown() override {
    if (started) PlatformEnd();
  }

  void Start() {
    ASSERT_EQ(PlatformInit(), 0) << SDL_GetError();
    started = true;
  }

  // The window messages that arrive between two passes, then the next pass's
  // sampling of the devices and refresh of the hold counters, in the main
  // loop's order.
  void Pass() {
    ASSERT_EQ(PumpMessages(), 0);
    SampleDevices();
    ReadPassInput();
    UpdateKeyHold();
    UpdatePadHold();
  }

  static void PushKey(SDL_Scancode key, bool down, Uint16 modifiers = KMOD_NONE) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = key;
    event.key.keysym.sym = SDL_GetKeyFromScancode(key);
    event.key.keysym.mod = modifiers;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  static void TapKey(SDL_Scancode key) {
    PushKey(key, true);
    PushKey(key, false);
  }

  bool started = false;
};

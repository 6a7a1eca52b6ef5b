// A key tapped between two passes, faster than a frame, still reaches the
// game: the real keyboard code, fed through SDL's event queue.
#include "sdl_test.h"

namespace {

// Each test queues SDL key events, lets the game take them in, then compares the per-key counters
// and the bound actions with what a player would expect. Most go through a whole pass; the quit
// and pause tests pump messages alone and ask directly. The bindings are loaded before the game
// starts, since the action checks look buttons up in keyConfig.
class KeyTapTest : public RealPlatformTest {
 protected:
  void SetUp() override {
    RealPlatformTest::SetUp();
    ReadKeyConfig();
    Start();
  }
};

// The scancode is what SDL sends, the code indexes keyHold, and the member pointer picks the
// binding out of keyConfig when the check runs.
struct TappedKey {
  SDL_Scancode key;
  int32_t code;
  int32_t KeyConfig::*action;
};

TEST_F(KeyTapTest, ATapBetweenTwoPassesIsPressedForOnePass) {
  const TappedKey keys[] = {
      {SDL_SCANCODE_S, KeyS, &KeyConfig::fire},       {SDL_SCANCODE_Z, KeyZ, &KeyConfig::ice},
      {SDL_SCANCODE_C, KeyC, &KeyConfig::wind},       {SDL_SCANCODE_X, KeyX, &KeyConfig::jump},
      {SDL_SCANCODE_LEFT, KeyLeft, &KeyConfig::left}, {SDL_SCANCODE_UP, KeyUp, &KeyConfig::up},
  };
  for (const TappedKey& tapped : keys) {
    SCOPED_TRACE(SDL_GetScancodeName(tapped.key));
    TapKey(tapped.key);
    Pass();
    EXPECT_EQ(keyHold[tapped.code], 1);
    EXPECT_EQ(CheckStatePad(keyConfig.*tapped.action), 1);
    Pass();
    EXPECT_EQ(keyHold[tapped.code], 0) << "a tap is not a hold";
    EXPECT_EQ(CheckStatePad(keyConfig.*tapped.action), 0);
  }
}

TEST_F(KeyTapTest, EveryTapInItsOwnGapIsANewPress) {
  // Fire needs a fresh press each time: three taps, three presses.
  int presses = 0;
  for (int tap = 0; tap < 3; tap++) {
    TapKey(SDL_SCANCODE_S);
    Pass();
    // Only a count of 1 is a fresh press. The extra pass after it lets the count fall to 0, so
    // three taps read 1, 0, 1, 0, 1, 0 and give three.
    presses += CheckStatePad(keyConfig.fire) == 1;
    Pass();
  }
  EXPECT_EQ(presses, 3);
}

TEST_F(KeyTapTest, ATappedEscapeIsSeenByTheQuitCheck) {
  TapKey(SDL_SCANCODE_ESCAPE);
  ASSERT_EQ(PumpMessages(), 0);
  // The loop asks before it refreshes the counters; both see the tap.
  EXPECT_EQ(IsKeyHeld(KeyEscape), 1);
  // KeyDownNow is checked only after a new sample, while IsKeyHeld already answers after the pump.
  SampleDevices();
  EXPECT_TRUE(KeyDownNow(KeyEscape));
  ReadPassInput();
  UpdateKeyHold();
  EXPECT_EQ(keyHold[KeyEscape], 1);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(IsKeyHeld(KeyEscape), 0);
  SampleDevices();
  EXPECT_FALSE(KeyDownNow(KeyEscape));
}

TEST_F(KeyTapTest, AKeyPressedInOneGapAndReleasedInTheNextCountsOnce) {
  PushKey(SDL_SCANCODE_X, true);
  Pass();
  EXPECT_EQ(keyHold[KeyX], 1);
  PushKey(SDL_SCANCODE_X, false);
  Pass();
  EXPECT_EQ(keyHold[KeyX], 0);
}

TEST_F(KeyTapTest, TheEnterOfAltEnterStaysOutOfTheGame) {
  const int codeReturn = 0x1C;
  PushKey(SDL_SCANCODE_LALT, true);
  PushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);
  PushKey(SDL_SCANCODE_RETURN, false, KMOD_LALT);
  // Both keys are up again before the pass, so the combination can only be told from the queued
  // events.
  PushKey(SDL_SCANCODE_LALT, false);
  Pass();
  EXPECT_EQ(keyHold[codeReturn], 0);
  // Return alone must reach the same slot, which shows the zero above is not just a wrong index.
  TapKey(SDL_SCANCODE_RETURN);
  Pass();
  EXPECT_EQ(keyHold[codeReturn], 1);
}

TEST_F(KeyTapTest, KeysTheGameHasNoCodeForAreIgnored) {
  TapKey(SDL_SCANCODE_F24);
  Pass();
  for (int k = 0; k < KeyCount; k++) EXPECT_EQ(keyHold[k], 0) << "key code " << k;
}

// The player may give pause another key; the Pause key keeps pausing.
TEST_F(KeyTapTest, TheKeyTheGameNamesAsksForAPause) {
  // Drops a request left over from before, so the first check sees its own tap only.
  TakePauseRequest();
  SetPauseInputs(KeySpace, -1);
  const std::pair<SDL_Scancode, int> taps[] = {{SDL_SCANCODE_SPACE, PauseToggle},
                                               {SDL_SCANCODE_P, PauseNone},
                                               {SDL_SCANCODE_PAUSE, PauseToggle}};
  for (const auto& [key, request] : taps) {
    SCOPED_TRACE(SDL_GetScancodeName(key));
    TapKey(key);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(TakePauseRequest(), request);
  }
  SetPauseInputs(KeyP, DefaultPausePadButton);
}

TEST_F(KeyTapTest, AQuickTapOfPOrPauseAsksForAPause) {
  TakePauseRequest();
  for (SDL_Scancode key : {SDL_SCANCODE_P, SDL_SCANCODE_PAUSE}) {
    SCOPED_TRACE(SDL_GetScancodeName(key));
    TapKey(key);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(TakePauseRequest(), PauseToggle);
    // No new tap arrives here, so a request already taken must not come back.
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(TakePauseRequest(), PauseNone);
  }
}

}  // namespace

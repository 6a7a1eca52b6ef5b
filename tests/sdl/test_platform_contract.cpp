// The platform contract on the real SDL platform (dummy video and audio
// drivers); the headless test program runs the same checks.
#include <SDL_mixer.h>

#include "platform/sdl/internal.h"
#include "platform_contract.h"
#include "sdl_test.h"

namespace {

// The red of one pixel in the middle of the boxes, read back from the
// renderer: white over grey 64 is 255 unblended, about 160 at half alpha and
// about 192 added at half strength.
int BlendOfABoxDrawnWith(int mode, int strength) {
  SetBlend(BlendNone, 255);
  FillBox(0, 0, 64, 64, RgbColor(64, 64, 64), 1);
  SetBlend(mode, strength);
  FillBox(0, 0, 64, 64, RgbColor(255, 255, 255), 1);
  SetBlend(BlendNone, 255);
  SDL_Rect pixel = {32, 32, 1, 1};
  Uint32 argb = 0;
  if (SDL_RenderReadPixels(sdlRenderer, &pixel, SDL_PIXELFORMAT_ARGB8888, &argb, 4) != 0) return -1;
  const int red = (argb >> 16) & 255;
  if (red >= 250) return BlendNone;
  if (red >= 150 && red <= 170) return BlendAlpha;
  if (red >= 182 && red <= 202) return BlendAdd;
  return -1;
}

// The mixer is driven by the sound worker, so its state is watched for a
// while rather than read at once.
bool MusicSettlesTo(bool playing) {
  for (int waited = 0; waited < 2000; waited += 10) {
    if ((Mix_PlayingMusic() != 0) == playing) return true;
    SDL_Delay(10);
  }
  return false;
}

const ContractProbes RealProbes = {BlendOfABoxDrawnWith, MusicSettlesTo};

class RealContractTest : public RealPlatformTest {
 protected:
  void SetUp() override {
    RealPlatformTest::SetUp();
    SetDataRoot(SdlContractData());
    Start();
  }
  static const char* SdlContractData() {
    static const std::string folder = std::string(SPELLRUN_SOURCE_DIR) + "/tests/fixtures/contract";
    return folder.c_str();
  }
};

TEST_F(RealContractTest, ColoursClamp) { CheckColoursClamp(); }
TEST_F(RealContractTest, AnUnknownBlendDrawsAsNone) {
  ASSERT_EQ(DrawToBackBuffer(0), 0);
  ASSERT_EQ(ClearBackBuffer(), 0);
  CheckUnknownBlendDrawsAsNone(RealProbes);
}
TEST_F(RealContractTest, CellsOutsideThePictureGetNoHandle) {
  CheckCellsOutsideThePictureGetNoHandle();
}
TEST_F(RealContractTest, NoHandleIsZero) {
  if (LoadMusicMem("bgm\\tune.mid") == -1) GTEST_SKIP() << "no sound device or soundfont";
  CheckNoHandleIsZero();
}
TEST_F(RealContractTest, AnUnknownMusicHandleStopsTheMusic) {
  if (LoadMusicMem("bgm\\tune.mid") == -1) GTEST_SKIP() << "no sound device or soundfont";
  CheckUnknownMusicStopsTheMusic(RealProbes);
}
TEST_F(RealContractTest, AHandleOfAnotherKindIsUnknown) {
  if (LoadMusicMem("bgm\\tune.mid") == -1) GTEST_SKIP() << "no sound device or soundfont";
  ASSERT_EQ(ClearBackBuffer(), 0);
  CheckHandlesOfAnotherKindAreUnknown(RealProbes);
}

}  // namespace

namespace {

// A sound system that will not let go (here: its device held locked) costs
// the shut-down its budget, and then the program carries on to its own end:
// a game saves what it must, a test program reports its failures.
TEST(SoundShutDownTest, ASoundSystemThatWillNotLetGoLeavesTheProgramRunning) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  EXPECT_EXIT(
      {
        if (PlatformInit() != 0) _exit(2);
        SetDataRoot((std::string(SPELLRUN_SOURCE_DIR) + "/tests/fixtures/contract").c_str());
        StartMusic(LoadMusicMem("bgm\\tune.mid"), PlayLoop);
        SDL_Delay(100);
        for (SDL_AudioDeviceID device = 1; device <= 4; device++) SDL_LockAudioDevice(device);
        PlatformEnd();
        _exit(42);  // only reached when shutting down did not end the process
      },
      ::testing::ExitedWithCode(42), "the sound system was still busy");
}

TEST_F(RealContractTest, TextsAreMeasuredAsTheFaceDrawsThem) {
  CheckTextsAreMeasuredAsTheFaceDrawsThem();
}

TEST_F(RealContractTest, NetRequestsThatCannotBeMadeAreRefused) {
  CheckNetRequestsThatCannotBeMadeAreRefused();
}

}  // namespace

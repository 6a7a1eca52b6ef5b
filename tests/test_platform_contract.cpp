// The platform contract on the headless platform; tests/sdl runs the same
// checks on the real one.
#include "game_test.h"
#include "platform_contract.h"

namespace {

// Binds the shared contract checks to the headless platform: two probes answer what the checks
// cannot ask portably, and each test hands over to one check. This probe draws a box and reads the
// blend mode from the last recorded call, giving -1 if that call is not a box.
int BlendOfABoxDrawnWith(int mode, int strength) {
  SetBlend(mode, strength);
  FillBox(0, 0, 64, 64, RgbColor(255, 255, 255), 1);
  const HeadlessCall& box = HeadlessCallAt(HeadlessCallCount() - 1);
  return box.op == OpFillBox ? box.blendMode : -1;
}

// A current music of -1 means that none plays; the answer is read at once, without waiting.
bool MusicSettlesTo(bool playing) { return (HeadlessCurrentMusic() != -1) == playing; }

const ContractProbes HeadlessProbes = {BlendOfABoxDrawnWith, MusicSettlesTo};

class HeadlessContractTest : public GameTest {
 protected:
  // Only the platform is started, not the game, so the checks run without GameStartUp.
  void SetUp() override {
    UseData("contract");
    ASSERT_EQ(PlatformInit(), 0);
  }
};

TEST_F(HeadlessContractTest, ColoursClamp) { CheckColoursClamp(); }
TEST_F(HeadlessContractTest, AnUnknownBlendDrawsAsNone) {
  CheckUnknownBlendDrawsAsNone(HeadlessProbes);
}
TEST_F(HeadlessContractTest, CellsOutsideThePictureGetNoHandle) {
  CheckCellsOutsideThePictureGetNoHandle();
}
TEST_F(HeadlessContractTest, NoHandleIsZero) { CheckNoHandleIsZero(); }
TEST_F(HeadlessContractTest, AnUnknownMusicHandleStopsTheMusic) {
  CheckUnknownMusicStopsTheMusic(HeadlessProbes);
}
TEST_F(HeadlessContractTest, AHandleOfAnotherKindIsUnknown) {
  CheckHandlesOfAnotherKindAreUnknown(HeadlessProbes);
}

TEST_F(HeadlessContractTest, TextsAreMeasuredAsTheFaceDrawsThem) {
  CheckTextsAreMeasuredAsTheFaceDrawsThem();
}

TEST_F(HeadlessContractTest, NetRequestsThatCannotBeMadeAreRefused) {
  CheckNetRequestsThatCannotBeMadeAreRefused();
}

}  // namespace

// The platform contract on the browser backend, in a real page (headless
// chromium, run by contract.mjs); the headless and the SDL test programs
// run the same checks on theirs.
#include <emscripten.h>

#include "platform/platform.h"
#include "platform_contract.h"

namespace {

// The red of the canvas's pixel at (x, y), as drawn so far (whichever way
// the backend draws), through a copy.
EM_JS(int, CanvasRedAt, (int x, int y), {
  if (Module['spellrunFlushDrawing']) Module['spellrunFlushDrawing']();
  var copy = document.createElement('canvas');
  copy.width = copy.height = 1;
  var context = copy.getContext('2d', {willReadFrequently : true});
  context.drawImage(Module['canvas'], x, y, 1, 1, 0, 0, 1, 1);
  return context.getImageData(0, 0, 1, 1).data[0];
});

// Whether the backend holds a piece of music to play (it plays it as soon
// as the page may make sound).
EM_JS(int, MusicWanted, (), { return Module['spellrunAudio']().musicWanted ? 1 : 0; });

// White over grey 64 is 255 unblended, about 160 at half alpha and about
// 192 added at half strength.
int BlendOfABoxDrawnWith(int mode, int strength) {
  SetBlend(BlendNone, 255);
  FillBox(0, 0, 64, 64, RgbColor(64, 64, 64), 1);
  SetBlend(mode, strength);
  FillBox(0, 0, 64, 64, RgbColor(255, 255, 255), 1);
  SetBlend(BlendNone, 255);
  const int red = CanvasRedAt(32, 32);
  if (red >= 250) return BlendNone;
  if (red >= 150 && red <= 170) return BlendAlpha;
  if (red >= 182 && red <= 202) return BlendAdd;
  return -1;
}

bool MusicSettlesTo(bool playing) { return (MusicWanted() != 0) == playing; }

const ContractProbes WebProbes = {BlendOfABoxDrawnWith, MusicSettlesTo};

class WebContractTest : public testing::Test {
 protected:
  void SetUp() override {
    SetDataRoot("/contract");
    ASSERT_EQ(PlatformInit(), 0);
  }
  void TearDown() override { PlatformEnd(); }
};

TEST_F(WebContractTest, ColoursClamp) { CheckColoursClamp(); }
TEST_F(WebContractTest, AnUnknownBlendDrawsAsNone) { CheckUnknownBlendDrawsAsNone(WebProbes); }
TEST_F(WebContractTest, CellsOutsideThePictureGetNoHandle) {
  CheckCellsOutsideThePictureGetNoHandle();
}
TEST_F(WebContractTest, NoHandleIsZero) { CheckNoHandleIsZero(); }
TEST_F(WebContractTest, AnUnknownMusicHandleStopsTheMusic) {
  CheckUnknownMusicStopsTheMusic(WebProbes);
}
TEST_F(WebContractTest, AHandleOfAnotherKindIsUnknown) {
  CheckHandlesOfAnotherKindAreUnknown(WebProbes);
}

TEST_F(WebContractTest, TextsAreMeasuredAsTheFaceDrawsThem) {
  CheckTextsAreMeasuredAsTheFaceDrawsThem();
}

TEST_F(WebContractTest, NetRequestsThatCannotBeMadeAreRefused) {
  CheckNetRequestsThatCannotBeMadeAreRefused();
}

}  // namespace

// The pad's buttons as each kind of pad prints them, for the prompts and the
// pad page while a pad is in use. Bit b is the button ReadPadBits names b:
// the directions, the four face buttons (bottom, right, left, top), the
// shoulders, Back, Start, the stick presses, the triggers.
#include <cstdio>

#include "core/language.h"
#include "input/input.h"

namespace {

// clang-format off
const char* const commonNames[PadButtonCount] = {
    Translatable("↓"), Translatable("←"), Translatable("→"), Translatable("↑"),
    Translatable("A"), Translatable("B"), Translatable("X"), Translatable("Y"),
    Translatable("L"), Translatable("R"), Translatable("バック"), Translatable("スタート"),
    Translatable("左スティック押し込み"), Translatable("右スティック押し込み"),
    Translatable("左トリガー"), Translatable("右トリガー"),
};
const char* const playStationNames[PadButtonCount] = {
    Translatable("↓"), Translatable("←"), Translatable("→"), Translatable("↑"),
    Translatable("×"), Translatable("○"), Translatable("□"), Translatable("△"),
    Translatable("L1"), Translatable("R1"), Translatable("SHARE"), Translatable("OPTIONS"),
    Translatable("L3"), Translatable("R3"), Translatable("L2"), Translatable("R2"),
};
const char* const nintendoNames[PadButtonCount] = {
    Translatable("↓"), Translatable("←"), Translatable("→"), Translatable("↑"),
    Translatable("A"), Translatable("B"), Translatable("X"), Translatable("Y"),
    Translatable("L"), Translatable("R"), Translatable("−"), Translatable("＋"),
    Translatable("左スティック押し込み"), Translatable("右スティック押し込み"),
    Translatable("ZL"), Translatable("ZR"),
};
// clang-format on

constexpr int32_t FirstRawButton = 4;  // a raw pad's button n is bit 4 + n
constexpr int32_t FaceButtons = 4;     // bits 4 to 7

}  // namespace

const char* PadButtonName(int32_t button) {
  return button >= 0 && button < PadButtonCount ? commonNames[button] : nullptr;
}

void PadButtonLabel(int32_t button, int32_t kind, bool forPrompt, char* out, int outSize) {
  if (outSize <= 0) return;
  out[0] = '\0';
  if (button < 0 || button >= PadButtonCount) return;
  if (kind == PadRaw && button >= FirstRawButton) {
    FormatTranslated(out, outSize, "ボタン%d", button - FirstRawButton);
    return;
  }
  const char* const* names = kind == PadPlayStation ? playStationNames
                             : kind == PadNintendo  ? nintendoNames
                                                    : commonNames;
  if (forPrompt) {
    FormatTranslated(out, outSize, "%sボタン", Translated(names[button]));
  } else {
    snprintf(out, outSize, "%s", Translated(names[button]));
  }
}

int32_t PadButtonPicture(int32_t button, int32_t kind) {
  const int32_t face = button - FirstRawButton;
  if (face < 0 || face >= FaceButtons) return -1;
  const int32_t row = kind == PadPlayStation ? 1
                      : kind == PadNintendo  ? 2
                      : kind == PadRaw       ? -1
                                             : 0;
  return row < 0 ? -1 : row * FaceButtons + face;
}

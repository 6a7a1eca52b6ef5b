// Hold counters, key bindings and the guarded action lookup. Game logic asks
// for an action, never for a key: the fixed keys are folded into the pad
// counters of their actions once per frame.
#include "input/input.h"

#include "platform/platform.h"

int32_t keyHold[KeyCount];
int32_t padHold[PadButtonCount];
KeyConfig keyConfig;

namespace {

struct Binding {
  int32_t KeyConfig::*button;
  int32_t key;
};

// In the order of the bindings file.
const Binding bindings[] = {
    {&KeyConfig::down, KeyDown}, {&KeyConfig::left, KeyLeft}, {&KeyConfig::right, KeyRight},
    {&KeyConfig::up, KeyUp},     {&KeyConfig::ice, KeyZ},     {&KeyConfig::wind, KeyC},
    {&KeyConfig::fire, KeyS},    {&KeyConfig::jump, KeyX},    {&KeyConfig::spare, KeyLeftControl},
};

bool IsPadButton(int32_t button) { return button >= 0 && button < PadButtonCount; }

}  // namespace

void ReadKeyConfig() {
  int file = OpenDataFile("key\\keyconfig.csv", 0);
  if (file == 0) {
    MessageBeep(0);
    return;
  }
  // Bindings after the first value that does not scan keep their value.
  ScanDataFile(file, "%d,%d,%d,%d,%d,%d,%d,%d,%d", &keyConfig.down, &keyConfig.left,
               &keyConfig.right, &keyConfig.up, &keyConfig.ice, &keyConfig.wind, &keyConfig.fire,
               &keyConfig.jump, &keyConfig.spare);
  CloseDataFile(file);
}

void UpdateKeyHold() {
  char keys[KeyCount];
  ReadKeyboard(keys);
  for (int k = 0; k < KeyCount; k++) keyHold[k] = keys[k] == 1 ? keyHold[k] + 1 : 0;
}

void UpdatePadHold() {
  int bits = ReadPadBits(1);
  for (int b = 0; b < PadButtonCount; b++) padHold[b] = (bits >> b) & 1 ? padHold[b] + 1 : 0;
  for (const Binding& binding : bindings) {
    int32_t button = keyConfig.*binding.button;
    if (!IsPadButton(button)) continue;  // a bad binding is reported when asked
    if (keyHold[binding.key] > padHold[button]) padHold[button] = keyHold[binding.key];
  }
}

int32_t CheckStatePad(int32_t button) {
  if (!IsPadButton(button)) {
    ScreenMessage("CheckStatePadに渡した値が不正です\n");
    return -1;
  }
  return padHold[button];
}

// Hold counters, key bindings and the guarded action lookup. Game logic asks
// for an action, never for a key: the actions' keys are folded into the pad
// counters of their bindings once per frame.
#include "input/input.h"

#include <cstring>

#include "core/language.h"
#include "platform/platform.h"

int32_t keyHold[KeyCount];
int32_t padHold[PadButtonCount];
KeyConfig keyConfig;
PassInput passInput;

const ActionKey actionKeys[ActionCount] = {
    {ActLeft, 'L', KeyLeft, &KeyConfig::left},
    {ActRight, 'R', KeyRight, &KeyConfig::right},
    {ActUp, 'U', KeyUp, &KeyConfig::up},
    {ActDown, 'D', KeyDown, &KeyConfig::down},
    {ActJump, 'J', KeyX, &KeyConfig::jump},
    {ActFire, 'F', KeyS, &KeyConfig::fire},
    {ActWind, 'W', KeyC, &KeyConfig::wind},
    {ActIce, 'I', KeyZ, &KeyConfig::ice},
    {ActSpare, 'S', KeyLeftControl, &KeyConfig::spare},
};

namespace {

bool IsPadButton(int32_t button) { return button >= 0 && button < PadButtonCount; }

// The key of the action in row `index` of actionKeys: the player's, where
// the player may bind it.
int32_t KeyOfAction(int index) {
  return index < BindPause ? BoundKey(index) : actionKeys[index].key;
}

}  // namespace

uint16_t ActionsOfKeys(const char* keys) {
  uint16_t actions = 0;
  for (int i = 0; i < ActionCount; i++)
    if (keys[KeyOfAction(i)] == 1) actions |= actionKeys[i].action;
  return actions;
}

void KeysOfActions(uint16_t actions, char* keys) {
  memset(keys, 0, KeyCount);
  for (int i = 0; i < ActionCount; i++)
    if (actions & actionKeys[i].action) keys[KeyOfAction(i)] = 1;
}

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
  for (int k = 0; k < KeyCount; k++) keyHold[k] = passInput.keys[k] == 1 ? keyHold[k] + 1 : 0;
}

void UpdatePadHold() {
  int bits = passInput.padBits;
  for (int b = 0; b < PadButtonCount; b++) padHold[b] = (bits >> b) & 1 ? padHold[b] + 1 : 0;
  for (int i = 0; i < ActionCount; i++) {
    int32_t button = keyConfig.*actionKeys[i].button;
    if (!IsPadButton(button)) continue;  // a bad binding is reported when asked
    int32_t key = KeyOfAction(i);
    if (keyHold[key] > padHold[button]) padHold[button] = keyHold[key];
  }
}

int32_t CheckStatePad(int32_t button) {
  if (!IsPadButton(button)) {
    ScreenMessage("%s", Translated("CheckStatePadに渡した値が不正です\n"));
    return -1;
  }
  return padHold[button];
}

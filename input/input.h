// Input: hold counters for keys and pad buttons, the action bindings, and the
// one guarded lookup through which the game asks about an action.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr int PadButtonCount = 16;

// Pad button numbers, one per action, in the order of key\keyconfig.csv.
struct KeyConfig {
  int32_t down, left, right, up;
  int32_t ice, wind, fire, jump;
  int32_t spare;
};

// A counter is 0 while up and n while down for n frames: 1 means pressed in
// this frame, above 0 means held.
extern int32_t keyHold[KeyCount];
extern int32_t padHold[PadButtonCount];
extern KeyConfig keyConfig;

void ReadKeyConfig();
void UpdateKeyHold();
void UpdatePadHold();  // after UpdateKeyHold: folds the fixed keys in
// padHold[button] for 0..15; anything else logs a message and gives -1.
int32_t CheckStatePad(int32_t button);

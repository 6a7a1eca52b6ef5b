// What the window picture tools share: passes run as the main loop runs
// them, with the clock stepping 1000/60 ms a pass, keys scripted straight
// into the hold counters instead of read from the keyboard, and the scenery a
// stage scatters at random put in fixed places, so two runs draw the same.
#pragma once

#include "input/input.h"
#include "shell/game.h"
#include "world/world.h"

inline void Hold(int key, bool down) { keyHold[key] = down ? keyHold[key] + 1 : 0; }

inline void Pass(int pass) {
  ClearBackBuffer();
  frameCount++;
  nowMs = 16 + pass * 1000 / 60;
  SampleDevices();
  ReadPassInput();
  UpdatePadHold();
  RunScene();
}

inline void FixScenery() {
  for (int k = 0; k < CloudCount; k++) cloudX[k] = 40 + 110 * k, cloudY[k] = 20 + 23 * k;
  for (int k = 0; k < DecorationCount; k++) decorationX[k] = 37 * k;
}

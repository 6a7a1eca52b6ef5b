// The keyboard and the game pads, as the page sees them (js/input.js). The
// game reads keys by DirectInput scan code, mapped from the key events'
// codes (the key's place on the keyboard, whatever its layout), and the
// first pad as the same 16 bits as on the desktop, through the Gamepad API
// (a pad with the standard mapping as a mapped pad, any other read raw).
//
// A key reads as down while it is held, and also for the one pass after a
// round of window messages in which it went down, so a tap between two
// passes still counts once. Pads are read when the pass asks: the Gamepad
// API gives their state, not their presses.
#include <cstring>

#include "platform/platform.h"
#include "platform/web/internal.h"

void InputInit() { web_input_start(); }

void InputEnd() { web_input_end(); }

int ReadKeyboard(char* keys) {
  if (!keys) return -1;
  web_read_keys(keys);
  return 0;
}

int IsKeyHeld(int keyCode) {
  if (keyCode < 0 || keyCode > 255) return 0;
  char keys[KeyCount];
  web_read_keys(keys);
  return keys[keyCode];
}

int ReadPadBits(int pad) { return pad == 1 ? web_read_pad() : 0; }

namespace {
int pauseKey = KeyP;
int pauseButton = 11;  // Start
}  // namespace

void SetPauseInputs(int keyCode, int padButton) {
  if (keyCode >= 0 && keyCode < KeyCount) pauseKey = keyCode;
  if (padButton >= 0 && padButton < 16) pauseButton = padButton;
  web_set_pause_inputs(pauseKey, pauseButton);
}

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
//
// The touch controls (js/touch.js, on a device with touch) press the keys
// of the player's actions (touch.h), held and tapped alike.
#include <cstring>

#include "platform/platform.h"
#include "platform/shared/typed_text.h"
#include "platform/web/internal.h"
#include "platform/web/touch.h"

namespace {
int actionKeys[PlayerActionKeyCount] = {KeyLeft, KeyRight, KeyUp, KeyDown, KeyX, KeyS, KeyC, KeyZ};
}  // namespace

void InputInit() {
  web_input_start();
  web_touch_start();
}

void InputEnd() { web_input_end(); }

int ReadKeyboard(char* keys) {
  if (!keys) return -1;
  web_read_keys(keys);
  PressTouchedKeys(static_cast<uint32_t>(web_read_touch()), actionKeys, keys);
  return 0;
}

int IsKeyHeld(int keyCode) {
  if (keyCode < 0 || keyCode > 255) return 0;
  char keys[KeyCount];
  ReadKeyboard(keys);
  return keys[keyCode];
}

void SetActionKeys(const int* keys) {
  if (!keys) return;
  for (int i = 0; i < PlayerActionKeyCount; i++) actionKeys[i] = keys[i];
}

int TouchControlsOffered() { return web_touch_offered(); }
void SetMenuShown(int shown) { web_touch_menu(shown ? 1 : 0); }

void SetTextTyping(int on) {
  web_set_typing(on);
  SetTypedTextGathered(on != 0);
}

int TakeTypedText(char* out, int size) {
  char typed[4 * MaxTypedBytes + 1];
  web_take_typed(typed, sizeof typed);
  AddTypedText(typed);
  return TakeGatheredText(out, size);
}

int ReadPadBits(int pad) { return pad == 1 ? web_read_pad() : 0; }

int ReadPadKind(int pad) { return pad == 1 ? web_read_pad_kind() : PadNone; }

namespace {
int pauseKey = KeyP;
int pauseButton = 11;  // Start
}  // namespace

void SetPauseInputs(int keyCode, int padButton) {
  if (keyCode >= 0 && keyCode < KeyCount) pauseKey = keyCode;
  if (padButton >= 0 && padButton < 16) pauseButton = padButton;
  web_set_pause_inputs(pauseKey, pauseButton);
}

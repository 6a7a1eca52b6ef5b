// Keyboard and game pad. The game reads keys by DirectInput scan code and
// the pad as a 16-bit mask; see the pad mapping in sdl_platform.cpp.
#include <SDL.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/replay.h"
#include "platform/sdl_internal.h"

namespace {

// Turns SDL's keyboard and pad state into a 256-byte key array indexed by scan code and a 16-bit
// pad mask. InputInit opens the first device that works; InputHandleEvent then follows pads being
// plugged in and pulled out, and turns a Start press into a pause request. ReadKeyboard and
// ReadPadBits poll the state when called and pass it through the replay functions, while IsKeyHeld
// skips those. The pad functions share controller, joystick and padId: a non-null joystick means a
// pad is open, and a non-null controller means it is read through SDL's mapping.
struct KeyMapping {
  SDL_Scancode sdl;
  // Indexes the 256-byte key array, so its type keeps it in range. Two rows may share a code, as
  // 0x2B does.
  uint8_t code;  // DirectInput scan code
};

// Every key that has a DirectInput scan code.
constexpr KeyMapping KeyMap[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // katakana/hiragana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // henkan
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // muhenkan
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_AUDIOMUTE, 0xA0},
    {SDL_SCANCODE_CALCULATOR, 0xA1},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AC_HOME, 0xB2},
    {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},
    {SDL_SCANCODE_AC_SEARCH, 0xE5},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7},
    {SDL_SCANCODE_AC_STOP, 0xE8},
    {SDL_SCANCODE_AC_FORWARD, 0xE9},
    {SDL_SCANCODE_AC_BACK, 0xEA},
    {SDL_SCANCODE_COMPUTER, 0xEB},
    {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// The main and the keypad Enter, which ReadLiveKeyboard clears while Alt is held.
constexpr uint8_t CodeReturn = 0x1C;
constexpr uint8_t CodeKeypadEnter = 0x9C;

// The pad the game reads: the first one plugged in that is still there.
SDL_GameController* controller;
// Borrowed from controller when that is set, so it is closed by itself only for a raw pad.
SDL_Joystick* joystick;  // the pad's joystick, mapped or raw
// SDL's instance id of the open pad, not its device index; -1 when none is open.
SDL_JoystickID padId = -1;

// Stick axes run from -32768 to 32767 and the comparisons are strict: 16384 does not count, 16385
// does.
constexpr int StickThreshold = 16384;    // half-way on a stick
constexpr int TriggerThreshold = 16384;  // half-way on a trigger

// Closing a controller also releases its joystick, so just one of the two is closed. With no pad
// open this merely resets the three variables.
void ClosePad() {
  if (controller)
    SDL_GameControllerClose(controller);
  else if (joystick)
    SDL_JoystickClose(joystick);
  controller = nullptr;
  joystick = nullptr;
  padId = -1;
}

// Takes a position in SDL's current device list. No pad may be open, since the old handles would
// be overwritten unclosed; both callers check joystick first.
void OpenPad(int deviceIndex) {
  if (SDL_IsGameController(deviceIndex)) {
    controller = SDL_GameControllerOpen(deviceIndex);
    joystick = controller ? SDL_GameControllerGetJoystick(controller) : nullptr;
  } else {
    joystick = SDL_JoystickOpen(deviceIndex);
  }
  if (joystick) {
    padId = SDL_JoystickInstanceID(joystick);
  } else {
    // Also closes a controller that opened but gave no joystick, so controller is never left set
    // without joystick.
    ClosePad();
  }
}

// A device that fails to open leaves joystick null, so the loop tries the next one.
void OpenFirstPad() {
  for (int i = 0; i < SDL_NumJoysticks() && !joystick; i++) OpenPad(i);
}

// Opposite directions are not cancelled. Down with left gives 1 + 2 = 3.
int DirectionBits(bool down, bool left, bool right, bool up) {
  return (down ? 1 : 0) | (left ? 2 : 0) | (right ? 4 : 0) | (up ? 8 : 0);
}

// Needs an open controller. Directions fill bits 0 to 3, buttons 4 to 13 and triggers 14 and 15;
// the D-pad and the left stick share the direction bits.
int ControllerBits() {
  auto button = [](SDL_GameControllerButton b) {
    return SDL_GameControllerGetButton(controller, b) != 0;
  };
  auto axis = [](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(controller, a); };
  // SDL's y axis grows downwards, so a positive y means down.
  int x = axis(SDL_CONTROLLER_AXIS_LEFTX), y = axis(SDL_CONTROLLER_AXIS_LEFTY);
  int bits = DirectionBits(button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y > StickThreshold,
                           button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < -StickThreshold,
                           button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > StickThreshold,
                           button(SDL_CONTROLLER_BUTTON_DPAD_UP) || y < -StickThreshold);
  // The order here fixes the mask: A is bit 4, and Start, eighth in the list, is bit 4 + 7 = 11.
  // Moving an entry changes what the game reads.
  constexpr SDL_GameControllerButton Buttons[] = {
      SDL_CONTROLLER_BUTTON_A,
      SDL_CONTROLLER_BUTTON_B,
      SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,
      SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
      SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_BACK,
      SDL_CONTROLLER_BUTTON_START,
      SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK,
  };
  int bit = 4;
  for (SDL_GameControllerButton b : Buttons) {
    if (button(b)) bits |= 1 << bit;
    bit++;
  }
  // SDL reports triggers as axes, so each is reduced to an on/off bit.
  if (axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) > TriggerThreshold) bits |= 1 << 14;
  if (axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > TriggerThreshold) bits |= 1 << 15;
  return bits;
}

// Reads a pad SDL has no mapping for, by the device's own numbering: first hat, axes 0 and 1 as
// the stick, then buttons in order.
int JoystickBits() {
  int bits = 0;
  if (SDL_JoystickNumHats(joystick) > 0) {
    Uint8 hat = SDL_JoystickGetHat(joystick, 0);
    // Each masked value becomes a bool first, because SDL's hat flags have other values than the
    // mask: SDL_HAT_UP is 1, but up is 8 here.
    bits = DirectionBits(hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT, hat & SDL_HAT_RIGHT,
                         hat & SDL_HAT_UP);
  }
  if (SDL_JoystickNumAxes(joystick) >= 2) {
    int x = SDL_JoystickGetAxis(joystick, 0), y = SDL_JoystickGetAxis(joystick, 1);
    bits |= DirectionBits(y > StickThreshold, x<-StickThreshold, x> StickThreshold,
                          y < -StickThreshold);
  }
  int buttons = SDL_JoystickNumButtons(joystick);
  // Twelve buttons fill the mask: button 11 lands on bit 15, and later ones are ignored.
  for (int b = 0; b < buttons && b < 12; b++) {
    if (SDL_JoystickGetButton(joystick, b)) bits |= 1 << (4 + b);
  }
  return bits;
}

}  // namespace

void InputInit() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;  // no pads, keys still work
  OpenFirstPad();
}

// The pad is closed while its subsystem is still running.
void InputEnd() {
  ClosePad();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void InputHandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_JOYDEVICEADDED:
      // For an added device `which` is a device index, as OpenPad expects; in the other events
      // here it is an instance id, compared with padId. Further pads are ignored while one is
      // open.
      if (!joystick) OpenPad(event.jdevice.which);
      break;
    case SDL_JOYDEVICEREMOVED:
      if (joystick && event.jdevice.which == padId) {
        ClosePad();
        OpenFirstPad();  // another pad still plugged in takes over
      }
      break;
    // Start pauses: button 7 of a pad read raw is its bit 11, like Start.
    case SDL_CONTROLLERBUTTONDOWN:
      if (controller && event.cbutton.which == padId &&
          event.cbutton.button == SDL_CONTROLLER_BUTTON_START) {
        RequestPause(PauseToggle);
      }
      break;
    case SDL_JOYBUTTONDOWN:
      // SDL sends raw button events for mapped pads too, so without the !controller test one press
      // could request a pause twice.
      if (joystick && !controller && event.jbutton.which == padId && event.jbutton.button == 7) {
        RequestPause(PauseToggle);
      }
      break;
    default: break;
  }
}

namespace {

// The keys as the keyboard holds them, replay or not.
int ReadLiveKeyboard(char* keys) {
  // The buffer must hold 256 bytes. Clearing it first means the caller gets all keys up even when
  // -1 is returned.
  memset(keys, 0, 256);
  int count = 0;
  // The state array belongs to SDL and is not freed; count receives its length.
  const Uint8* state = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardState(&count) : nullptr;
  if (state) {
    for (const KeyMapping& key : KeyMap) {
      // Rows only set keys, never clear them, so with two keys on one code either one held is
      // enough.
      if (key.sdl < count && state[key.sdl]) keys[key.code] = 1;
    }
    // Alt+Enter switches full screen; the Enter of it is not game input.
    if (state[SDL_SCANCODE_LALT] || state[SDL_SCANCODE_RALT]) {
      keys[CodeReturn] = 0;
      keys[CodeKeypadEnter] = 0;
    }
  }
  // -1 means there was no keyboard state to read, as before video is initialised.
  return state ? 0 : -1;
}

}  // namespace

// The replay step runs even when the live read failed, on a cleared array; the result tells only
// about the live read.
int ReadKeyboard(char* keys) {
  if (!keys) return -1;
  int result = ReadLiveKeyboard(keys);
  ReplayKeyboard(keys);
  return result;
}

// Always the real keyboard: Escape ends a replay too.
int IsKeyHeld(int keyCode) {
  // Any other code would index outside the array below.
  if (keyCode < 0 || keyCode > 255) return 0;
  char keys[256];
  // Shares the Alt rule: Enter reads as not held while Alt is down.
  if (ReadLiveKeyboard(keys) != 0) return 0;
  return keys[keyCode];
}

int ReadPadBits(int pad) {
  // Only pad 1 is backed by a device; other numbers read 0 but still go through ReplayPadBits.
  // controller is tested before raw reading because joystick is set for mapped pads as well.
  int live = pad != 1 || !joystick ? 0 : controller ? ControllerBits() : JoystickBits();
  return ReplayPadBits(live);
}

// The SDL2 backend's keyboard, game pad and mouse. The game reads keys by
// DirectInput scan code and the pad as a 16-bit mask; see the pad mapping in
// window.cpp. The mouse is placed on the picture by the rule the renderer
// draws it with (PlacePicture), in the window's pixels.
//
// A key or pad button reads as down while SDL says it is held, and also for
// the one pass after a round of window messages in which it went down: a tap
// that begins and ends between two passes still counts once.
#include <SDL.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "platform/shared/platform_rules.h"
#include "platform/shared/typed_text.h"

namespace {

struct KeyMapping {
  SDL_Scancode sdl;
  uint8_t code;  // DirectInput scan code
};

// Every known key (platform/key_names.h) by SDL's scan code; a test holds
// this map to that list.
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

constexpr uint8_t CodeReturn = 0x1C;
constexpr uint8_t CodeKeypadEnter = 0x9C;

// The pad the game reads: the first one plugged in that is still there.
SDL_GameController* controller;
SDL_Joystick* joystick;  // the pad's joystick, mapped or raw
SDL_JoystickID padId = -1;

// Keys and pad bits that went down during the last round of window messages.
// They read as down for one pass even when they came up again before it, so
// a tap shorter than a frame still reaches the hold counters.
bool keyTapped[SDL_NUM_SCANCODES];
int padBitsTapped;

// Mouse buttons that went down, and the wheel's steps, since the last read.
int mousePressed;
int wheelSteps, wheelSidewaysSteps;

int MouseBitsOf(Uint32 sdlButtons) {
  return (sdlButtons & SDL_BUTTON_LMASK ? MouseLeft : 0) |
         (sdlButtons & SDL_BUTTON_MMASK ? MouseMiddle : 0) |
         (sdlButtons & SDL_BUTTON_RMASK ? MouseRight : 0);
}

constexpr int StickThreshold = 16384;    // half-way on a stick
constexpr int TriggerThreshold = 16384;  // half-way on a trigger
constexpr int RawButtonCount = 12;       // a raw pad's buttons 0..11 are bits 4..15

void ClosePad() {
  if (controller)
    SDL_GameControllerClose(controller);
  else if (joystick)
    SDL_JoystickClose(joystick);
  controller = nullptr;
  joystick = nullptr;
  padId = -1;
}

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
    ClosePad();
  }
}

void OpenFirstPad() {
  for (int i = 0; i < SDL_NumJoysticks() && !joystick; i++) OpenPad(i);
}

constexpr int PadDown = 1 << 0, PadLeft = 1 << 1, PadRight = 1 << 2, PadUp = 1 << 3;

// What pauses besides the Pause key: a key (by its code) and a pad bit, P and
// Start unless the game names others.
int pauseKeyCode = KeyP;
int pausePadBits = 1 << 11;

// A stick past half-way points that way.
int StickXBits(int value) {
  return value < -StickThreshold ? PadLeft : value > StickThreshold ? PadRight : 0;
}
int StickYBits(int value) {
  return value < -StickThreshold ? PadUp : value > StickThreshold ? PadDown : 0;
}

// The bit of a mapped pad's button; 0 for those the game does not read.
int ControllerButtonBit(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadRight;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadUp;
    case SDL_CONTROLLER_BUTTON_A: return 1 << 4;
    case SDL_CONTROLLER_BUTTON_B: return 1 << 5;
    case SDL_CONTROLLER_BUTTON_X: return 1 << 6;
    case SDL_CONTROLLER_BUTTON_Y: return 1 << 7;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return 1 << 8;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return 1 << 9;
    case SDL_CONTROLLER_BUTTON_BACK: return 1 << 10;
    case SDL_CONTROLLER_BUTTON_START: return 1 << 11;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return 1 << 12;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return 1 << 13;
    default: return 0;
  }
}

// The bits a mapped pad's axis sets where it stands: the left stick's
// directions past half-way, the triggers past half-way.
int ControllerAxisBits(int axis, int value) {
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: return StickXBits(value);
    case SDL_CONTROLLER_AXIS_LEFTY: return StickYBits(value);
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return value > TriggerThreshold ? 1 << 14 : 0;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return value > TriggerThreshold ? 1 << 15 : 0;
    default: return 0;
  }
}

int ControllerBits() {
  int bits = 0;
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) {
    if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(b))) {
      bits |= ControllerButtonBit(b);
    }
  }
  for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++) {
    auto axis = static_cast<SDL_GameControllerAxis>(a);
    bits |= ControllerAxisBits(a, SDL_GameControllerGetAxis(controller, axis));
  }
  return bits;
}

// A raw pad: directions from its first hat or its first two axes.
int HatBits(Uint8 hat) {
  return (hat & SDL_HAT_DOWN ? PadDown : 0) | (hat & SDL_HAT_LEFT ? PadLeft : 0) |
         (hat & SDL_HAT_RIGHT ? PadRight : 0) | (hat & SDL_HAT_UP ? PadUp : 0);
}

int JoystickAxisBits(int axis, int value) {
  if (SDL_JoystickNumAxes(joystick) < 2) return 0;
  return axis == 0 ? StickXBits(value) : axis == 1 ? StickYBits(value) : 0;
}

int JoystickButtonBit(int button) {
  return button >= 0 && button < RawButtonCount ? 1 << (4 + button) : 0;
}

int JoystickBits() {
  int bits = 0;
  if (SDL_JoystickNumHats(joystick) > 0) bits = HatBits(SDL_JoystickGetHat(joystick, 0));
  bits |= JoystickAxisBits(0, SDL_JoystickGetAxis(joystick, 0));
  bits |= JoystickAxisBits(1, SDL_JoystickGetAxis(joystick, 1));
  int buttons = SDL_JoystickNumButtons(joystick);
  for (int b = 0; b < buttons && b < RawButtonCount; b++) {
    if (SDL_JoystickGetButton(joystick, b)) bits |= JoystickButtonBit(b);
  }
  return bits;
}

// The bits a message of the game's pad sets, read from the message itself:
// by the time it is handled, the pad may already have let go again.
int PadBitsOf(const SDL_Event& event) {
  if (!joystick) return 0;
  if (controller) {
    if (event.type == SDL_CONTROLLERBUTTONDOWN && event.cbutton.which == padId) {
      return ControllerButtonBit(event.cbutton.button);
    }
    if (event.type == SDL_CONTROLLERAXISMOTION && event.caxis.which == padId) {
      return ControllerAxisBits(event.caxis.axis, event.caxis.value);
    }
    return 0;
  }
  switch (event.type) {
    case SDL_JOYBUTTONDOWN:
      return event.jbutton.which == padId ? JoystickButtonBit(event.jbutton.button) : 0;
    case SDL_JOYHATMOTION:
      return event.jhat.which == padId && event.jhat.hat == 0 ? HatBits(event.jhat.value) : 0;
    case SDL_JOYAXISMOTION:
      return event.jaxis.which == padId ? JoystickAxisBits(event.jaxis.axis, event.jaxis.value) : 0;
    default: return 0;
  }
}

// The window's meanings of a key, besides whatever the game makes of it: F10
// and F11 cannot be bound, so the two never meet; the Enter of Alt+Enter
// never reaches the game.
int KeyRequests(SDL_Scancode key, bool alt) {
  int requests = InputNothing;
  if (key == SDL_SCANCODE_PAUSE || KeyCodeOfScancode(key) == pauseKeyCode)
    requests |= InputPauseToggle;
  if (key == SDL_SCANCODE_F11 ||
      (alt && (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER))) {
    requests |= InputFullScreenToggle;
  }
  if (key == SDL_SCANCODE_F10) requests |= InputFitToggle;
  return requests;
}

bool IsDown(const Uint8* state, int count, SDL_Scancode key) {
  return (key < count && state[key]) || keyTapped[key];
}

}  // namespace

SdlDeviceReads sdlDeviceReads;

int KeyCodeOfScancode(SDL_Scancode key) {
  for (const KeyMapping& mapping : KeyMap) {
    if (mapping.sdl == key) return mapping.code;
  }
  return -1;
}

void InputInit() {
  InputStartEvents();
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;  // no pads, keys still work
  OpenFirstPad();
}

void InputEnd() {
  ClosePad();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  InputStartEvents();
}

void InputStartEvents() {
  memset(keyTapped, 0, sizeof keyTapped);
  padBitsTapped = 0;
}

int InputHandleEvent(const SDL_Event& event) {
  int padBits = PadBitsOf(event);
  padBitsTapped |= padBits;
  // The pause button: a mapped pad's Start, or button 7 of a pad read raw,
  // unless the game names another.
  int requests = padBits & pausePadBits ? InputPauseToggle : InputNothing;
  switch (event.type) {
    case SDL_KEYDOWN: {
      if (event.key.repeat) break;
      SDL_Scancode key = event.key.keysym.scancode;
      if (key >= 0 && key < SDL_NUM_SCANCODES) keyTapped[key] = true;
      requests |= KeyRequests(key, (event.key.keysym.mod & KMOD_ALT) != 0);
      break;
    }
    case SDL_TEXTINPUT: AddTypedText(event.text.text); break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.which != SDL_TOUCH_MOUSEID) {
        mousePressed |= MouseBitsOf(SDL_BUTTON(event.button.button));
      }
      break;
    case SDL_MOUSEWHEEL: {
      const int flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
      wheelSteps += flip * event.wheel.y;
      wheelSidewaysSteps += flip * event.wheel.x;
      break;
    }
    case SDL_JOYDEVICEADDED:
      if (!joystick) OpenPad(event.jdevice.which);
      break;
    case SDL_JOYDEVICEREMOVED:
      if (joystick && event.jdevice.which == padId) {
        ClosePad();
        OpenFirstPad();  // another pad still plugged in takes over
      }
      break;
    default: break;
  }
  return requests;
}

void SetTextTyping(int on) {
  if (on && !TypedTextGathered() && SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
  if (!on && TypedTextGathered()) SDL_StopTextInput();
  SetTypedTextGathered(on != 0);
}

int TakeTypedText(char* out, int size) { return TakeGatheredText(out, size); }

// Every key press here is the keyboard's own.
void SetActionKeys(const int*) {}
int TouchControlsOffered() { return 0; }
void SetMenuShown(int) {}

void SetPauseInputs(int keyCode, int padButton) {
  if (keyCode >= 0 && keyCode < KeyCount) pauseKeyCode = keyCode;
  if (padButton >= 0 && padButton < 16) pausePadBits = 1 << padButton;
}

int ReadKeyboard(char* keys) {
  if (!keys) return -1;
  sdlDeviceReads.keyboard++;
  memset(keys, 0, KeyCount);
  int count = 0;
  const Uint8* state = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardState(&count) : nullptr;
  if (!state) return -1;
  for (const KeyMapping& key : KeyMap) {
    if (IsDown(state, count, key.sdl)) keys[key.code] = 1;
  }
  // Alt+Enter switches full screen; the Enter of it is not game input.
  if (IsDown(state, count, SDL_SCANCODE_LALT) || IsDown(state, count, SDL_SCANCODE_RALT)) {
    keys[CodeReturn] = 0;
    keys[CodeKeypadEnter] = 0;
  }
  return 0;
}

int IsKeyHeld(int keyCode) {
  if (keyCode < 0 || keyCode >= KeyCount) return 0;  // ReadKeyboard counts the read
  char keys[KeyCount];
  if (ReadKeyboard(keys) != 0) return 0;
  return keys[keyCode];
}

int ReadPadBits(int pad) {
  if (pad != 1) return 0;
  sdlDeviceReads.pad++;
  int held = !joystick ? 0 : controller ? ControllerBits() : JoystickBits();
  return held | padBitsTapped;
}

int ReadPadKind(int pad) {
  if (pad != 1 || !joystick) return PadNone;
  if (!controller) return PadRaw;
  switch (SDL_GameControllerGetType(controller)) {
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5: return PadPlayStation;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return PadNintendo;
    default: return PadCommon;
  }
}

int ReadMouse(MouseState* mouse) {
  if (!mouse) return -1;
  sdlDeviceReads.mouse++;
  *mouse = MouseState{};
  if (!sdlWindow || !sdlRenderer) return -1;
  int pointX = 0, pointY = 0;
  const Uint32 held = SDL_GetMouseState(&pointX, &pointY);
  // The pointer is in the window's points; the picture is placed in its pixels.
  int windowWidth = 0, windowHeight = 0, pixelWidth = 0, pixelHeight = 0;
  SDL_GetWindowSize(sdlWindow, &windowWidth, &windowHeight);
  SDL_GetRendererOutputSize(sdlRenderer, &pixelWidth, &pixelHeight);
  const double toPixelsX = windowWidth > 0 ? static_cast<double>(pixelWidth) / windowWidth : 1;
  const double toPixelsY = windowHeight > 0 ? static_cast<double>(pixelHeight) / windowHeight : 1;
  const PicturePlacement placement = PlacePicture(
      pixelWidth, pixelHeight, ScreenWidth, ScreenHeight, CurrentPlayerChoices().fitScaling != 1);
  const bool over = WindowPointToPicture(placement, (pointX + 0.5) * toPixelsX,
                                         (pointY + 0.5) * toPixelsY, &mouse->x, &mouse->y);
  mouse->inside = over && SDL_GetMouseFocus() == sdlWindow ? 1 : 0;
  mouse->buttons = MouseBitsOf(held) | mousePressed;
  mouse->wheel = wheelSteps;
  mouse->wheelSideways = wheelSidewaysSteps;
  mousePressed = 0;
  wheelSteps = wheelSidewaysSteps = 0;
  return 0;
}

// The player's own keys and pad buttons. The action table holds the keys the
// game was designed with and key\keyconfig.csv the pad buttons; the player's
// choices (from the settings file and the options screen) replace them. A
// replay records actions, and pad bits as key\keyconfig.csv reads them, so
// it plays back the same whatever the player bound.
#include <strings.h>

#include "core/language.h"
#include "input/input.h"

int32_t playerKeys[BindableCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t playerPadButtons[BindableCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

static_assert(BindableCount == 9, "every bindable action has a player's key and button");
constexpr uint16_t BindableActions[] = {ActLeft, ActRight, ActUp,   ActDown,
                                        ActJump, ActFire,  ActWind, ActIce};
static_assert(sizeof BindableActions / sizeof BindableActions[0] == BindPause,
              "the actions before pause are the first rows of actionKeys, in order");

struct NamedKey {
  uint8_t code;  // DirectInput scan code
  const char* name;
};

// The keys that have a name: what the settings file and the options screen
// call them. Media and system keys have none; the desktop often takes them.
// clang-format off
const NamedKey namedKeys[] = {
    {0x01, "Escape"}, {0x02, "1"}, {0x03, "2"}, {0x04, "3"}, {0x05, "4"}, {0x06, "5"}, {0x07, "6"},
    {0x08, "7"}, {0x09, "8"}, {0x0A, "9"}, {0x0B, "0"}, {0x0C, "Minus"}, {0x0D, "Equals"},
    {0x0E, "Backspace"}, {0x0F, "Tab"}, {0x10, "Q"}, {0x11, "W"}, {0x12, "E"}, {0x13, "R"},
    {0x14, "T"}, {0x15, "Y"}, {0x16, "U"}, {0x17, "I"}, {0x18, "O"}, {0x19, "P"},
    {0x1A, "LeftBracket"}, {0x1B, "RightBracket"}, {0x1C, "Enter"}, {0x1D, "LeftControl"},
    {0x1E, "A"}, {0x1F, "S"}, {0x20, "D"}, {0x21, "F"}, {0x22, "G"}, {0x23, "H"}, {0x24, "J"},
    {0x25, "K"}, {0x26, "L"}, {0x27, "Semicolon"}, {0x28, "Apostrophe"}, {0x29, "Grave"},
    {0x2A, "LeftShift"}, {0x2B, "Backslash"}, {0x2C, "Z"}, {0x2D, "X"}, {0x2E, "C"}, {0x2F, "V"},
    {0x30, "B"}, {0x31, "N"}, {0x32, "M"}, {0x33, "Comma"}, {0x34, "Period"}, {0x35, "Slash"},
    {0x36, "RightShift"}, {0x37, "KeypadMultiply"}, {0x38, "LeftAlt"}, {0x39, "Space"},
    {0x3A, "CapsLock"}, {0x3B, "F1"}, {0x3C, "F2"}, {0x3D, "F3"}, {0x3E, "F4"}, {0x3F, "F5"},
    {0x40, "F6"}, {0x41, "F7"}, {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"}, {0x45, "NumLock"},
    {0x46, "ScrollLock"}, {0x47, "Keypad7"}, {0x48, "Keypad8"}, {0x49, "Keypad9"},
    {0x4A, "KeypadMinus"}, {0x4B, "Keypad4"}, {0x4C, "Keypad5"}, {0x4D, "Keypad6"},
    {0x4E, "KeypadPlus"}, {0x4F, "Keypad1"}, {0x50, "Keypad2"}, {0x51, "Keypad3"},
    {0x52, "Keypad0"}, {0x53, "KeypadPeriod"}, {0x56, "AngleBracket"}, {0x57, "F11"}, {0x58, "F12"},
    {0x70, "Kana"}, {0x73, "Ro"}, {0x79, "Henkan"}, {0x7B, "Muhenkan"}, {0x7D, "Yen"},
    {0x8D, "KeypadEquals"}, {0x9C, "KeypadEnter"}, {0x9D, "RightControl"}, {0xB3, "KeypadComma"},
    {0xB5, "KeypadDivide"}, {0xB8, "RightAlt"}, {0xC5, "Pause"}, {0xC7, "Home"}, {0xC8, "Up"},
    {0xC9, "PageUp"}, {0xCB, "Left"}, {0xCD, "Right"}, {0xCF, "End"}, {0xD0, "Down"},
    {0xD1, "PageDown"}, {0xD2, "Insert"}, {0xD3, "Delete"}, {0xDD, "Menu"},
};
// clang-format on

// The keys that keep their own meaning.
const int32_t reservedKeys[] = {KeyEscape, KeyO, KeyF10, KeyF11, KeyPause};

bool IsBindable(int32_t bindable) { return bindable >= 0 && bindable < BindableCount; }
bool IsButton(int32_t button) { return button >= 0 && button < PadButtonCount; }

}  // namespace

int32_t DefaultKey(int32_t bindable) {
  if (!IsBindable(bindable)) return -1;
  return bindable == BindPause ? DefaultPauseKey : actionKeys[bindable].key;
}

int32_t BoundKey(int32_t bindable) {
  if (!IsBindable(bindable)) return -1;
  return playerKeys[bindable] >= 0 ? playerKeys[bindable] : DefaultKey(bindable);
}

int32_t DefaultPadButton(int32_t bindable) {
  if (!IsBindable(bindable)) return -1;
  if (bindable == BindPause) return DefaultPausePadButton;
  int32_t button = keyConfig.*actionKeys[bindable].button;
  return IsButton(button) ? button : -1;
}

int32_t BoundPadButton(int32_t bindable) {
  int32_t standard = DefaultPadButton(bindable);
  if (standard < 0) return -1;
  return IsButton(playerPadButtons[bindable]) ? playerPadButtons[bindable] : standard;
}

bool BindKey(int32_t bindable, int32_t key) {
  if (!IsBindable(bindable) || !KeyCanBeBound(key)) return false;
  const int32_t had = BoundKey(bindable);
  for (int32_t other = 0; other < BindableCount; other++) {
    if (other != bindable && BoundKey(other) == key) playerKeys[other] = had;
  }
  playerKeys[bindable] = key;
  TellPlatformPauseInputs();
  return true;
}

bool BindPadButton(int32_t bindable, int32_t button) {
  if (!IsBindable(bindable) || !IsButton(button) || button == PadBackButton) return false;
  const int32_t had = BoundPadButton(bindable);
  if (had < 0) return false;
  for (int32_t other = 0; other < BindableCount; other++) {
    if (other != bindable && BoundPadButton(other) == button) playerPadButtons[other] = had;
  }
  playerPadButtons[bindable] = button;
  TellPlatformPauseInputs();
  return true;
}

void RestoreDefaultKeys() {
  for (int32_t& key : playerKeys) key = -1;
  TellPlatformPauseInputs();
}

void RestoreDefaultPadButtons() {
  for (int32_t& button : playerPadButtons) button = -1;
  TellPlatformPauseInputs();
}

bool KeyCanBeBound(int32_t key) {
  for (int32_t reserved : reservedKeys) {
    if (key == reserved) return false;
  }
  return KeyName(key) != nullptr;
}

const char* KeyName(int32_t key) {
  for (const NamedKey& named : namedKeys) {
    if (named.code == key) return named.name;
  }
  return nullptr;
}

int32_t KeyOfName(const char* name) {
  for (const NamedKey& named : namedKeys) {
    if (name && strcasecmp(named.name, name) == 0) return named.code;
  }
  return -1;
}


int32_t PadBitsOfPlayer(int32_t bits) {
  int32_t moved = 0, onto = 0;
  for (int32_t action = 0; action < BindPause; action++) {
    const int32_t standard = DefaultPadButton(action), chosen = BoundPadButton(action);
    if (standard < 0 || chosen == standard) continue;
    moved |= 1 << standard | 1 << chosen;
    if (bits >> chosen & 1) onto |= 1 << standard;
  }
  if (moved == 0) return bits;
  // A button no action moved keeps its bit; one the player gave an action
  // counts as that action's default button, and nothing else.
  for (int32_t action = 0; action < BindPause; action++) {
    const int32_t standard = DefaultPadButton(action), chosen = BoundPadButton(action);
    if (standard >= 0 && chosen == standard && (bits >> chosen & 1)) onto |= 1 << standard;
  }
  return (bits & ~moved) | onto;
}

static_assert(BindPause == PlayerActionKeyCount, "the platform is told the keys before pause's");

void TellPlatformPauseInputs() {
  SetPauseInputs(BoundKey(BindPause), BoundPadButton(BindPause));
  int keys[PlayerActionKeyCount];
  for (int32_t action = 0; action < PlayerActionKeyCount; action++) keys[action] = BoundKey(action);
  SetActionKeys(keys);
}

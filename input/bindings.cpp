// The player's own keys and pad buttons. The action table holds the keys the
// game was designed with and key\keyconfig.csv the pad buttons; the player's
// choices (from the settings file and the options screen) replace them. A
// replay records actions, and pad bits as key\keyconfig.csv reads them, so
// it plays back the same whatever the player bound.
#include <strings.h>

#include "core/language.h"
#include "input/input.h"
#include "platform/key_names.h"

int32_t playerKeys[BindableCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t playerPadButtons[BindableCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

static_assert(BindableCount == 9, "every bindable action has a player's key and button");
constexpr uint16_t BindableActions[] = {ActLeft, ActRight, ActUp,   ActDown,
                                        ActJump, ActFire,  ActWind, ActIce};
static_assert(sizeof BindableActions / sizeof BindableActions[0] == BindPause,
              "the actions before pause are the first rows of actionKeys, in order");

// The keys that keep their own meaning.
const int32_t reservedKeys[] = {KeyEscape, KeyO, ExchangeKey, KeyF10, KeyF11, KeyPause};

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
  for (const KnownKey& named : knownKeys) {
    if (named.players && named.code == key) return named.name;
  }
  return nullptr;
}

int32_t KeyOfName(const char* name) {
  for (const KnownKey& named : knownKeys) {
    if (named.players && name && strcasecmp(named.name, name) == 0) return named.code;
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

// The page's touch controls as key presses: a direction pad and four
// buttons, each pressing the key of one of the player's actions, the key
// the game last named for it (SetActionKeys), so a touch does exactly what
// that key does, whichever keys the player chose. Pure, so it is tested
// natively, beside the game's own reading of keys.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// One bit each in the page's mask of held controls (js/touch.js), in the
// order of SetActionKeys.
enum TouchControl : int32_t {
  TouchLeft,
  TouchRight,
  TouchUp,
  TouchDown,
  TouchJump,
  TouchFire,
  TouchWind,
  TouchIce,
  TouchControlCount,
};
static_assert(TouchControlCount == PlayerActionKeyCount, "a touch control for each action key");

// Sets, in `keys` (KeyCount bytes), the key of each control held in `held`;
// the other bytes are left as they are.
void PressTouchedKeys(uint32_t held, const int* actionKeys, char* keys);

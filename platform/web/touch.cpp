// The page's touch controls as key presses (see touch.h).
#include "platform/web/touch.h"

void PressTouchedKeys(uint32_t held, const int* actionKeys, char* keys) {
  if (!actionKeys || !keys) return;
  for (int control = 0; control < TouchControlCount; control++) {
    const int key = actionKeys[control];
    if ((held >> control & 1) && key >= 0 && key < KeyCount) keys[key] = 1;
  }
}

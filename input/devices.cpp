// The live devices, sampled once a pass: the keyboard, the pad, the mouse
// and the platform's pause request go into one record, and the counters of
// how long each key and pad button has been down are kept from it. Every
// question a pass asks of the devices answers from here, so what one part
// of a pass sees is what every other part sees.
#include <cstring>

#include "input/input.h"

DeviceRecord devices;

void SampleDevices() {
  devices.buttonsBefore = devices.mouse.buttons;
  ReadKeyboard(devices.keys);
  devices.padBits = ReadPadBits(1);
  ReadMouse(&devices.mouse);
  devices.pauseRequest = TakePauseRequest();
  devices.keysPressed = 0;
  for (int32_t key = 0; key < KeyCount; key++) {
    devices.keyPasses[key] = devices.keys[key] ? devices.keyPasses[key] + 1 : 0;
    devices.keysPressed += devices.keyPasses[key] == 1;
  }
  devices.buttonsPressed = 0;
  for (int32_t button = 0; button < PadButtonCount; button++) {
    devices.padPasses[button] = devices.padBits >> button & 1 ? devices.padPasses[button] + 1 : 0;
    devices.buttonsPressed += devices.padPasses[button] == 1;
  }
  devices.samplings++;
}

bool KeyDownNow(int32_t key) { return KeyPasses(key) > 0; }
bool KeyPressedNow(int32_t key) { return KeyPasses(key) == 1; }
int32_t KeyPasses(int32_t key) { return key >= 0 && key < KeyCount ? devices.keyPasses[key] : 0; }
bool PadPressedNow(int32_t button) { return PadPasses(button) == 1; }

int32_t PadPasses(int32_t button) {
  return button >= 0 && button < PadButtonCount ? devices.padPasses[button] : 0;
}

bool MousePressedNow(int32_t buttons) {
  return (devices.mouse.buttons & ~devices.buttonsBefore & buttons) != 0;
}

// A game pad made by SDL's virtual joystick driver, for the tests that play
// with one: the buttons and axes of a controller SDL has a mapping for,
// numbered as SDL's controller buttons and axes. Vendor and product 0 give
// SDL's default layout; a pad maker's ids give that maker's.
#pragma once

#include <SDL.h>

inline SDL_VirtualJoystickDesc MappedPadDesc(Uint16 vendor, Uint16 product, const char* name) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.button_mask = (1u << desc.nbuttons) - 1;
  desc.vendor_id = vendor;
  desc.product_id = product;
  desc.name = name;
  return desc;
}

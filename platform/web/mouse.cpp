// The mouse, as the page sees it (js/mouse.js): the pointer over the canvas,
// mapped from the page's coordinates onto the 900 x 640 picture through
// whatever size the page gives the canvas, its buttons and its wheel.
//
// A page cannot start programs, and a tab has no close button of the
// game's: helpers cannot be started, and no close is ever asked about.
#include "platform/platform.h"
#include "platform/web/internal.h"

void MouseInit() { web_mouse_start(); }

int ReadMouse(MouseState* mouse) {
  if (!mouse) return -1;
  *mouse = MouseState{};
  int values[6] = {};
  web_read_mouse(values, ScreenWidth, ScreenHeight);
  mouse->x = values[0];
  mouse->y = values[1];
  mouse->inside = values[2];
  mouse->buttons = values[3];
  mouse->wheel = values[4];
  mouse->wheelSideways = values[5];
  return 0;
}

void SetCloseAsks(int) {}
int TakeCloseRequest() { return 0; }

// The page asks first (js/window.js); the passes wait while it does.
int ConfirmEnd() { return web_confirm_end(); }

int StartHelper(const char*, const char* const*, const char*, int) { return -1; }
int ReadHelper(int, char*, int) { return -1; }
int EndHelper(int) { return -1; }

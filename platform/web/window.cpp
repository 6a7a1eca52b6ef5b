// The browser backend, the page's: the game's own main loop runs on a
// 900 x 640 canvas, and PresentFrame gives the browser its turn.
//
// The pieces, one service a file, each with its JavaScript glue in js/:
//   window.cpp    start-up and shut-down, the frame (clear, present and
//                 pacing), the player's choices, pause requests, the clock,
//                 the random source                         (js/window.js)
//   graphics.cpp  pictures, boxes, blending, fonts, text, message log
//                                                           (js/graphics.js)
//   audio.cpp     sound effects, MIDI music, the alert beep (js/audio.js)
//   input.cpp     keyboard and game pads                    (js/input.js)
//   mouse.cpp     the mouse; no helper programs, no close   (js/mouse.js)
//   pacer.cpp     when the next pass runs (pure, tested natively)
//
// The main loop: PresentFrame waits for the display's next frame
// (requestAnimationFrame) by unwinding the program's stack to the browser
// and rewinding it when the frame comes (Emscripten's Asyncify), so the
// game's own main() and loop run unchanged. The pacer (pacer.h) decides, on
// each display frame, whether the next pass runs now: exactly 60 passes a
// second at any refresh rate, a bounded catch-up after a stall.
//
// The page's test options (from its address): fast=N runs the passes
// without waiting for the display, letting the browser in every N passes
// (1 to 1000) and at least every 50 ms, so the page always answers;
// hold=K shows the K-th frame and runs no more passes. A value out of its
// bounds is refused by the page, and means nothing here.
//
// Full screen is the page's (the Fullscreen API), switched by F11 or
// Alt+Enter; a browser enters it only on a key press or a click, so a full
// screen chosen before (the settings file) begins at the first one. F10
// switches sharp (whole-number) and fit scaling of the canvas on the page.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/shared/platform_rules.h"
#include "platform/web/internal.h"
#include "platform/web/pacer.h"

namespace {

DisplayChoices display;
PlayerChoices& choices = display.player;
int passesPerSecond = 60;
int pace = FullPace;  // percent of passesPerSecond

int PacedPassesPerSecond() { return (passesPerSecond * pace + FullPace / 2) / FullPace; }

bool started;
double startMs;
WebPacer pacer;
int fastPasses;   // test option fast=N; 0: paced on the display
int holdAtFrame;  // test option hold=K; 0: never
int framesShown;
double lastYieldMs;
char capturePath[512];
constexpr int MaxFastPasses = 1000;
constexpr double MaxFastMsBetweenYields = 50;

// A test option within its bounds, else 0 (off).
int BoundedOption(const char* name, int high) {
  const int value = web_option(name, 0);
  return value >= 1 && value <= high ? value : 0;
}

void ApplyScaling() {
  if (started) web_set_fit_scaling(choices.fitScaling == 1 ? 1 : 0);
}

}  // namespace

int ChangeWindowMode(int windowed) {
  WishForWindow(&display, windowed);
  return 0;
}

// The canvas is always the screen's size; the page scales it.
int SetScreenSize(int width, int height, int, int refreshRate) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return -1;
  if (refreshRate > 0 && refreshRate <= 1000) passesPerSecond = refreshRate;
  return 0;
}

int PlatformInit() {
  if (started) return 0;
  web_start();
  started = true;
  startMs = web_now();
  pacer = WebPacer{};
  fastPasses = BoundedOption("fast", MaxFastPasses);
  holdAtFrame = BoundedOption("hold", 10000000);
  lastYieldMs = web_now();
  framesShown = 0;
  SeedRandomSource(web_random_seed());
  StartFullScreen(&display);
  web_want_full_screen(choices.fullScreen);
  ApplyScaling();
  GraphicsInit();
  if (choices.mute != 1) AudioInit();
  InputInit();
  MouseInit();
  ClearBackBuffer();
  return 0;
}

int PlatformEnd() {
  if (!started) return 0;
  InputEnd();
  AudioEnd();
  GraphicsEnd();
  web_end();
  started = false;
  return 0;
}

int DrawToBackBuffer(int) { return 0; }

int TakePauseRequest() { return started ? web_take_pause_request() : PauseNone; }

// Once the page runs it follows at once: full screen (the page's, which the
// browser allows just after a key press, as the options screen's change
// is), and the scaling. The canvas's size is the page's, so the window
// scale is only kept.
void SetPlayerChoices(const PlayerChoices& wanted) {
  choices = wanted;
  web_touch_choices(wanted.touchSize, wanted.touchLeftHanded);
  if (started && wanted.fullScreen >= 0) {
    web_want_full_screen(wanted.fullScreen);
    if ((wanted.fullScreen == 1) != (web_full_screen() == 1)) web_toggle_full_screen();
  }
  ApplyScaling();
}

PlayerChoices CurrentPlayerChoices() {
  if (started) choices.fullScreen = web_full_screen();
  return choices;
}

// The page never closes the game itself: a closed tab ends the program with
// it.
int PumpMessages() {
  if (!started) return -1;
  web_input_new_round();
  for (int toggles = web_take_fit_toggles(); toggles > 0; toggles--) {
    SwitchScaling(&display);
    ApplyScaling();
  }
  return 0;
}

int ClearBackBuffer() {
  if (!started) return -1;
  ClearFrameDrawing();
  return 0;
}

int SaveNextFrame(const char* pngPath) {
  if (!pngPath || snprintf(capturePath, sizeof capturePath, "%s", pngPath) >=
                      static_cast<int>(sizeof capturePath)) {
    capturePath[0] = '\0';
    return -1;
  }
  return 0;
}

int PresentFrame() {
  if (!started) return -1;
  DrawMessageLog();
  web_flush_drawing();
  if (capturePath[0]) {
    if (!web_save_picture(capturePath))
      fprintf(stderr, "spellrun: could not save %s\n", capturePath);
    capturePath[0] = '\0';
  }
  // While the page asks whether to end, the game stands still.
  while (web_asking()) {
    web_wait_for_display();
    pacer.started = false;  // counted afresh from the answer
  }
  framesShown++;
  web_frame_shown(framesShown);
  if (framesShown == holdAtFrame) web_hold();
  if (fastPasses > 0) {
    if (framesShown % fastPasses == 0 || web_now() - lastYieldMs > MaxFastMsBetweenYields) {
      web_yield();
      lastYieldMs = web_now();
    }
    return 0;
  }
  if (!pacer.started) {
    StartWebPacer(&pacer, web_frame_time(), PacedPassesPerSecond());
  }
  while (!WebPacerNextPassNow(&pacer, web_frame_time())) web_wait_for_display();
  return 0;
}

int MillisecondClock() { return static_cast<int>(web_now() - startMs); }

void SetGamePace(int percent) {
  pace = percent >= SlowestPace && percent <= FullPace ? percent : FullPace;
  SetWebPacerRate(&pacer, PacedPassesPerSecond());
}

int RandomInt(int n) { return DrawRandom(n); }

// The game played with a game pad alone, in a real window: an SDL virtual
// pad (the same code path as a pad plugged in) presses its buttons for at
// least 100 ms, and the real main loop runs paced as it always is. Saves the
// screens on the way with SaveNextFrame, for run_pad_test.sh to hold
// against the expected pictures:
//
//   spellrun_pad_session DATA OUT [common | playstation | mystages | exchange URL]
//
// The settings file is the one the environment names (XDG_CONFIG_HOME), as
// the game's own start reads it. Into OUT: title-keys.png (before the pad
// was used), options.png (opened with Back), options-music.png (the music
// one step down), pad-page.png, pad-capture.png (waiting for jump's new
// button), pad-bound.png (jump on the left face button), title-pad.png
// (back on the title), pause.png (stage 1 started with the new jump button,
// then Start), and play.png (Start again). Prints "playing" when stage 1
// runs at the end. With mystages (a stage of one's own in the folder the
// environment names, XDG_DATA_HOME): title-mine.png (the title once the pad
// was used, offering My stages), my-stages.png (opened with Y), "left with
// Back" when Back closed it, and "playing NAME" when Y and A started that
// stage. With exchange URL (the exchange's server there): exchange-list.png
// (its overlay opened with the right shoulder button), exchange-page.png (A
// on the first stage), and "exchange by pad" when Back went back to the
// list and Back again closed it.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "choices/choices.h"
#include "core/core.h"
#include "core/language.h"
#include "exchange/exchange.h"
#include "input/input.h"
#include "platform/platform.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/own_stages.h"
#include "tests/sdl/virtual_pad.h"

namespace {

SDL_JoystickID padId = -1;
std::string out;

constexpr int PassesHeld = 8;      // 133 ms
constexpr int PassesBetween = 10;  // 167 ms

bool Pass() { return PumpMessages() == 0 && RunMainLoopPass(); }

bool Passes(int count) {
  for (int i = 0; i < count; i++)
    if (!Pass()) return false;
  return true;
}

bool PlugPad(Uint16 vendor, Uint16 product, const char* name) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  const SDL_VirtualJoystickDesc desc = MappedPadDesc(vendor, product, name);
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  if (device < 0) return false;
  padId = SDL_JoystickGetDeviceInstanceID(device);
  Passes(2);  // the game opens it
  SDL_Joystick* pad = SDL_JoystickFromInstanceID(padId);
  if (!pad) return false;
  // A virtual trigger rests at the bottom of its range.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
  return Passes(2);
}

// A press of one of SDL's controller buttons, held for PassesHeld passes.
bool Press(int button, int times = 1) {
  SDL_Joystick* pad = SDL_JoystickFromInstanceID(padId);
  if (!pad) return false;
  for (int i = 0; i < times; i++) {
    SDL_JoystickSetVirtualButton(pad, button, 1);
    if (!Passes(PassesHeld)) return false;
    SDL_JoystickSetVirtualButton(pad, button, 0);
    if (!Passes(PassesBetween)) return false;
  }
  return true;
}

bool Save(const char* name) {
  const std::string path = out + "/" + name;
  remove(path.c_str());
  SaveNextFrame(path.c_str());
  if (!Pass()) return false;
  FILE* file = fopen(path.c_str(), "rb");
  if (file) fclose(file);
  if (!file) fprintf(stderr, "spellrun_pad_session: cannot save %s\n", path.c_str());
  return file != nullptr;
}

constexpr int Up = SDL_CONTROLLER_BUTTON_DPAD_UP, Down = SDL_CONTROLLER_BUTTON_DPAD_DOWN,
              Left = SDL_CONTROLLER_BUTTON_DPAD_LEFT, Right = SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
              A = SDL_CONTROLLER_BUTTON_A, X = SDL_CONTROLLER_BUTTON_X, Y = SDL_CONTROLLER_BUTTON_Y,
              Back = SDL_CONTROLLER_BUTTON_BACK, Shoulder = SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
              Start = SDL_CONTROLLER_BUTTON_START;

bool Session() {
  if (!Passes(30) || !Save("title-keys.png")) return false;
  // The options screen, opened and walked with the pad.
  if (!Press(Back) || !Save("options.png")) return false;
  const int music = OptionsRowOfChoice(PageMain, "music-volume");
  if (!Press(Down, music) || !Press(Left) || !Save("options-music.png")) return false;
  if (!Press(Down, OptionsRowOfPage(PagePad) - music) || !Press(A) || !Save("pad-page.png"))
    return false;
  const int jump = OptionsRowOfChoice(PagePad, "pad-jump");
  if (!Press(Down, jump) || !Press(A) || !Save("pad-capture.png")) return false;
  if (!Press(X) || !Save("pad-bound.png")) return false;
  // Back to the main page, then out of the options screen.
  if (!Press(Back) || !Press(Back) || !Passes(10) || !Save("title-pad.png")) return false;
  // Stage 1 with jump's new button, paused and going on with Start.
  if (!Press(X) || !Passes(60) || !Press(Start) || !Save("pause.png")) return false;
  if (!Press(Start) || !Passes(30) || !Save("play.png")) return false;
  if (scene == ScenePlaying && stageNumber == 1) printf("playing\n");
  return true;
}

// My stages by the pad: a direction makes the pad the device in use, Y
// opens the list, Back leaves it, Y again and A plays its first entry.
bool MyStagesSession() {
  if (!Passes(30) || !Press(Down) || !Save("title-mine.png")) return false;
  if (!Press(Y) || !Save("my-stages.png")) return false;
  if (!Press(Back)) return false;
  if (!MyStagesShown() && scene == SceneTitle) printf("left with Back\n");
  if (!Press(Y) || !Press(A) || !Passes(30)) return false;
  if (scene == ScenePlaying && stagePlaylist.count > 0)
    printf("playing %s\n", stagePlaylist.stages[0].name);
  return true;
}

// Passes until the exchange's overlay shows `view`, for at most 10 s.
bool UntilView(int32_t view) {
  for (int i = 0; i < 600 && exchange.view != view; i++)
    if (!Pass()) return false;
  if (exchange.view != view)
    fprintf(stderr, "spellrun_pad_session: the overlay shows view %d, not %d\n", exchange.view,
            view);
  return exchange.view == view;
}

// The stage exchange by the pad: the right shoulder button opens its list,
// → and ← change its order, ↓ past the order, filter and server rows and A
// open the page of the first stage listed, Back goes back and closes it.
bool ExchangeSession() {
  if (!Passes(30) || !Press(Down)) return false;
  if (!Press(Shoulder) || !UntilView(ViewList) || !Passes(10) || !Save("exchange-list.png"))
    return false;
  // The sort changed and back on the top row, then the first stage's page.
  if (!Press(Right) || !UntilView(ViewList) || !Press(Left) || !UntilView(ViewList)) return false;
  if (!Press(Down, 3) || !Press(A) || !UntilView(ViewPage) || !Passes(10) ||
      !Save("exchange-page.png"))
    return false;
  if (!Press(Back) || !UntilView(ViewList) || !Press(Back) || !Passes(10)) return false;
  if (!ExchangeShown() && scene == SceneTitle) printf("exchange by pad\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    fprintf(
        stderr,
        "usage: spellrun_pad_session DATA OUT [common | playstation | mystages | exchange URL]\n");
    return 2;
  }
  SetDataRoot(argv[1]);
  out = argv[2];
  const char* mode = argc >= 4 ? argv[3] : "common";
  const bool playStation = strcmp(mode, "playstation") == 0;
  const bool mine = strcmp(mode, "mystages") == 0;
  const bool exchangeToo = strcmp(mode, "exchange") == 0 && argc == 5;
  if (exchangeToo) {
    SetExchangeAddress(argv[4]);
    loopAbove = {ExchangePass, DrawGhost, nullptr, nullptr};
  }
  // The game's own start: the settings file and the language, then the game.
  char settingsPath[512];
  if (SettingsPath(settingsPath, sizeof settingsPath)) startChoices = LoadSettings(settingsPath);
  ApplyStartChoices(true);
  ScanOwnStages();
  if (GameStartUp() == -1) return 1;
  const bool plugged =
      playStation ? PlugPad(0x054c, 0x09cc, "Virtual DualShock 4") : PlugPad(0, 0, "Virtual pad");
  if (!plugged) {
    fprintf(stderr, "spellrun_pad_session: no virtual pad: %s\n", SDL_GetError());
    PlatformEnd();
    return 1;
  }
  const bool done = exchangeToo ? ExchangeSession() : mine ? MyStagesSession() : Session();
  SaveCurrentChoices();
  PlatformEnd();
  return done ? 0 : 1;
}

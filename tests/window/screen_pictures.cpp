// Draws every screen that shows a text, through the real platform in a real
// window, in the language the environment asks for (as the game picks it),
// and saves each with SaveNextFrame, for run_language_test.sh to hold
// against the expected pictures:
//
//   spellrun_screen_pictures DATA OUT
//
// title.png, pause.png (a moment of stage 1, paused), clear.png, over.png
// and the options screen's pages (options.png, keys.png, pad.png) go into
// OUT. Everything that could differ between two runs is
// fixed as in render_pictures.cpp: the clock steps 1000/60 ms a pass, the
// keys are scripted straight into the hold counters, and the clouds and
// ground decorations are put in fixed places.
#include <cstdio>
#include <string>

#include "core/language.h"
#include "input/input.h"
#include "platform/platform.h"
#include "scripted_passes.h"
#include "shell/game.h"
#include "shell/options.h"
#include "world/world.h"

namespace {

bool Saved(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file) fclose(file);
  if (!file) fprintf(stderr, "spellrun_screen_pictures: cannot save %s\n", path.c_str());
  return file != nullptr;
}

// The scene's pass, saved as PresentFrame shows it.
bool SaveScene(const std::string& path, int pass) {
  remove(path.c_str());
  SaveNextFrame(path.c_str());
  Pass(pass);
  PresentFrame();
  return Saved(path);
}

// Stage 1 a moment after its start (the wizard has walked and hopped), then
// the pause screen over it, as the main loop draws a paused pass.
bool SavePause(const std::string& path) {
  BeginAtStage(1);
  Pass(0);
  FixScenery();
  for (int pass = 1; pass <= 120; pass++) {
    Hold(KeyRight, pass > 20);
    Hold(KeyX, pass % 40 < 12);
    Pass(pass);
  }
  paused = 1;
  remove(path.c_str());
  SaveNextFrame(path.c_str());
  RunMainLoopPass();  // a paused pass: the play dimmed, with the pause sign
  paused = 0;
  return Saved(path);
}

// A pass of the options screen, saved.
bool SaveOptions(const std::string& path) {
  remove(path.c_str());
  SaveNextFrame(path.c_str());
  RunMainLoopPass();
  return Saved(path);
}

// The options screen's pages as the player opens them from the title: the
// main page with the music volume turned down a step, the keys page waiting
// for the jump key, the pad page.
bool SaveOptionsPages(const std::string& out) {
  scene = SceneTitle;
  OpenOptions(false);
  optionsScreen.row = OptionsRowOfChoice(PageMain, "music-volume");
  volumes.music = MaxVolume - 2;
  optionsScreen.laidOut = 0;
  bool saved = SaveOptions(out + "/options.png");
  volumes.music = MaxVolume;
  optionsScreen.page = PageKeys;
  optionsScreen.row = BindJump;
  optionsScreen.capturing = 1;
  optionsScreen.laidOut = 0;
  saved = SaveOptions(out + "/keys.png") && saved;
  optionsScreen.page = PagePad;
  optionsScreen.row = BindFire;
  optionsScreen.capturing = 0;
  optionsScreen.laidOut = 0;
  saved = SaveOptions(out + "/pad.png") && saved;
  ForgetOptionsScreen();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: spellrun_screen_pictures DATA OUT\n");
    return 2;
  }
  SetDataRoot(argv[1]);
  SetLanguage(LanguageDesktop);
  std::string out = argv[2];
  if (GameStartUp() == -1) return 1;

  scene = SceneTitle;
  for (int pass = 0; pass < 9; pass++) {
    Pass(pass);
    PresentFrame();
  }
  bool saved = SaveScene(out + "/title.png", 9);
  saved = SavePause(out + "/pause.png") && saved;
  scene = SceneGameClear;
  sceneTimer = 16;
  saved = SaveScene(out + "/clear.png", 1) && saved;
  scene = SceneGameOver;
  sceneTimer = 16;
  saved = SaveScene(out + "/over.png", 1) && saved;
  saved = SaveOptionsPages(out) && saved;
  PlatformEnd();
  return saved ? 0 : 1;
}

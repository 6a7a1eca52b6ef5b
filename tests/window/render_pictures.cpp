// Draws the title screen and a busy moment of stage 1 through the real
// platform and saves both with SaveNextFrame, for run_renderer_test.sh to
// compare across renderers, window sizes and scaling modes:
//
//   spellrun_render_pictures DATA OUT [--window WxH] [--fit]
//
// DATA is the folder holding the game's data, OUT the folder for title.png
// and play.png. The renderer is the platform's own choice (SDL_RENDER_DRIVER
// names another). Prints one line: "output WxH scale S picture WxH at X,Y"
// (the picture's place is exact at whole-number scales only).
//
// Everything that could differ between two runs is fixed: the clock steps
// 1000/60 ms a pass, the keys are scripted straight into the hold counters,
// and the clouds and ground decorations, which a stage scatters at random,
// are put in fixed places.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/input.h"
#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "scripted_passes.h"
#include "shell/game.h"
#include "world/world.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: spellrun_render_pictures DATA OUT [--window WxH] [--fit]\n");
  return 2;
}

// Waits until the window has the wanted size in pixels (0 x 0: any), as a
// window manager or X may take a moment to apply it.
bool WaitForOutputSize(int width, int height) {
  for (int i = 0; i < 200; i++) {
    PumpMessages();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdlRenderer, &w, &h);
    if ((width == 0 || w == width) && (height == 0 || h == height)) return true;
    SDL_Delay(10);
  }
  return false;
}

// Saves the pass's picture as PresentFrame shows it.
bool SaveAndPresent(const std::string& path) {
  remove(path.c_str());
  SaveNextFrame(path.c_str());
  PresentFrame();
  FILE* file = fopen(path.c_str(), "rb");
  if (file) fclose(file);
  if (!file) fprintf(stderr, "spellrun_render_pictures: cannot save %s\n", path.c_str());
  return file != nullptr;
}

// Stage 1 from its start: the wizard walks right, hopping, and casts fire,
// wind and ice in turns, aiming up at every other cast, so the picture has
// mirrored and rotated sprites and shots drawn with alpha blending.
bool DrawPlay(const std::string& out) {
  BeginAtStage(1);
  Pass(0);
  FixScenery();
  const int casts[] = {KeyS, KeyC, KeyZ};
  for (int pass = 1; pass <= 300; pass++) {
    Hold(KeyRight, pass > 20);
    Hold(KeyX, pass % 40 < 12);
    int cast = pass % 24;
    Hold(casts[(pass / 24) % 3], cast < 3);
    Hold(KeyUp, (pass / 48) % 2 == 1 && cast < 3);
    Pass(pass);
    if (pass == 300) return SaveAndPresent(out + "/play.png");
    // The rules need no picture shown; only the last passes are paced.
    if (pass > 290) PresentFrame();
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const char* data = argv[1];
  std::string out = argv[2];
  int windowWidth = 0, windowHeight = 0;
  bool fit = false;
  for (int i = 3; i < argc; i++) {
    if (strcmp(argv[i], "--window") == 0 && i + 1 < argc &&
        sscanf(argv[++i], "%dx%d", &windowWidth, &windowHeight) == 2 && windowWidth > 0 &&
        windowHeight > 0) {
      continue;
    }
    if (strcmp(argv[i], "--fit") != 0) return Usage();
    fit = true;
  }

  SetDataRoot(data);
  if (fit) SetPlayerChoices({-1, -1, 1, -1, -1, -1});
  if (GameStartUp() == -1) return 1;
  if (windowWidth > 0) SDL_SetWindowSize(sdlWindow, windowWidth, windowHeight);
  if (!WaitForOutputSize(windowWidth, windowHeight)) {
    fprintf(stderr, "spellrun_render_pictures: the window did not take the size asked for\n");
    PlatformEnd();
    return 1;
  }

  int width = 0, height = 0;
  SDL_GetRendererOutputSize(sdlRenderer, &width, &height);
  SDL_Rect view;
  float scale = 1, unused = 1;
  SDL_RenderGetViewport(sdlRenderer, &view);
  SDL_RenderGetScale(sdlRenderer, &scale, &unused);
  printf("output %dx%d scale %.4f picture %dx%d at %d,%d\n", width, height, scale,
         static_cast<int>(view.w * scale + 0.5f), static_cast<int>(view.h * scale + 0.5f),
         static_cast<int>(view.x * scale + 0.5f), static_cast<int>(view.y * scale + 0.5f));

  // A few passes first, as a player sees it: OpenGL under X may show a
  // frame or two at the window's old size after a resize.
  scene = SceneTitle;
  bool saved = false;
  for (int pass = 0; pass < 10; pass++) {
    Pass(pass);
    if (pass < 9) PresentFrame();
  }
  saved = SaveAndPresent(out + "/title.png");
  saved = DrawPlay(out) && saved;
  PlatformEnd();
  return saved ? 0 : 1;
}

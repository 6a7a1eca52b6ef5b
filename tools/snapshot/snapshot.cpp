// Plays a replay written by the play-test bot through the real renderer and
// saves frame N of it as a PNG:
//   spellrun_snapshot REPLAY FRAME OUT.png
// Run it from the build folder (or anywhere: data is found beside the game),
// under a display or xvfb-run. The keys are fed straight into the hold
// counters and the clock runs in the bot's 1000/60 ms rhythm, so the frame
// shows what the bot saw.
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/input.h"
#include "shell/game.h"

namespace {

struct KeyLetter {
  char letter;
  int key;
};
const KeyLetter keyLetters[] = {{'L', KeyLeft}, {'R', KeyRight}, {'U', KeyUp}, {'D', KeyDown},
                                {'J', KeyX},    {'F', KeyS},     {'W', KeyC},  {'I', KeyZ}};

struct Replay {
  int stage = 0;
  std::vector<std::string> frames;  // the letters held in each frame
};

bool ReadReplay(const char* path, Replay* replay) {
  std::ifstream in(path);
  std::string line;
  bool keys = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (!keys) {
      if (first == "stage") words >> replay->stage;
      keys = first == "keys";
      continue;
    }
    int count = 0;
    words >> count;
    for (int i = 0; i < count; i++) replay->frames.push_back(first == "-" ? "" : first);
  }
  return replay->stage >= 1 && replay->stage <= LastStage && !replay->frames.empty();
}

void HoldKeys(const std::string& letters) {
  for (const KeyLetter& k : keyLetters) {
    bool down = letters.find(k.letter) != std::string::npos;
    keyHold[k.key] = down ? keyHold[k.key] + 1 : 0;
  }
}

void FindDataBesideExecutable() {
  char exe[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return;
  exe[length] = '\0';
  // tools/snapshot/spellrun_snapshot -> the build folder two levels up
  for (int up = 0; up < 3; up++)
    if (char* slash = strrchr(exe, '/')) *slash = '\0';
  SetDataRoot(exe);
}

bool SavePicture(const char* path) {
  SDL_Renderer* renderer = SDL_GetRenderer(SDL_GetWindowFromID(1));
  if (!renderer) return false;
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  SDL_Surface* picture =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  bool saved = picture &&
               SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, picture->pixels,
                                    picture->pitch) == 0 &&
               IMG_SavePNG(picture, path) == 0;
  SDL_FreeSurface(picture);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  Replay replay;
  int wanted = argc == 4 ? atoi(argv[2]) : 0;
  if (argc != 4 || !ReadReplay(argv[1], &replay) || wanted < 1) {
    fprintf(stderr, "usage: spellrun_snapshot REPLAY FRAME OUT.png\n");
    return 2;
  }
  FindDataBesideExecutable();
  ChangeWindowMode(1);
  SetScreenSize(ScreenWidth, ScreenHeight, 32, 60);
  if (PlatformInit() == -1) return 1;
  promptFont = CreateFontToHandle("FixdSys", 42, -1, 2, -1, -1, 0, -1);
  bannerFont = CreateFontToHandle("FixdSys", 82, -1, 2, -1, -1, 0, -1);
  LoadAssets();

  // The stage-start pass, as the bot runs it.
  scene = SceneStageStart;
  stageNumber = replay.stage;
  frameCount++;
  nowMs = 0;
  UpdatePadHold();
  RunScene();

  bool saved = false;
  int frames = static_cast<int>(replay.frames.size());
  for (int k = 1; k <= frames && k <= wanted && PumpMessages() == 0; k++) {
    ClearBackBuffer();
    frameCount++;
    nowMs = 16 + (k - 1) * 1000 / 60;
    HoldKeys(replay.frames[k - 1]);
    UpdatePadHold();
    RunScene();
    if (k == wanted) saved = SavePicture(argv[3]);
    PresentFrame();
  }
  PlatformEnd();
  if (!saved) fprintf(stderr, "spellrun_snapshot: no picture saved (replay too short?)\n");
  return saved ? 0 : 1;
}

// spellrun_flashcheck: plays replays, and the title screen, through the real
// game and SDL's software renderer with no display at all (SDL's dummy video
// driver), and checks every picture for flashes that could harm a player
// with photosensitive epilepsy (flash_check.h):
//
//   spellrun_flashcheck [--data DIR] [--blink N] [title | REPLAY]...
//
// "title" is ten seconds of the title screen. Each is played in a process
// of its own, one after the other, and gets one line; the exit status is 0
// when every one passes, 1 when one flashes too much, 2 when one could not
// be played. DIR is the game's data folder (the build folder the tool sits
// in unless given). --blink N whitens the whole picture for every other run
// of N pictures, as a harmfully flashing game would (N = 8: 3.75 flashes a
// second, which fails; 10: 3, which passes).
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "input/input.h"
#include "platform/sdl/internal.h"
#include "shell/game.h"
#include "tools/build_data.h"
#include "tools/flashcheck/flash_check.h"

namespace {

constexpr int TitlePictures = 10 * 60;
int blink = 0;  // --blink N

// The picture just presented: the software renderer draws into the window's
// own surface, which presenting leaves as it is until the next pass clears
// it; its 32-bit pixels are read where they are.
SDL_Surface* Picture() {
  SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
  if (!surface || surface->w != ScreenWidth || surface->h != ScreenHeight ||
      (surface->format->format != SDL_PIXELFORMAT_ARGB8888 &&
       surface->format->format != SDL_PIXELFORMAT_RGB888))
    return nullptr;
  return surface;
}

// The file and its folder: the bot's and the human model's replays share names.
const char* ShortName(const char* path) {
  int slashes = 0;
  for (const char* c = path + strlen(path); c > path; c--) {
    if (c[-1] == '/' && ++slashes == 2) return c;
  }
  return path;
}

// Plays one source and says what it found: the exit status of the check.
int CheckOne(const char* source) {
  const bool title = strcmp(source, "title") == 0;
  char error[256];
  if (!title && !StartPlayback(source, error, sizeof error)) {
    fprintf(stderr, "spellrun_flashcheck: %s: %s\n", source, error);
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  SetPlayerChoices({0, 1, 0, 1, -1, -1});  // a window of the picture's size, no sound
  if (GameStartUp() == -1) return 2;
  // The check needs no pacing: the fastest refresh the platform takes.
  SetScreenSize(ScreenWidth, ScreenHeight, 32, 1000);
  if (!title && PlaybackHeader().startStage > 0) BeginAtStage(PlaybackHeader().startStage);
  FlashCheck check;
  StartFlashCheck(&check, ScreenWidth, ScreenHeight);
  int status = 0;
  while (PumpMessages() == 0 && (title ? check.pictures < TitlePictures : !PlaybackDone())) {
    if (!RunMainLoopPass()) break;
    SDL_Surface* picture = Picture();
    if (!picture) {
      fprintf(stderr, "spellrun_flashcheck: %s: the picture cannot be read: %s\n", source,
              SDL_GetError());
      status = 2;
      break;
    }
    // The check's own proof: a white picture over the game's, for every
    // other run of `blink` pictures.
    if (blink > 0 && check.pictures / blink % 2 == 1)
      SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, 255, 255, 255));
    AddPicture32(&check, static_cast<const uint32_t*>(picture->pixels), picture->pitch);
  }
  if (!title) StopReplay();
  PlatformEnd();
  if (status != 0) return status;
  const char* name = ShortName(source);
  const bool passed = FlashCheckPassed(check);
  printf(
      "%-22s %5d pictures: at most %d transitions of a quarter of the screen in a second "
      "(%d, %d flashes, allowed); apart from those, at most %.1f %% of the screen changed at "
      "once: %s",
      name, check.pictures, check.mostTransitionsInASecond, 2 * check.limits.mostFlashes,
      check.limits.mostFlashes, 100 * check.largestShareBelow, passed ? "passes" : "FLASHES");
  if (!passed) printf(" (the second up to picture %d)", check.worstPicture + 1);
  printf("\n");
  fflush(stdout);
  return passed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> sources;
  bool dataGiven = false;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
      SetDataRoot(argv[++i]);
      dataGiven = true;
    } else if (strcmp(argv[i], "--blink") == 0 && i + 1 < argc) {
      blink = atoi(argv[++i]);
      if (blink < 1 || blink > 1000) {
        sources.clear();
        break;
      }
    } else if (argv[i][0] == '-') {
      sources.clear();
      break;
    } else {
      sources.push_back(argv[i]);
    }
  }
  if (!dataGiven) UseDataAboveTool();
  if (sources.empty()) {
    fprintf(stderr,
            "usage: spellrun_flashcheck [--data DIR] [--blink N] [title | REPLAY]...\n"
            "  checks the pictures of each for more than %d flashes in a second over a quarter\n"
            "  of the screen; the data is the built game's, in %s, unless given;\n"
            "  --blink N whitens every other run of N pictures, to see the check fail\n",
            FlashLimits{}.mostFlashes, DataRoot());
    return 2;
  }
  int worst = 0;
  for (const char* source : sources) {
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) _exit(CheckOne(source));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
      fprintf(stderr, "spellrun_flashcheck: %s: the check did not finish\n", source);
      worst = 2;
      continue;
    }
    const int code = WEXITSTATUS(status);
    if (code == 2 || (code == 1 && worst == 0)) worst = code;
  }
  return worst;
}

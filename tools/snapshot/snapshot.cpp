// Plays a replay through the real game and renderer and saves one frame of
// it as a PNG:
//   spellrun_snapshot REPLAY FRAME OUT.png
// FRAME counts the passes of the replay's keys from 1. Run it under a display
// or xvfb-run; the data is the game's, beside it in the build folder (whose
// text data folders are links to the repo's own, so a stage just changed is
// the one it plays).
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/input.h"
#include "shell/game.h"
#include "tools/build_data.h"

int main(int argc, char** argv) {
  int wanted = argc == 4 ? atoi(argv[2]) : 0;
  if (argc != 4 || wanted < 1) {
    UseDataAboveTool();
    fprintf(stderr,
            "usage: spellrun_snapshot REPLAY FRAME OUT.png\n"
            "  plays the replay with the data the built game reads, in %s\n",
            DataRoot());
    return 2;
  }
  char error[256];
  if (!StartPlayback(argv[1], error, sizeof error)) {
    fprintf(stderr, "spellrun_snapshot: %s: %s\n", argv[1], error);
    return 2;
  }
  UseDataAboveTool();
  if (GameStartUp() == -1) return 1;
  // A stage replay begins with the stage-start pass, before its keys.
  int pass = 1;
  if (PlaybackHeader().startStage > 0) {
    BeginAtStage(PlaybackHeader().startStage);
    pass = 0;
  }
  unlink(argv[3]);
  for (; pass <= wanted && PumpMessages() == 0 && !PlaybackDone(); pass++) {
    if (pass == wanted) SaveNextFrame(argv[3]);
    if (!RunMainLoopPass()) break;
  }
  PlatformEnd();
  if (access(argv[3], F_OK) != 0) {
    fprintf(stderr, "spellrun_snapshot: no picture saved (replay shorter than %d frames?)\n",
            wanted);
    return 1;
  }
  return 0;
}

// spellrun_replay_end: plays replays on the headless platform through the
// game's own main loop (RunGame), as the browser plays them, and prints for
// each the random seed it began with and the play digest it ended with:
//   REPLAY random SEED digest DIGEST
// The browser test gives a copy of each stored replay that seed and an end
// line with that digest, so the game in the browser tells on stderr
// whether it reached the same play digest.
//   spellrun_replay_end DATA_FOLDER REPLAY...
#include <cstdio>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "shell/game.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: spellrun_replay_end DATA_FOLDER REPLAY...\n");
    return 2;
  }
  int failures = 0;
  for (int i = 2; i < argc; i++) {
    ResetGameState();
    HeadlessReset();
    HeadlessSetRecording(false);
    SetDataRoot(argv[1]);
    char error[256];
    if (!StartPlayback(argv[i], error, sizeof error)) {
      fprintf(stderr, "spellrun_replay_end: %s: %s\n", argv[i], error);
      failures++;
      continue;
    }
    uint32_t seed =
        PlaybackHeader().hasRandomSeed ? PlaybackHeader().randomSeed : RandomSourceState();
    RunGame(nullptr);
    printf("%s random %u digest %08x\n", argv[i], seed, PlayDigest());
  }
  return failures ? 1 : 0;
}

// spellrun_replay_end: plays replays on the headless platform through the
// game's own main loop (RunGame), as the browser plays them, and prints for
// each the random seed it began with and the end line a recording of that
// run would carry:
//   REPLAY random SEED end PASSES DIGEST
// The browser test adds both lines to a copy of each stored replay (the
// stored ones carry no seed, and the browser seeds afresh at every start),
// so the game in the browser tells on stderr whether it reached the same
// play digest.
//   spellrun_replay_end DATA_FOLDER REPLAY...
#include <cstdio>

#include "platform/headless/headless.h"
#include "platform/shared/platform_rules.h"
#include "platform/shared/replay.h"
#include "shell/game.h"

namespace {

int32_t passesSeen;

// Called before every pass and once more when the replay has run out.
void NotePasses(int, void*) { passesSeen = ReplayPassesRun(); }

}  // namespace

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
    uint32_t seed = PlaybackHeader().hasRandomSeed ? PlaybackHeader().randomSeed
                                                   : RandomSourceState();
    passesSeen = 0;
    HeadlessSetFrameHook(NotePasses, nullptr);
    RunGame(nullptr);
    printf("%s random %u end %d %08x\n", argv[i], seed, passesSeen, PlayDigest());
  }
  return failures ? 1 : 0;
}

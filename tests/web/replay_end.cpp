// spellrun_replay_end: plays replays on the headless platform through the
// game's own main loop (RunGame), as the browser plays them, and prints for
// each the random seed it began with and the play digest it ended with:
//   REPLAY random SEED digest DIGEST
// The browser test gives a copy of each stored replay that seed and an end
// line with that digest, so the game in the browser tells on stderr
// whether it reached the same play digest.
//   spellrun_replay_end DATA_FOLDER REPLAY...
// With --trace, it plays one replay and prints after every pass what the
// browser tests read of the game: the scene, the wizard's place and the
// player's shots in flight by element:
//   PASS SCENE X Y FIRE WIND ICE
//   spellrun_replay_end --trace DATA_FOLDER REPLAY
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "shell/game.h"

namespace {

bool Start(const char* data, const char* replay) {
  ResetGameState();
  HeadlessReset();
  HeadlessSetRecording(false);
  SetDataRoot(data);
  char error[256];
  if (StartPlayback(replay, error, sizeof error)) return true;
  fprintf(stderr, "spellrun_replay_end: %s: %s\n", replay, error);
  return false;
}

int Trace(const char* data, const char* replay) {
  if (!Start(data, replay) || GameStartUp() == -1) return 1;
  if (PlaybackHeader().startStage > 0) BeginAtStage(PlaybackHeader().startStage);
  for (int pass = 1; PumpMessages() == 0 && !PlaybackDone() && RunMainLoopPass(); pass++) {
    int shots[ElementIce + 1] = {};
    for (const GameObject& shot : playerShots) {
      if (shot.active && shot.magicKind >= ElementFire && shot.magicKind <= ElementIce) {
        shots[shot.magicKind]++;
      }
    }
    printf("%d %d %.1f %.1f %d %d %d\n", pass, static_cast<int>(scene), player.x, player.y,
           shots[ElementFire], shots[ElementWind], shots[ElementIce]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--trace") == 0) return Trace(argv[2], argv[3]);
  if (argc < 3) {
    fprintf(stderr,
            "usage: spellrun_replay_end DATA_FOLDER REPLAY...\n"
            "       spellrun_replay_end --trace DATA_FOLDER REPLAY\n");
    return 2;
  }
  int failures = 0;
  for (int i = 2; i < argc; i++) {
    if (!Start(argv[1], argv[i])) {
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

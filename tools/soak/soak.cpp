// Soak: plays the real game on the headless platform for a long time with
// random input and checks, on every frame, the invariants the game's tables
// must keep. Stages are walked through by input biased to the right, and a
// stage that takes too long is ended by moving the player past its end, so a
// run sees every stage, stage ends, game-overs, the clear screen and the
// title again.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "combat/combat.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "player/player.h"
#include "shell/game.h"
#include "world/world.h"

namespace {

struct Options {
  long frames = 200000;
  unsigned seed = 1;
  const char* data = ".";
};

struct Counts {
  long violations = 0;
  long stageStarts = 0, stageEnds = 0, gameOvers = 0, clears = 0;
  int stagesSeen = 0;  // bit per stage
};

Counts counts;
long frame = 0;
unsigned randomState = 1;

unsigned NextRandom() {
  randomState = randomState * 1103515245u + 12345u;
  return randomState >> 8;
}

void Violation(const char* what, long index) {
  if (counts.violations++ < 20)
    fprintf(stderr, "frame %ld: %s (index %ld, stage %d)\n", frame, what, index, stageNumber);
}

bool IsFlag(Flag f) { return f == 0 || f == 1; }
bool Finite(double v) { return std::isfinite(v); }

void CheckObject(const GameObject& o, const char* pool, long index) {
  static char what[96];
  Flag flags[] = {o.active, o.defeated, o.airborne, o.walking, o.facingRight, o.hurt};
  for (Flag f : flags)
    if (!IsFlag(f))
      snprintf(what, sizeof what, "%s: flag not 0 or 1", pool), Violation(what, index);
  double values[] = {o.x, o.y, o.vx, o.vy, o.nextX, o.nextY, o.speed, o.angle, o.scale};
  for (double v : values)
    if (!Finite(v))
      snprintf(what, sizeof what, "%s: NaN or infinity", pool), Violation(what, index);
}

void CheckInvariants() {
  if (enemyCount < 0 || enemyCount > MaxEnemies) Violation("enemyCount out of range", enemyCount);
  if (scene < SceneTitle || scene > SceneGameOver) Violation("unknown scene", scene);
  if (stageNumber < 0 || stageNumber > LastStage + 1)
    Violation("stageNumber out of range", stageNumber);
  if (explosionCursor < 0 || explosionCursor >= MaxExplosions)
    Violation("explosionCursor", explosionCursor);
  if (!Finite(cameraX) || cameraX < 0) Violation("cameraX not finite or negative", 0);
  if (health > maxHealth) Violation("health above maximum", health);
  if (magicCooldown < -20 || magicCooldown > 0)
    Violation("magicCooldown out of range", magicCooldown);
  if (player.animFrame < 0 || player.animFrame > 7) Violation("player animFrame", player.animFrame);
  CheckObject(player, "player", 0);
  for (int i = 0; i < MaxEnemies; i++) CheckObject(enemies[i], "enemy", i);
  for (int i = 0; i < enemyCount; i++) {
    if (!EnemyKindRow(enemies[i].enemyKind) || enemies[i].enemyKind <= 0)
      Violation("enemy kind without a table row", i);
    if (enemies[i].burstCounter < 0 || enemies[i].burstCounter > 2) Violation("burstCounter", i);
  }
  for (int i = 0; i < MaxEnemyShots; i++) {
    CheckObject(enemyShots[i], "enemy shot", i);
    if (enemyShots[i].active && !MagicKindRow(enemyShots[i].magicKind))
      Violation("live enemy shot without a magic row", i);
  }
  for (int i = 0; i < MaxPlayerShots; i++) {
    CheckObject(playerShots[i], "player shot", i);
    int kind = playerShots[i].magicKind;
    if (playerShots[i].active && (kind < ElementFire || kind > ElementIce))
      Violation("live player shot of kind outside 1-3", i);
  }
  for (int i = 0; i < MaxExplosions; i++) {
    CheckObject(explosions[i], "explosion", i);
    if (explosions[i].active && (explosions[i].timer < 0 || explosions[i].timer > 19))
      Violation("live explosion timer outside 0-19", i);
  }
  for (int k = 0; k < PadButtonCount; k++)
    if (padHold[k] < 0) Violation("negative pad counter", k);
}

// Input for one frame: mostly walking right, jumping and casting, with a
// chance of turning back or standing still so enemies get to act.
void RandomInput() {
  HeadlessReleaseAll();
  static int heldFor = 0;
  static unsigned held = 0;
  if (heldFor-- <= 0) {
    heldFor = 4 + NextRandom() % 40;
    unsigned roll = NextRandom() % 100;
    held = roll < 70 ? 1u : roll < 82 ? 2u : 0u;  // right, left, still
    if (NextRandom() % 3 == 0) held |= 4u;        // jump
    if (NextRandom() % 4 == 0)
      held |= 8u;  // aim up
    else if (NextRandom() % 4 == 0)
      held |= 16u;  // aim down
  }
  HeadlessSetKey(KeyRight, held & 1u);
  HeadlessSetKey(KeyLeft, held & 2u);
  HeadlessSetKey(KeyX, (held & 4u) || NextRandom() % 50 == 0);
  HeadlessSetKey(KeyUp, held & 8u);
  HeadlessSetKey(KeyDown, held & 16u);
  unsigned cast = NextRandom() % 12;
  HeadlessSetKey(KeyS, cast == 0);
  HeadlessSetKey(KeyC, cast == 1);
  HeadlessSetKey(KeyZ, cast == 2);
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--frames"))
      options->frames = atol(argv[i + 1]);
    else if (!strcmp(argv[i], "--seed"))
      options->seed = static_cast<unsigned>(atol(argv[i + 1]));
    else if (!strcmp(argv[i], "--data"))
      options->data = argv[i + 1];
    else
      return false;
  }
  return argc % 2 == 1 && options->frames > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    fprintf(stderr, "usage: spellrun_soak [--frames N] [--seed N] [--data FOLDER]\n");
    return 2;
  }
  randomState = options.seed;
  HeadlessReset();
  HeadlessSeedRandom(options.seed);
  HeadlessSetRecording(false);
  HeadlessSetRealTimeClock(true);
  SetDataRoot(options.data);
  ResetGameState();
  SeedExplosionRandom(options.seed);

  // The game's own start-up, then the main loop by hand.
  GameStartUp();

  // Frames played on the current stage number, over all its attempts: random
  // input rarely clears a stage, so one that takes too long is ended.
  long framesOnStage = 0;
  int stagePlayed = 0;
  const long longestStage = 1500;
  for (frame = 0; frame < options.frames; frame++) {
    Scene before = scene;
    int stageBefore = stageNumber;
    RandomInput();
    if (scene == SceneTitle) HeadlessSetKey(KeyX, frame % 2);
    if (scene == ScenePlaying) {
      if (stageNumber != stagePlayed) stagePlayed = stageNumber, framesOnStage = 0;
      if (++framesOnStage > longestStage) player.x = StageEndX + 1;
    }
    // Drawing changes nothing, so it is left out of most passes; one in
    // eight still draws every kind of state the run comes to.
    undrawnPasses = frame % 8 != 0;
    if (!RunMainLoopPass()) {
      fprintf(stderr, "frame %ld: the main loop ended\n", frame);
      counts.violations++;
      break;
    }
    CheckInvariants();
    if (scene == ScenePlaying && before == SceneStageStart) {
      counts.stageStarts++;
      counts.stagesSeen |= 1 << stageNumber;
    }
    if (before == ScenePlaying && scene == SceneStageStart && stageNumber == stageBefore + 1)
      counts.stageEnds++;
    if (before != SceneGameOver && scene == SceneGameOver) counts.gameOvers++;
    if (before != SceneGameClear && scene == SceneGameClear) counts.clears++;
  }

  int stagesSeen = 0;
  for (int s = 1; s <= LastStage; s++) stagesSeen += (counts.stagesSeen >> s) & 1;
  printf(
      "soak: %ld frames, seed %u: %ld stage starts, %ld stage ends, %ld game-overs, "
      "%ld clears, %d of %d stages seen, %ld violations\n",
      frame, options.seed, counts.stageStarts, counts.stageEnds, counts.gameOvers, counts.clears,
      stagesSeen, LastStage, counts.violations);
  if (counts.violations) return 1;
  if (options.frames >= 200000 && (stagesSeen < LastStage || counts.gameOvers == 0)) {
    fprintf(stderr, "soak: the run did not reach every stage and a game-over\n");
    return 1;
  }
  return 0;
}

// The cost of one frame of play at the heaviest load the tables allow: 100
// enemies in play covering every move and fire pattern, all 200 enemy shots
// and all 50 player shots in flight inside the view, every explosion slot
// running, and a stage full of tiles. The state is built once, saved, and
// restored before every timed update so each iteration sees the same load.
#include <benchmark/benchmark.h>

#include <vector>

#include "combat/combat.h"
#include "enemy/enemy.h"
#include "platform/headless.h"
#include "player/player.h"
#include "shell/game.h"
#include "world/world.h"

namespace {

constexpr int FirstEnemyKind = 1;
constexpr int PatternCount = 5;  // move patterns 0..4 and fire patterns 0..4
constexpr float GroundY = 16 * TileSize;

void BuildStage() {
  mapColumns = GridColumns;
  mapRows = StageRows;
  for (int c = 0; c < GridColumns; c++) {
    for (int r = 16; r < StageRows; r++) tileGrid[r * GridColumns + c] = 1 + (c + r) % 8;
    if (c % 8 < 4) tileGrid[11 * GridColumns + c] = 9;     // low ledges
    if (c % 12 < 3) tileGrid[6 * GridColumns + c] = 10;    // high ledges
    if (c % 16 == 0) tileGrid[15 * GridColumns + c] = 11;  // walls for walkers
  }
  for (int k = 0; k < CloudCount; k++) cloudX[k] = 120 * k, cloudY[k] = 20 + 10 * k;
  for (int k = 0; k < DecorationCount; k++) decorationX[k] = 52 * k;
}

void BuildTables() {
  int handle = 1000;
  for (int k = 0; k < MagicKindCount; k++) {
    ObjectDef& kind = magicKinds[k];
    kind.power = 3 + k;
    kind.speed = 2.0f + static_cast<float>(k);
    kind.hitLeft = kind.hitTop = -8;
    kind.hitRight = kind.hitBottom = 8;
    for (ImageHandle& cell : kind.cellImages) cell = handle++;
  }
  for (int move = 0; move < PatternCount; move++) {
    for (int fire = 0; fire < PatternCount; fire++) {
      ObjectDef& kind = enemyKinds[FirstEnemyKind + move * PatternCount + fire];
      kind.movePattern = move;
      kind.firePattern = fire;
      kind.shotMagic = 1 + (move + fire) % 3;
      kind.hitPoints = 30;
      kind.power = 5;
      kind.speed = 1.0f + 0.5f * static_cast<float>(fire);
      kind.hitLeft = kind.hitTop = -14;
      kind.hitRight = kind.hitBottom = 15;
      for (ImageHandle& cell : kind.cellImages) cell = handle++;
    }
  }
  for (ImageHandle& tile : tileImages) tile = handle++;
  for (ImageHandle& cell : player.cellImages) cell = handle++;
  for (ImageHandle& cell : explosions[1].cellImages) cell = handle++;
  backdropImage = handle++, cloudImage = handle++, decorationImage = handle++;
  sunImage = handle++, healthFrameImage = handle++;
  damageSound = handle++, deathSound = handle++, fireSound = handle++;
  windSound = handle++, iceSound = handle++, gameOverMusic = handle++;
}

// Copies a kind's values by hand, so the set-up does not depend on the
// placement code.
void PlaceEnemy(int index, int kindNumber, float x, float y) {
  const ObjectDef& kind = enemyKinds[kindNumber];
  GameObject& enemy = enemies[index];
  enemy.active = 1;
  enemy.enemyKind = kindNumber;
  enemy.spawnX = enemy.x = x;
  enemy.spawnY = enemy.y = y;
  enemy.facingRight = index % 2;
  enemy.firePattern = kind.firePattern;
  enemy.movePattern = kind.movePattern;
  enemy.magicKind = kind.shotMagic;
  enemy.hitPoints = kind.hitPoints;
  enemy.power = kind.power;
  enemy.speed = kind.speed;
  enemy.hitLeft = kind.hitLeft, enemy.hitRight = kind.hitRight;
  enemy.hitTop = kind.hitTop, enemy.hitBottom = kind.hitBottom;
}

void LaunchShot(GameObject& shot, int32_t kind, float x, float y, double angle) {
  const ObjectDef& row = magicKinds[kind];
  shot.active = 1;
  shot.magicKind = kind;
  shot.x = x;
  shot.y = y;
  shot.angle = angle;
  shot.power = row.power;
  shot.speed = row.speed;
  shot.hitLeft = row.hitLeft, shot.hitRight = row.hitRight;
  shot.hitTop = row.hitTop, shot.hitBottom = row.hitBottom;
}

void BuildHeaviestFrame() {
  ResetGameState();
  HeadlessReset();
  HeadlessSetRecording(false);
  BuildTables();
  BuildStage();

  scene = ScenePlaying;
  stageNumber = 1;
  frameCount = 240;  // a multiple of both fire periods: every firing enemy tries
  nowMs = 100000;
  cameraX = 0.0f;  // from the first column every tile of the stage is drawn
  health = maxHealth = 50;
  magicCooldown = -10;

  player.x = 450.0f;
  player.y = GroundY - 23.0f;
  player.hitLeft = -12, player.hitRight = 12, player.hitTop = -20, player.hitBottom = 23;
  player.speed = 4.0f;
  player.jumpPower = 20.0f;
  player.facingRight = 1;

  enemyCount = MaxEnemies;
  for (int i = 0; i < MaxEnemies; i++) {
    const int kind = FirstEnemyKind + i % (PatternCount * PatternCount);
    const float x = 24.0f + 8.5f * static_cast<float>(i);
    const float y = i % 3 == 0 ? 11 * TileSize - 15.0f : GroundY - 15.0f - (i % 3 == 2 ? 40 : 0);
    PlaceEnemy(i, kind, x, y);
  }
  for (int i = 0; i < MaxEnemyShots; i++) {
    LaunchShot(enemyShots[i], 1 + i % 4, 20.0f + 4.3f * static_cast<float>(i),
               40.0f + static_cast<float>((i * 37) % 560), -3.14 + 0.03 * i);
  }
  for (int i = 0; i < MaxPlayerShots; i++) {
    LaunchShot(playerShots[i], 1 + i % 3, 470.0f + 8.0f * static_cast<float>(i),
               60.0f + static_cast<float>((i * 53) % 520), (i % 3 - 1) * 0.785);
  }
  for (int i = 0; i < MaxExplosions; i++) {
    GameObject& burst = explosions[i];
    burst.active = 1;
    burst.x = 90.0f * static_cast<float>(i) + 40.0f;
    burst.y = 300.0f;
    burst.timer = i;
    burst.scale = 0.5 + 0.05 * i;
    burst.alpha = 255 - 8 * i;
  }
  explosionCursor = 9;
}

std::vector<char>& SavedFrame() {
  static std::vector<char> saved;
  if (saved.empty()) {
    BuildHeaviestFrame();
    saved.resize(static_cast<size_t>(GameStateSize()));
    SaveGameState(saved.data());
  }
  return saved;
}

template <size_t N>
int CountActive(const GameObject (&pool)[N], int count = static_cast<int>(N)) {
  int n = 0;
  for (int i = 0; i < count; i++) n += pool[i].active;
  return n;
}

// What the frame really had to work on, after one update.
void ReportLoad(benchmark::State& state) {
  state.counters["enemiesAfter"] = CountActive(enemies, enemyCount);
  state.counters["enemyShotsAfter"] = CountActive(enemyShots);
  state.counters["playerShotsAfter"] = CountActive(playerShots);
  state.counters["explosionsAfter"] = CountActive(explosions);
}

void BM_UpdatePlaying(benchmark::State& state) {
  const std::vector<char>& saved = SavedFrame();
  for (auto _ : state) {
    state.PauseTiming();
    LoadGameState(saved.data());
    state.ResumeTiming();
    UpdatePlaying();
  }
  ReportLoad(state);
}
BENCHMARK(BM_UpdatePlaying);

// The same with the restore inside the timing, as a cross-check of the
// pause/resume overhead; BM_RestoreFrame gives the restore alone.
void BM_UpdatePlayingWithRestore(benchmark::State& state) {
  const std::vector<char>& saved = SavedFrame();
  for (auto _ : state) {
    LoadGameState(saved.data());
    UpdatePlaying();
  }
}
BENCHMARK(BM_UpdatePlayingWithRestore);

void BM_RestoreFrame(benchmark::State& state) {
  const std::vector<char>& saved = SavedFrame();
  for (auto _ : state) {
    LoadGameState(saved.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RestoreFrame);

// Drawing changes nothing but the drifting clouds, which wrap around, so the
// load stays the same without restoring.
void BM_DrawPlaying(benchmark::State& state) {
  LoadGameState(SavedFrame().data());
  HeadlessSetRecording(false);
  for (auto _ : state) DrawPlaying();
}
BENCHMARK(BM_DrawPlaying);

// The collision passes alone: 100 + 200 + 50 x 100 + 50 x 200 hit tests.
void BM_ResolveCollisions(benchmark::State& state) {
  const std::vector<char>& saved = SavedFrame();
  for (auto _ : state) {
    state.PauseTiming();
    LoadGameState(saved.data());
    state.ResumeTiming();
    ResolveCollisions();
  }
}
BENCHMARK(BM_ResolveCollisions);

}  // namespace

BENCHMARK_MAIN();

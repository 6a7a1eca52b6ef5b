// The cost of one frame of play, headless, at the heaviest load the tables
// allow (heaviest_frame.h). The state is built once, saved, and restored
// before every timed update so each iteration sees the same load.
#include <benchmark/benchmark.h>

#include <vector>

#include "combat/combat.h"
#include "heaviest_frame.h"
#include "platform/headless/headless.h"
#include "shell/game.h"

namespace {

std::vector<char>& SavedFrame() {
  static std::vector<char> saved;
  if (saved.empty()) {
    HeadlessReset();
    HeadlessSetRecording(false);
    BuildHeaviestFrame();
    AssignNumberedHandles();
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

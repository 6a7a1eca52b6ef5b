// The cost of a real pass of play: the stored play-test replays of the
// seven stages played from their stage start, every pass through the main
// loop as the play-test tools run it (headless, nothing drawn), beside the
// heaviest frame the tables allow (bench_frame.cpp). A check of a stage
// costs about its passes times this.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "input/replay_file.h"
#include "platform/headless/headless.h"
#include "shell/game.h"

namespace {

struct StageRun {
  std::vector<uint8_t> game;  // the state after the stage-start pass
  HeadlessMoment moment;
  std::vector<uint16_t> actions;  // a pass each
};

void AddRun(const ReplayRun& run, void* context) {
  auto& actions = *static_cast<std::vector<uint16_t>*>(context);
  actions.insert(actions.end(), run.count, run.actions);
}

// The replay of stage `stage`, its stage begun as the play-test tools begin
// it (the data of the repo, the steady clock, no drawing).
StageRun LoadRun(int stage) {
  StageRun run;
  const std::string path = std::string(SPELLRUN_SOURCE_DIR) + "/tools/playtest/replays/stage" +
                           std::to_string(stage) + ".txt";
  ReplayHeader header;
  char error[256];
  if (!ReadReplayFile(path.c_str(), &header, AddRun, &run.actions, error, sizeof error)) {
    run.actions.clear();
    return run;
  }
  ResetGameState();
  HeadlessReset();
  SetDataRoot(SPELLRUN_SOURCE_DIR);
  HeadlessSetRecording(false);
  HeadlessSetRealTimeClock(true);
  GameStartUp();
  undrawnPasses = 1;
  BeginAtStage(stage);
  RunMainLoopPass();
  run.game.resize(GameStateSize());
  SaveGameState(run.game.data());
  run.moment = HeadlessSaveMoment();
  return run;
}

const std::vector<StageRun>& Runs() {
  static std::vector<StageRun> runs;
  if (runs.empty())
    for (int stage = 1; stage <= LastStage; stage++) runs.push_back(LoadRun(stage));
  return runs;
}

void Press(uint16_t actions) {
  for (const ActionKey& k : actionKeys) HeadlessSetKey(k.key, (actions & k.action) != 0);
}

// Every pass of the seven replays, each stage from its start: the time is
// per pass.
void BM_RealPass(benchmark::State& state) {
  const std::vector<StageRun>& runs = Runs();
  int64_t passes = 0;
  for (auto _ : state) {
    for (const StageRun& run : runs) {
      state.PauseTiming();
      LoadGameState(run.game.data());
      HeadlessRestoreMoment(run.moment);
      undrawnPasses = 1;
      state.ResumeTiming();
      for (uint16_t actions : run.actions) {
        Press(actions);
        if (!RunMainLoopPass() || scene != ScenePlaying) break;
        passes++;
      }
    }
  }
  undrawnPasses = 0;
  state.counters["passes"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
  state.counters["perPass"] = benchmark::Counter(
      static_cast<double>(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RealPass)->Unit(benchmark::kMillisecond);

}  // namespace

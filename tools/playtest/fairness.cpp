// spellrun-fairness: the stage editor's fairness check (F6), a program of its
// own beside the game, so that the play-test bot and the human model play on
// a headless game with tables of their own while the editor's window goes on.
//
//   spellrun-fairness --data DIR [--theme N] < STAGE
//
// STAGE is 40 rows of 129 numbers in the stage files' format: the tiles'
// 20 rows, then the enemies'. DIR holds the game's key/, magic/ and
// enemydata/. It plays the stage with the real game code: first the
// frame-perfect bot (can it be finished at all?), then the human model (a
// plan a person could play, found by a search that plays jittered copies of
// every candidate), whose plan is judged by 50 playings with a person's
// uneven timing. The stage is fair when at least EditFairPercent of them
// finish.
// It answers on standard output, a line at a time (shell/editor_checks.cpp
// reads them): progress, bot, human, loss, playings, fair, cost, done, or
// error. It ends when the editor goes away.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/headless/headless.h"
#include "shell/game.h"
#include "tools/playtest/human.h"
#include "tools/playtest/search.h"
#include "world/world.h"

namespace {

constexpr size_t MaxInput = 1 << 20;
// The share of the check each part takes, for the progress bar.
constexpr float BotShare = 0.1f, HumanShare = 0.8f;

struct Stretch {
  float from, share;
  float last;
};

void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Progress(float bestX, void* context) {
  Stretch& stretch = *static_cast<Stretch*>(context);
  float done = bestX / StageEndX;
  done = done < 0 ? 0 : done > 1 ? 1 : done;
  const float at = stretch.from + stretch.share * done;
  if (at < stretch.last + 0.005f) return;
  stretch.last = at;
  Line("progress %.3f", at);
}

int PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return static_cast<int>(std::atof(line.c_str() + 6) / 1024);
  }
  return 0;
}

// The stage from standard input: its tiles and then its enemies.
bool ReadStage(std::vector<int32_t>& grids) {
  std::string text;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
    text.append(chunk, got);
    if (text.size() > MaxInput) return false;
  }
  grids.assign(2 * StageCells, 0);
  ReadGridText(text.data(), static_cast<int32_t>(text.size()), grids.data(),
               static_cast<int32_t>(grids.size()));
  return !text.empty();
}

void Usage() { std::fprintf(stderr, "usage: spellrun-fairness --data DIR [--theme N] < STAGE\n"); }

}  // namespace

int main(int argc, char** argv) {
  // The editor that started us may go away in any manner: so do we.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 1;
  std::string data;
  int theme = 1;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (arg == "--theme" && i + 1 < argc) {
      theme = std::atoi(argv[++i]);
      if (theme < 1 || theme > LastStage) theme = 1;
    } else {
      Usage();
      return 2;
    }
  }
  if (data.empty()) {
    Usage();
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<int32_t> grids;
  if (!ReadStage(grids)) {
    Line("error no stage came on the standard input");
    return 2;
  }
  SetPlaytestDataRoot(data);
  SetPlaytestStage(grids);
  auto cost = [&] {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Line("cost %.1f %d", seconds, PeakMegabytes());
  };

  Stretch botStretch = {0, BotShare, -1};
  SearchOptions botOptions;
  botOptions.progress = Progress;
  botOptions.progressContext = &botStretch;
  const SearchResult bot = SearchStage(theme, botOptions);
  if (!bot.result.finished) {
    // Where the furthest attempt ended: the bot's replay played to its end.
    Replay furthest;
    furthest.stage = theme;
    furthest.keys = bot.keys;
    PlayBack(furthest);
    Line("bot stopped %.0f %.0f %s", player.x, player.y, bot.stopped.c_str());
    Line("fair 0");
    cost();
    Line("done");
    return 0;
  }
  Line("bot finished %d %d", bot.result.frames, bot.result.health);

  Stretch humanStretch = {BotShare, HumanShare, -1};
  HumanSearchOptions humanOptions;
  humanOptions.quiet = true;
  humanOptions.progress = Progress;
  humanOptions.progressContext = &humanStretch;
  const HumanSearchResult human = SearchHumanStage(theme, humanOptions);
  Replay plan;
  plan.stage = theme;
  plan.result = human.plan.result;
  plan.keys = human.plan.keys;
  if (plan.result.finished) {
    Line("human finished %d %d", plan.result.frames, plan.result.health);
  } else {
    PlayBack(plan);
    Line("human stopped %.0f %.0f %s", player.x, player.y, human.plan.stopped.c_str());
  }
  Stretch judgingStretch = {BotShare + HumanShare, 1 - BotShare - HumanShare, -1};
  const JitterStats stats =
      JitterReplays(plan, JitterRuns, JitterSeed, 0, Progress, &judgingStretch);
  for (const JitterLoss& loss : stats.losses) Line("loss %.0f %.0f", loss.x, loss.y);
  Line("playings %d %d %d %d", stats.finished, stats.runs, stats.medianHealth, stats.lowestHealth);
  Line("fair %d", stats.runs > 0 && stats.finished * 100 >= EditFairPercent * stats.runs ? 1 : 0);
  cost();
  Line("done");
  return 0;
}

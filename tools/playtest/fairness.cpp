// spellrun-fairness: the stage editor's fairness check (F6), a program of its
// own beside the game, so that the play-test bot and the human model play on
// a headless game with tables of their own while the editor's window goes on.
//
//   spellrun-fairness --data DIR [--theme N] [--jobs N] [--count-passes] < STAGE
//
// STAGE is a stage pair in the stage files' format: the tiles' 20 rows of
// 129 numbers, then the enemies' 20 rows (the editor sends them so; comment
// lines may come between). Anything else (one file alone, words, more than
// MaxInput bytes) is refused with a reason and exit status 2. DIR holds the
// game's key/, magic/ and enemydata/. It plays the stage with the real game
// code: first the frame-perfect bot (can it be finished at all?), then the
// human model (a plan a person could play, found by a search that plays
// jittered copies of every candidate), whose plan is judged by 50 playings
// with a person's uneven timing. The stage is fair when at least
// EditFairPercent of them finish. The human model's copies and playings are
// spread over --jobs worker processes (one per core by default); the answer
// is the same for any number.
// It answers on standard output, a line at a time (editor/editor_checks.cpp
// reads them, and --help lists them): progress, bot, human, loss, playings,
// fair, cost, done, or error. Every place it names lies inside the stage: a
// fall into a pit is marked at the edge the jump left from. It ends when the
// editor goes away.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/headless/headless.h"
#include "shell/game.h"
#include "tools/playtest/crew.h"
#include "tools/playtest/human.h"
#include "tools/playtest/report.h"
#include "tools/playtest/search.h"
#include "world/world.h"

namespace {

constexpr int MaxJobs = 64;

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

const char* const UsageText =
    "usage: spellrun-fairness --data DIR [--theme N] [--jobs N] [--count-passes] < STAGE\n"
    "The stage editor's fairness check (F6): can a person finish the stage?\n"
    "\n"
    "  --data DIR   the game's data folder (its key/, magic/ and enemydata/)\n"
    "  --theme N    the scenery and tune of stage N (1-7) the stage is played with\n"
    "  --jobs N     play on N worker processes (1-64; default: one per core); the\n"
    "               answer is the same for any N\n"
    "  --count-passes  at the end, say on stderr how many main-loop passes the\n"
    "               searches and playings counted, and how many were played\n"
    "  --help       show this help and exit\n"
    "\n"
    "STAGE, on the standard input, is a stage pair in the stage files' format: the\n"
    "tile file's 20 rows of 129 numbers, then the placement file's 20 rows, each\n"
    "number followed by a comma or a line feed; lines starting with / are comments.\n"
    "For a pair on disk:  cat stageNAME.txt enemyposNAME.txt | spellrun-fairness ...\n"
    "Anything else is refused with a reason and exit status 2.\n"
    "\n"
    "The frame-perfect play-test bot plays it first; when it finishes, the human\n"
    "model searches a plan a person could play and judges it by 50 playings with\n"
    "a person's uneven timing: the stage is fair when at least 80 % finish.\n"
    "It answers on the standard output, one line each (X Y: a place in the stage, in\n"
    "pixels; a fall into a pit is placed at the edge the jump left from):\n"
    "  progress F                   F from 0 to 1\n"
    "  bot finished FRAMES HEALTH   or: bot stopped X Y WHY\n"
    "  human finished FRAMES HEALTH or: human stopped X Y WHY\n"
    "  loss X Y                     a playing that did not finish ended there\n"
    "  playings FINISHED RUNS MEDIAN LOWEST   and the health the playings kept\n"
    "  fair 0|1\n"
    "  cost SECONDS MEGABYTES       the time taken and the peak memory (of the\n"
    "                               workers too)\n"
    "  error WHY                    the stage could not be checked\n"
    "  done\n"
    "Exit status: 0 when it answered, 2 for a bad command line or input.\n";

void Usage() { std::fputs(UsageText, stderr); }

// Refuses the input: the editor reads the reason, a person on a terminal
// sees it too.
int Refuse(const std::string& why) {
  Line("error %s", why.c_str());
  std::fprintf(stderr, "spellrun-fairness: %s\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The editor that started us may go away in any manner: so do we.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 1;
  std::string data;
  int theme = 1;
  bool countPasses = false;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (arg == "--help") {
      std::fputs(UsageText, stdout);
      return 0;
    } else if (arg == "--count-passes") {
      countPasses = true;
    } else if (arg == "--jobs" && i + 1 < argc) {
      const std::string n = argv[++i];
      if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos ||
          std::atoi(n.c_str()) < 1 || std::atoi(n.c_str()) > MaxJobs) {
        Usage();
        return 2;
      }
      SetPlaytestJobs(std::atoi(n.c_str()));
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
  std::string why;
  std::string text;
  char chunk[4096];
  size_t got;
  while (text.size() <= FairnessMaxInput && (got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
    text.append(chunk, got);
  }
  if (!ReadStagePair(text, grids, why)) return Refuse(why);
  SetPlaytestDataRoot(data);
  SetPlaytestStage(grids);
  StartPlaytestWorkers();
  int64_t searched = 0;  // passes of the searches and playings, as they count them
  // The workers are stopped (and waited for, so their time is this
  // process's) before the cost is told.
  auto cost = [&] {
    const int64_t played = countPasses ? PassesPlayedEverywhere() : 0;
    StopPlaytestWorkers();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Line("cost %.1f %d", seconds, PeakMegabytes() + static_cast<int>(CrewPeakKilobytes() / 1024));
    if (countPasses)
      std::fprintf(stderr, "passes %lld searched, %lld played\n", static_cast<long long>(searched),
                   static_cast<long long>(played));
  };

  Stretch botStretch = {0, BotShare, -1};
  SearchOptions botOptions;
  botOptions.progress = Progress;
  botOptions.progressContext = &botStretch;
  const SearchResult bot = SearchStage(theme, botOptions);
  searched += bot.simulatedFrames;
  if (!bot.result.finished) {
    // Where the furthest attempt ended: the bot's replay played to its end.
    Replay furthest;
    furthest.stage = theme;
    furthest.keys = bot.keys;
    PlayBack(furthest);  // the stage's grids, for the place
    float x, y;
    const Placed placed = PlaceInStage(bot.stopX, bot.stopY, &x, &y);
    Line("bot stopped %.0f %.0f %s", x, y,
         WhyStopped(bot.stopped, bot.stopX, x, y, placed).c_str());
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
  searched += human.plan.simulatedFrames;
  Replay plan;
  plan.stage = theme;
  plan.result = human.plan.result;
  plan.keys = human.plan.keys;
  if (plan.result.finished) {
    Line("human finished %d %d", plan.result.frames, plan.result.health);
  } else {
    PlayBack(plan);
    float x, y;
    const float endX = player.x, endY = player.y;
    const Placed placed = PlaceInStage(endX, endY, &x, &y);
    Line("human stopped %.0f %.0f %s", x, y,
         WhyStopped(human.plan.stopped, endX, x, y, placed).c_str());
  }
  Stretch judgingStretch = {BotShare + HumanShare, 1 - BotShare - HumanShare, -1};
  const JitterStats stats =
      JitterReplays(plan, JitterRuns, JitterSeed, 0, Progress, &judgingStretch);
  searched += stats.frames;
  for (const JitterLoss& loss : stats.losses) {
    float x, y;
    PlaceInStage(loss.x, loss.y, &x, &y);
    Line("loss %.0f %.0f", x, y);
  }
  Line("playings %d %d %d %d", stats.finished, stats.runs, stats.medianHealth, stats.lowestHealth);
  Line("fair %d", stats.runs > 0 && stats.finished * 100 >= EditFairPercent * stats.runs ? 1 : 0);
  cost();
  Line("done");
  return 0;
}

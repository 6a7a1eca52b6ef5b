// spellrun_playtest: the play-test bot. It plays every stage with the real
// game code on the headless platform and searches for an input sequence that
// reaches the stage's end without being defeated.
//
//   spellrun_playtest [--data DIR] [--stage N]... [--replays DIR] [--beam W]
//                     [--verbose]
//       searches the given stages (all seven by default), prints one line per
//       stage (finished or not, frames, health left) and writes the winning
//       input of each stage (the furthest attempt when it was not finished)
//       as DIR/stageN.txt: by default in replays/ beside the program, with
//       --replays tools/playtest/replays the stored ones. --verbose shows the
//       search's progress on stderr.
//   spellrun_playtest [--data DIR] [--trace N] --replay FILE...
//       plays stored replays back and checks that each ends exactly as its
//       file says (same frame count, same health). A player's recording
//       (spellrun --record) is played from start-up as the game plays it and
//       must reach the play digest of its end line. --trace N prints the
//       player and the enemies every N frames and every hit the player takes.
//   spellrun_playtest [--data DIR] --map N
//       prints the bot's walk/jump map of stage N (which floors lead on).
//   spellrun_playtest [--data DIR] --human [--stage N]... [--replays DIR]
//                     [--beam W] [--copies C] [--verbose]
//       searches the stages with the human model (keys changed at most every
//       8 frames) instead of frame-perfect input, judges each plan by its
//       jittered playings and writes it as DIR/stageN.txt: by default in
//       human/ beside the program, with --replays tools/playtest/human the
//       stored ones. C jittered copies are played beside each candidate
//       (24 by default; fewer is faster and less careful). A few seconds a
//       stage on two cores and under 150 MB of memory.
//   spellrun_playtest [--data DIR] [--verbose] [--readme README] --human-check FILE...
//       checks stored human plans: each keeps the human rules, plays back as
//       its file says, and finishes often enough when played with jittered
//       timing; given several stages, the health left must fall overall.
//       --verbose shows where each jittered playing that failed ended;
//       --readme checks that README's human-model table gives the figures
//       the plans give (and prints the rows that differ as they should read).
//   spellrun_playtest [--data DIR] --playing R [--trace N] --human-check FILE
//       plays the jittered playing R (0 to 49) of a plan, traced like a replay.
//   --seed S with --human-check or --playing draws the jittered playings from
//       another seed than the one the stored plans are judged by.
//   --jobs N plays the human model's copies and playings on N worker
//       processes (1 to 64; one per core by default); the results are the
//       same for any N.
//
// DIR is the folder holding key/, magic/, enemydata/ and mapdata/; by default
// the source tree. The exit code is 0 only when every stage was finished (or
// every replay matched).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "shell/game.h"
#include "tools/playtest/human.h"
#include "tools/playtest/search.h"

namespace {

void Usage() {
  std::fprintf(
      stderr,
      "usage: spellrun_playtest [--data DIR] [--stage N]... [--replays DIR] [--beam W]\n"
      "                         [--verbose]\n"
      "       spellrun_playtest [--data DIR] [--trace N] --replay FILE...\n"
      "       spellrun_playtest [--data DIR] --map N\n"
      "       spellrun_playtest [--data DIR] --human [--stage N]... [--replays DIR]\n"
      "                         [--beam W] [--verbose]\n"
      "       spellrun_playtest [--data DIR] [--verbose] [--readme README] --human-check FILE...\n"
      "       spellrun_playtest [--data DIR] --playing R [--trace N] --human-check FILE\n"
      "       (with --human and --human-check: [--jobs N])\n");
}

// Plays stored replays and player's recordings: 0 when every one ended as its
// file says, 1 when one did not, 2 when a file is not a replay this game can
// play (refused for the same reason, in the same words, as by the game).
int CheckReplays(const std::vector<std::string>& files, int trace) {
  int failures = 0, refused = 0, differentStageReplays = 0;
  for (const std::string& path : files) {
    char shownPath[1024];
    EscapeForTerminal(path.c_str(), static_cast<int>(path.size()), shownPath, sizeof shownPath);
    ReplayHeader header;
    char reason[256];
    if (!ReadReplayFile(path.c_str(), &header, nullptr, nullptr, reason, sizeof reason)) {
      std::printf("%s is not a replay this game can play: %s\n", shownPath, reason);
      refused++;
      continue;
    }
    Replay replay;
    std::string error;
    if (!IsBotReplay(header)) {
      ReplayEnd end = PlayRecording(path, error);
      if (end != ReplayAsRecorded && end != ReplayUnchecked) {
        std::printf("%s: %s\n", shownPath,
                    !error.empty() ? error.c_str()
                    : end == ReplayStoppedEarly
                        ? "stopped before its end"
                        : "DIFFERENT: it did not end as the recorded run did (the game or its data "
                          "differ from the recording's)");
        failures++;
      } else {
        std::printf("%s: %s\n", shownPath,
                    end == ReplayAsRecorded
                        ? "ended as the recorded run did"
                        : "played to its end; it has no end line to check against");
      }
      continue;
    }
    if (!ReadReplay(path, replay, error)) {
      std::printf("%s: %s\n", shownPath, error.c_str());
      failures++;
      continue;
    }
    PlayResult got = PlayBack(replay, trace);
    bool same = got.finished == replay.result.finished && got.frames == replay.result.frames &&
                got.health == replay.result.health;
    std::printf("%s: stage %d %s in %d frames with %d health (replay says %s, %d, %d): %s\n",
                shownPath, replay.stage, got.finished ? "finished" : "not finished", got.frames,
                got.health, replay.result.finished ? "finished" : "not finished",
                replay.result.frames, replay.result.health, same ? "same" : "DIFFERENT");
    if (!same) failures++, differentStageReplays++;
  }
  if (differentStageReplays)
    std::printf(
        "A stage replay no longer ends as its file says: the rules, the tables or the stage\n"
        "changed since it was written. If the change was meant, search new ones with\n"
        "  spellrun_playtest --stage N --replays DIR\n"
        "(the project's stored replays are in tools/playtest/replays).\n");
  return refused ? 2 : failures ? 1 : 0;
}

void PrintHumanHeader() {
  std::printf("stage  plan          frames  health  jittered: finished  bar   lowest  median\n");
  std::fflush(stdout);
}

// One row of the human model's table; true when the stage meets its bar.
bool PrintHumanRow(int stage, const PlayResult& plan, const JitterStats& stats) {
  const HumanBar bar = HumanBarFor(stage);
  const bool met = plan.finished && plan.health >= bar.health && MeetsBar(stage, stats);
  std::string barText = std::to_string(bar.percent) + "%";
  if (bar.health > 0) barText += " with " + std::to_string(bar.health) + " health";
  std::printf("%5d  %-12s  %6d  %6d  %5d/%d = %3d%%  %-3s  %6d  %6d   (bar: %s)\n", stage,
              plan.finished ? "finished" : "NOT FINISHED", plan.frames, plan.health,
              stats.finishedHealthy, stats.runs,
              stats.finishedHealthy * 100 / std::max(1, stats.runs), met ? "met" : "MISSED",
              stats.lowestHealth, stats.medianHealth, barText.c_str());
  std::fflush(stdout);
  return met;
}

// Later stages must be harder: the health left falls from the first stage to
// the last, allowing a stage to leave a little more than the one just before
// it but never more than any stage two or more before it. The health is the
// median over the jittered playings that finished: the plan's own game dodges
// with exact timing and often keeps full health where people would not.
std::string TrendFault(const std::vector<std::pair<int, int>>& stageHealth) {
  for (const auto& [a, healthA] : stageHealth)
    for (const auto& [b, healthB] : stageHealth)
      if (b >= a + 2 && healthB > healthA)
        return "stage " + std::to_string(b) + " leaves " + std::to_string(healthB) +
               " health, more than stage " + std::to_string(a) + " (" + std::to_string(healthA) +
               ")";
  return "";
}

void PrintLosses(const JitterStats& stats) {
  for (const JitterLoss& loss : stats.losses)
    std::printf("    playing %2d: %s at frame %d, x %.0f, y %.0f\n", loss.run,
                loss.health > 0 ? "not finished"
                : loss.y > 720  ? "fell"
                                : "defeated",
                loss.frame, loss.x, loss.y);
}

int SearchHuman(const std::vector<int>& stages, const HumanSearchOptions& options,
                const std::string& dir) {
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  PrintHumanHeader();
  int missed = 0;
  for (int n : stages) {
    HumanSearchResult found = SearchHumanStage(n, options);
    Replay plan;
    plan.stage = n;
    plan.result = found.plan.result;
    plan.keys = found.plan.keys;
    JitterStats stats = JitterReplays(plan, JitterRuns, JitterSeed, HumanBarFor(n).health);
    if (!PrintHumanRow(n, plan.result, stats)) missed++;
    if (!plan.result.finished) std::printf("       %s\n", found.plan.stopped.c_str());
    if (options.verbose) PrintLosses(stats);
    if (options.verbose)
      std::fprintf(stderr, "stage %d: %d of %d copies finished in the search, %lld frames played\n",
                   n, found.copiesFinished, options.copies,
                   static_cast<long long>(found.plan.simulatedFrames));
    std::string path = dir + "/stage" + std::to_string(n) + ".txt";
    if (!WriteReplay(path, plan)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("plans written to %s\n", dir.c_str());
  return missed ? 1 : 0;
}

// The seed of the jittered playings; the stored plans are judged with
// JitterSeed, other seeds show how much a verdict owes to the draw.
uint64_t jitterSeed = JitterSeed;

int TracePlaying(const std::string& path, int run, int trace) {
  Replay plan;
  std::string error;
  if (!ReadReplay(path, plan, error)) {
    std::printf("%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  plan.keys = JitterPlan(plan.keys, jitterSeed, run);
  PlayResult got = PlayBack(plan, trace);
  std::printf("%s, playing %d: %s in %d frames with %d health\n", path.c_str(), run,
              got.finished ? "finished" : "not finished", got.frames, got.health);
  return 0;
}

// The row of the README's human-model table that a plan's figures make.
std::string ReadmeRow(int stage, const PlayResult& plan, const JitterStats& stats) {
  const HumanBar bar = HumanBarFor(stage);
  std::string finished = std::to_string(stats.finished) + " / " + std::to_string(stats.runs) +
                         " (" + std::to_string(stats.finished * 100 / std::max(1, stats.runs)) +
                         " %)";
  std::string barText = std::to_string(bar.percent) + " %";
  if (bar.health > 0) {
    const std::string healthy = std::to_string(bar.health) + "+ health";
    finished += ", " +
                (stats.finishedHealthy == stats.finished ? std::string("all")
                                                         : std::to_string(stats.finishedHealthy)) +
                " with " + healthy;
    barText += " with " + healthy;
  }
  return "| " + std::to_string(stage) + " | " + finished + " | " + barText + " | " +
         std::to_string(plan.frames) + " | " + std::to_string(plan.health) + " | " +
         std::to_string(stats.medianHealth) + " |";
}

// The README's human-model table must say what the stored plans give; the
// rows that differ are printed as they should read. True when all agree.
bool CheckReadmeTable(const std::string& readme,
                      const std::vector<std::pair<int, std::string>>& rows) {
  std::ifstream in(readme);
  std::vector<std::string> table;
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("| stage | jittered playings finished |", 0) == 0)
      inTable = true;
    else if (inTable && line.rfind("|", 0) != 0)
      break;
    else if (inTable)
      table.push_back(line);
  }
  if (table.empty()) {
    std::printf("%s has no human-model table (| stage | jittered playings finished | ...)\n",
                readme.c_str());
    return false;
  }
  bool same = true;
  for (const auto& [stage, row] : rows) {
    const std::string start = "| " + std::to_string(stage) + " |";
    auto found = std::find_if(table.begin(), table.end(),
                              [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    if (found != table.end() && *found == row) continue;
    std::printf("%s: the human-model row of stage %d %s; the stored plan gives\n%s\n",
                readme.c_str(), stage,
                found == table.end() ? "is missing" : ("reads\n" + *found + "\n").c_str(),
                row.c_str());
    same = false;
  }
  if (!same)
    std::printf(
        "Put the rows above into %s's human-model table (and the gallery with\n"
        "tools/snapshot/gallery.sh, if the stage changed).\n",
        readme.c_str());
  return same;
}

int CheckHumanPlans(const std::vector<std::string>& files, bool verbose,
                    const std::string& readme) {
  int failures = 0;
  std::vector<std::pair<int, int>> stageHealth;
  std::vector<std::pair<int, std::string>> readmeRows;
  PrintHumanHeader();
  for (const std::string& path : files) {
    Replay plan;
    std::string error;
    if (!ReadReplay(path, plan, error)) {
      std::printf("%s: %s\n", path.c_str(), error.c_str());
      failures++;
      continue;
    }
    std::string fault = HumanPlanFault(plan.keys);
    if (!fault.empty()) {
      std::printf("%s: not a human plan: %s\n", path.c_str(), fault.c_str());
      failures++;
      continue;
    }
    PlayResult got = PlayBack(plan);
    if (got.finished != plan.result.finished || got.frames != plan.result.frames ||
        got.health != plan.result.health) {
      std::printf("%s: plays back %s in %d frames with %d health, the file says %s, %d, %d\n",
                  path.c_str(), got.finished ? "finished" : "not finished", got.frames, got.health,
                  plan.result.finished ? "finished" : "not finished", plan.result.frames,
                  plan.result.health);
      failures++;
      continue;
    }
    JitterStats stats = JitterReplays(plan, JitterRuns, jitterSeed, HumanBarFor(plan.stage).health);
    if (!PrintHumanRow(plan.stage, got, stats)) failures++;
    if (verbose) PrintLosses(stats);
    stageHealth.push_back({plan.stage, stats.medianHealth});
    readmeRows.push_back({plan.stage, ReadmeRow(plan.stage, got, stats)});
  }
  const bool readmeStale = !readme.empty() && !CheckReadmeTable(readme, readmeRows);
  std::string trend = TrendFault(stageHealth);
  if (!trend.empty()) {
    std::printf("difficulty does not rise: %s\n", trend.c_str());
    failures++;
  }
  if (failures)
    std::printf(
        "A human plan no longer holds. After changing a stage or the rules, search new plans\n"
        "with  spellrun_playtest --human --stage N --replays tools/playtest/human\n"
        "and redesign the stage if its plan still misses the bar.\n");
  return failures || readmeStale ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = SPELLRUN_DEFAULT_DATA;
  std::string replayDir = SPELLRUN_DEFAULT_REPLAYS;
  std::vector<int> stages;
  std::vector<std::string> replays;
  SearchOptions options;
  int trace = 0;
  int mapStage = 0;
  bool human = false;
  bool beamGiven = false;
  int playing = -1;
  int copies = 0;
  bool replayDirGiven = false;
  std::vector<std::string> humanPlans;
  std::string readme;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--data") {
      data = value();
    } else if (arg == "--stage") {
      int n = std::atoi(value().c_str());
      if (n < 1 || n > LastStage) {
        std::fprintf(stderr, "stages are 1 to %d\n", LastStage);
        return 2;
      }
      stages.push_back(n);
    } else if (arg == "--replays") {
      replayDir = value();
      replayDirGiven = true;
    } else if (arg == "--seed") {
      jitterSeed = std::strtoull(value().c_str(), nullptr, 10);
    } else if (arg == "--copies") {
      copies = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--jobs") {
      SetPlaytestJobs(std::min(64, std::max(1, std::atoi(value().c_str()))));
    } else if (arg == "--playing") {
      playing = std::max(0, std::atoi(value().c_str()));
    } else if (arg == "--human") {
      human = true;
    } else if (arg == "--readme") {
      readme = value();
    } else if (arg == "--human-check") {
      while (i + 1 < argc && argv[i + 1][0] != '-') humanPlans.push_back(argv[++i]);
      if (humanPlans.empty()) {
        Usage();
        return 2;
      }
    } else if (arg == "--beam") {
      options.beamWidth = std::max(1, std::atoi(value().c_str()));
      beamGiven = true;
    } else if (arg == "--map") {
      mapStage = std::atoi(value().c_str());
    } else if (arg == "--trace") {
      trace = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--replay") {
      while (i + 1 < argc && argv[i + 1][0] != '-') replays.push_back(argv[++i]);
      if (replays.empty()) {
        Usage();
        return 2;
      }
    } else {
      Usage();
      return 2;
    }
  }
  SetPlaytestDataRoot(data);
  if (!replays.empty()) return CheckReplays(replays, trace);
  if (!humanPlans.empty() && playing >= 0) return TracePlaying(humanPlans[0], playing, trace);
  if (!humanPlans.empty()) return CheckHumanPlans(humanPlans, options.verbose, readme);
  if (mapStage > 0) {
    PrintNavigationMap(mapStage);
    return 0;
  }
  if (stages.empty())
    for (int n = 1; n <= LastStage; n++) stages.push_back(n);
  if (human) {
    HumanSearchOptions humanOptions;
    humanOptions.verbose = options.verbose;
    if (beamGiven) humanOptions.beamWidth = options.beamWidth;
    if (copies > 0) humanOptions.copies = copies;
    return SearchHuman(stages, humanOptions,
                       replayDirGiven ? replayDir : SPELLRUN_DEFAULT_HUMAN_PLANS);
  }

  std::error_code ignored;
  std::filesystem::create_directories(replayDir, ignored);
  std::printf("stage  result        frames  health  search frames\n");
  int unfinished = 0;
  for (int n : stages) {
    SearchResult found = SearchStage(n, options);
    std::printf("%5d  %-12s  %6d  %6d  %13lld\n", n,
                found.result.finished ? "finished" : "NOT FINISHED", found.result.frames,
                found.result.health, static_cast<long long>(found.simulatedFrames));
    if (!found.result.finished) std::printf("       %s\n", found.stopped.c_str());
    std::fflush(stdout);
    if (!found.result.finished) unfinished++;
    // The winning input, or the furthest attempt of a stage not finished.
    Replay replay;
    replay.stage = n;
    replay.result = found.result;
    replay.keys = found.keys;
    std::string path = replayDir + "/stage" + std::to_string(n) + ".txt";
    if (!WriteReplay(path, replay)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("replays written to %s\n", replayDir.c_str());
  return unfinished ? 1 : 0;
}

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
//
// DIR is the folder holding key/, magic/, enemydata/ and mapdata/; by default
// the source tree. The exit code is 0 only when every stage was finished (or
// every replay matched).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "shell/game.h"
#include "tools/playtest/search.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: spellrun_playtest [--data DIR] [--stage N]... [--replays DIR] [--beam W]\n"
               "                         [--verbose]\n"
               "       spellrun_playtest [--data DIR] [--trace N] --replay FILE...\n"
               "       spellrun_playtest [--data DIR] --map N\n");
}

int CheckReplays(const std::vector<std::string>& files, int trace) {
  int failures = 0;
  for (const std::string& path : files) {
    Replay replay;
    std::string error;
    if (IsRecording(path)) {
      ReplayEnd end = PlayRecording(path, error);
      if (end != ReplayAsRecorded) {
        std::printf("%s: %s\n", path.c_str(),
                    !error.empty()           ? error.c_str()
                    : end == ReplayUnchecked ? "has no end line to check against"
                                             : "DIFFERENT: it did not end as the recorded run did");
        failures++;
      } else {
        std::printf("%s: ended as the recorded run did\n", path.c_str());
      }
      continue;
    }
    if (!ReadReplay(path, replay, error)) {
      std::printf("%s: %s\n", path.c_str(), error.c_str());
      failures++;
      continue;
    }
    PlayResult got = PlayBack(replay, trace);
    bool same = got.finished == replay.result.finished && got.frames == replay.result.frames &&
                got.health == replay.result.health;
    std::printf("%s: stage %d %s in %d frames with %d health (replay says %s, %d, %d): %s\n",
                path.c_str(), replay.stage, got.finished ? "finished" : "not finished", got.frames,
                got.health, replay.result.finished ? "finished" : "not finished",
                replay.result.frames, replay.result.health, same ? "same" : "DIFFERENT");
    if (!same) failures++;
  }
  if (failures)
    std::printf(
        "A replay no longer ends as it did: the rules, the tables or the stage changed since it\n"
        "was written. If the change was meant, write new replays with\n"
        "  spellrun_playtest --replays tools/playtest/replays\n");
  return failures ? 1 : 0;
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
    } else if (arg == "--beam") {
      options.beamWidth = std::max(1, std::atoi(value().c_str()));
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
  if (mapStage > 0) {
    PrintNavigationMap(mapStage);
    return 0;
  }
  if (stages.empty())
    for (int n = 1; n <= LastStage; n++) stages.push_back(n);

  std::error_code ignored;
  std::filesystem::create_directories(replayDir, ignored);
  std::printf("stage  result        frames  health  search frames\n");
  int unfinished = 0;
  for (int n : stages) {
    SearchResult found = SearchStage(n, options);
    std::printf("%5d  %-12s  %6d  %6d  %13lld\n", n,
                found.result.finished ? "finished" : "NOT FINISHED", found.result.frames,
                found.result.health, static_cast<long long>(found.simulatedFrames));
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

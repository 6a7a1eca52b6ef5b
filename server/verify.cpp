// spellrun-verify: the exchange's verification, a program of its own so each
// job plays on a headless game with tables of its own, in a child process
// the server starts with limits (server/sandbox.cpp). It reads only the
// game's data folder and the files it is given, and answers on standard
// output, one line:
//
//   spellrun-verify --data DIR check TILES PLACEMENT
//     the stage checker over the two files: "valid ID", or
//     "finding FILE LINE ROW COLUMN TEXT" (FILE stage or enemypos; the first
//     finding, row and column -1 when it has no cell)
//   spellrun-verify --data DIR run REPLAY STAGE-ID [TILES PLACEMENT]
//     re-simulates the replay on the stage (the shipped stage the replay's
//     start line names when no files are given): "verified PASSES HEALTH
//     SPEED" or "refused REASON"
#include <sys/prctl.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "shell/game.h"
#include "world/world.h"

namespace {

constexpr size_t MostFileBytes = 1 << 20;

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return text.size() <= MostFileBytes;
}

struct FirstFinding {
  const char* file;
  bool found = false;
  char line[512];
};

void KeepFirst(const StageFinding& finding, void* context) {
  FirstFinding& first = *static_cast<FirstFinding*>(context);
  if (first.found) return;
  first.found = true;
  snprintf(first.line, sizeof first.line, "finding %s %d %d %d %s", first.file, finding.line,
           finding.row, finding.column, finding.text);
}

std::vector<int32_t> Grid(const std::string& text) {
  std::vector<int32_t> grid(GridCells, 0);
  ReadGridText(text.data(), static_cast<int32_t>(text.size()), grid.data(), GridCells);
  return grid;
}

int Check(const std::string& data, const std::string& tilePath, const std::string& placementPath) {
  std::string tileText, placementText;
  if (!ReadFile(tilePath, tileText) || !ReadFile(placementPath, placementText)) {
    printf("error the stage's files cannot be read\n");
    return 2;
  }
  SetDataRoot(data.c_str());
  const bool haveTable = ReadEnemyKinds(false) == 0;
  FirstFinding first;
  StageCheck check;
  first.file = "stage";
  BeginStageCheck(&check, StageTileFile, nullptr, haveTable, KeepFirst, &first);
  CheckStageText(&check, tileText.data(), static_cast<int32_t>(tileText.size()));
  const std::vector<int32_t> tiles = Grid(tileText);
  if (!first.found) {
    first.file = "enemypos";
    BeginStageCheck(&check, StagePlacementFile, tiles.data(), haveTable, KeepFirst, &first);
    CheckStageText(&check, placementText.data(), static_cast<int32_t>(placementText.size()));
  }
  if (first.found) {
    printf("%s\n", first.line);
    return 0;
  }
  char id[StageIdLength + 1];
  StageId(tiles.data(), Grid(placementText).data(), id);
  printf("valid %s\n", id);
  return 0;
}

int Refused(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Refused(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printf("refused ");
  vprintf(format, args);
  va_end(args);
  printf("\n");
  return 0;
}

std::string ShippedId(int stage) {
  char path[64];
  snprintf(path, sizeof path, "mapdata\\stage%d.txt", stage);
  std::vector<int32_t> tiles(GridCells, 0), placement(GridCells, 0);
  ReadGridFile(path, tiles.data(), GridCells);
  snprintf(path, sizeof path, "mapdata\\enemypos%d.txt", stage);
  ReadGridFile(path, placement.data(), GridCells);
  char id[StageIdLength + 1];
  StageId(tiles.data(), placement.data(), id);
  return id;
}

int Run(const std::string& data, const std::string& replayPath, const std::string& stageId,
        const std::string& tilePath, const std::string& placementPath) {
  ResetGameState();
  HeadlessReset();
  SetDataRoot(data.c_str());
  HeadlessSetRecording(false);
  std::vector<int32_t> tiles, placement;
  if (!tilePath.empty()) {
    std::string tileText, placementText;
    if (!ReadFile(tilePath, tileText) || !ReadFile(placementPath, placementText)) {
      printf("error the stage's files cannot be read\n");
      return 2;
    }
    tiles = Grid(tileText);
    placement = Grid(placementText);
  }
  char error[256];
  if (!StartPlayback(replayPath.c_str(), error, sizeof error))
    return Refused("not a replay this game can play: %s", error);
  const ReplayHeader header = PlaybackHeader();
  if (header.startStage < 1)
    return Refused(
        "the replay begins at the title; a run begins at its stage's start (\"start stage N\")");
  if (header.rules != ReplayUnknown && header.rules != RulesVersion)
    return Refused(
        "the replay was played under rules version %d; this exchange verifies version %d",
        header.rules, RulesVersion);
  const std::string named = header.stageId[0] ? header.stageId : ShippedId(header.startStage);
  if (named != stageId) {
    if (header.stageId[0]) return Refused("the replay names another stage (%s)", header.stageId);
    return Refused("the replay names the game's stage %d, another stage than this one",
                   header.startStage);
  }
  if (GameStartUp() == -1) {
    printf("error the headless game did not start\n");
    return 2;
  }
  if (!tiles.empty()) stageSource = {tiles.data(), placement.data(), -1, 0};
  BeginAtStage(header.startStage);
  int64_t passes = -1;  // of play: the stage-start pass comes first
  int32_t healthLeft = 0;
  bool finished = false, defeated = false;
  float lastX = 0;
  while (!PlaybackDone()) {
    if (!RunMainLoopPass()) break;
    if (finished) continue;  // the rest of a recording, for its end line
    passes = ReplayPassesRun() - 1;
    lastX = player.x;
    if (stageNumber != header.startStage) {
      finished = true;
      healthLeft = health;
      if (!header.hasEnd) break;
    } else if (scene == SceneGameOver) {
      defeated = true;
      break;
    }
  }
  const long long took = static_cast<long long>(passes);
  if (defeated)
    return Refused("the wizard is defeated after %lld passes, at x %.0f, before the stage's end",
                   took, lastX);
  if (!finished)
    return Refused("the replay ends after %lld passes at x %.0f, before the stage's end (x %.0f)",
                   took, lastX, StageEndX);
  // What the replay says of itself must be what it does.
  if ((header.finished != ReplayUnknown && header.finished != 1) ||
      (header.frames != ReplayUnknown && header.frames != took) ||
      (header.health != ReplayUnknown && header.health != healthLeft))
    return Refused(
        "the replay does not match what it claims: it says finished %d in %d passes with %d "
        "health; played, it finishes in %lld passes with %d",
        header.finished, header.frames, header.health, took, healthLeft);
  if (header.hasEnd) {
    // The end line counts the passes its lines hold, not the stage-start pass.
    const int64_t played = ReplayPassesRun() - 1;
    if (played != header.endPasses || PlayDigest() != header.endDigest)
      return Refused(
          "the replay does not match what it claims: its end line says %lld passes and play "
          "digest %08x; played, %lld passes and %08x",
          static_cast<long long>(header.endPasses), header.endDigest,
          static_cast<long long>(played), PlayDigest());
  }
  // A run played at a slower pace anywhere is an assisted one, on a board of its own.
  printf("verified %lld %d %d\n", took, healthLeft, header.slowestSpeed);
  return 0;
}

void Usage() {
  fprintf(stderr,
          "usage: spellrun-verify --data DIR check TILES PLACEMENT\n"
          "       spellrun-verify --data DIR run REPLAY STAGE-ID [TILES PLACEMENT]\n");
}

}  // namespace

int main(int argc, char** argv) {
  // The server that started us may go away in any manner: so do we.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 3 || args[0] != "--data") {
    Usage();
    return 2;
  }
  const std::string& data = args[1];
  const std::string& command = args[2];
  if (command == "check" && args.size() == 5) return Check(data, args[3], args[4]);
  if (command == "run" && (args.size() == 5 || args.size() == 7))
    return Run(data, args[3], args[4], args.size() == 7 ? args[5] : "",
               args.size() == 7 ? args[6] : "");
  Usage();
  return 2;
}

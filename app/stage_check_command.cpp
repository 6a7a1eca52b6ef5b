// `spellrun --check-stages`: the stage checker as a command, over the data
// folder the game reads or over files named on the command line. It prints
// every finding as FILE:LINE: what is wrong and what to do, with the same
// line numbers the game's own stderr line gives, then one verdict per file.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "core/player_file.h"
#include "world/world.h"

namespace {

struct Job {
  char path[64];      // a stage of the data folder, as the game names it
  const char* given;  // or a file named on the command line
  StageFileKind kind;
  bool inDataFolder;  // a stage of the data folder rather than a file named
  int32_t stage;      // a stage of the data folder: its number
};

const char* const PlacementPrefix = "enemypos";
const char* const TilePrefix = "stage";

const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// What follows "enemypos" in a placement file's name ("7.txt", "mine.txt"),
// which its tile file's name shares after "stage", as the editor pairs
// them; null for a name that is not enemyposNAME.
const char* PairName(const char* path) {
  const char* base = BaseName(path);
  const size_t length = strlen(PlacementPrefix);
  return strncmp(base, PlacementPrefix, length) == 0 && base[length] ? base + length : nullptr;
}

// The folder a file lies in, and the one above it (a data folder's root).
void FolderOf(const char* path, char* out, int outSize, int levels) {
  snprintf(out, outSize, "%s", path);
  for (int i = 0; i < levels; i++) {
    char* slash = strrchr(out, '/');
    if (!slash) {
      snprintf(out, outSize, "%s", i + 1 < levels ? ".." : ".");
      return;
    }
    if (slash == out) {
      out[1] = '\0';
      return;
    }
    *slash = '\0';
  }
}

bool FileExists(const char* path) { return access(path, R_OK) == 0; }

// At most this many findings of one file are printed; the rest are counted
// (a file of a megabyte of commas would otherwise give half a million lines).
constexpr int FindingsShownPerFile = 100;

struct Printed {
  const char* shown;  // the file's name as shown
  int32_t findings;   // printed so far
};

void PrintFinding(const StageFinding& finding, void* context) {
  Printed& printed = *static_cast<Printed*>(context);
  if (printed.findings >= FindingsShownPerFile) return;
  printed.findings++;
  PrintOnTerminal(stdout, "%s:%d: %s\n", printed.shown, finding.line, finding.text);
}

const char* PathOf(const Job& job) { return job.inDataFolder ? job.path : job.given; }

// The shown name of a job's file.
void ShownPath(const Job& job, char* out, int outSize) {
  if (!job.inDataFolder || !ResolveDataPath(job.path, out, outSize)) {
    snprintf(out, outSize, "%s", PathOf(job));
  }
}

struct Checker {
  char gameRoot[PATH_MAX];
  char tableRoot[PATH_MAX];  // whose enemy table enemyKinds holds
  bool tableRead, haveTable;
};

// Reads the enemy table of the data folder `root` (numbers only, as the game
// reads them), unless it is the one read already.
void UseTable(Checker& checker, const char* root) {
  if (checker.tableRead && strcmp(checker.tableRoot, root) == 0) return;
  checker.tableRead = true;
  memset(enemyKinds, 0, sizeof enemyKinds);
  SetDataRoot(root);
  checker.haveTable = ReadEnemyKinds(false) == 0;
  snprintf(checker.tableRoot, sizeof checker.tableRoot, "%s", root);
}

// Reads the tile file of a placement file's pair into tileGrid, as a stage
// start does, for the ground checks of its placement file. False when it
// cannot be read.
bool ReadTilesOf(const Job& job, Checker& checker) {
  char tiles[PATH_MAX];
  if (job.inDataFolder) {
    SetDataRoot(checker.gameRoot);
    snprintf(tiles, sizeof tiles, "mapdata\\stage%d.txt", job.stage);
  } else {
    SetDataRoot("");
    char folder[PATH_MAX];
    FolderOf(job.given, folder, sizeof folder, 1);
    const char* pair = PairName(job.given);
    if (!pair ||
        snprintf(tiles, sizeof tiles, "%s/%s%s", folder, TilePrefix, pair) >=
            static_cast<int>(sizeof tiles) ||
        !FileExists(tiles)) {
      return false;
    }
  }
  memset(tileGrid, 0, sizeof tileGrid);
  mapColumns = GridColumns;
  mapRows = StageRows;
  return ReadGridFile(tiles, tileGrid, GridCells);
}

// 0 valid, 1 not valid, 2 not readable.
int CheckJob(const Job& job, Checker& checker) {
  char shown[PATH_MAX];
  SetDataRoot(checker.gameRoot);
  ShownPath(job, shown, sizeof shown);

  // A file's kinds are those of the data folder it lies in, when that folder
  // has an enemy table; otherwise the game's.
  char root[PATH_MAX];
  snprintf(root, sizeof root, "%s", checker.gameRoot);
  if (!job.inDataFolder) {
    char table[PATH_MAX + 32];
    FolderOf(job.given, root, sizeof root, 2);
    snprintf(table, sizeof table, "%s/enemydata/enemydata1.csv", root);
    if (!FileExists(table)) snprintf(root, sizeof root, "%s", checker.gameRoot);
  }
  char note[PATH_MAX * 2 + 96] = "";
  const int32_t* tiles = nullptr;
  if (job.kind == StagePlacementFile) {
    UseTable(checker, root);
    char tableShown[PATH_MAX + 32];
    snprintf(tableShown, sizeof tableShown, "%s%s%s", root[0] ? root : ".", "/",
             "enemydata/enemydata1.csv");
    if (checker.haveTable) {
      snprintf(note, sizeof note, ", kinds checked against %s", tableShown);
    } else {
      snprintf(note, sizeof note, ", no enemy table found at %s", tableShown);
    }
    const char* pair = job.inDataFolder ? nullptr : PairName(job.given);
    if (ReadTilesOf(job, checker)) {
      tiles = tileGrid;
    } else {
      size_t used = strlen(note);
      if (job.inDataFolder) {
        snprintf(note + used, sizeof note - used, ", ground not checked (no stage%d.txt beside it)",
                 job.stage);
      } else if (pair) {
        char shownPair[192];
        EscapeForTerminal(pair, static_cast<int>(strlen(pair)), shownPair, sizeof shownPair);
        snprintf(note + used, sizeof note - used, ", ground not checked (no %s%s beside it)",
                 TilePrefix, shownPair);
      } else {
        snprintf(note + used, sizeof note - used,
                 ", ground not checked (only a file named enemyposNAME.txt has a tile file, "
                 "stageNAME.txt beside it)");
      }
    }
  }

  SetDataRoot(job.inDataFolder ? checker.gameRoot : "");
  int32_t* grid = job.kind == StageTileFile ? tileGrid : placementGrid;
  if (job.kind == StageTileFile) {
    memset(tileGrid, 0, sizeof tileGrid);
    mapColumns = GridColumns;
    mapRows = StageRows;
  }
  StageCheck check;
  Printed printed = {shown, 0};
  BeginStageCheck(&check, job.kind, tiles, checker.haveTable || job.kind == StageTileFile,
                  PrintFinding, &printed);
  if (job.kind == StagePlacementFile) memset(placementGrid, 0, sizeof placementGrid);
  if (!ReadGridFile(PathOf(job), grid, GridCells, StageCheckWatch, &check)) {
    PrintOnTerminal(stdout, "%s: cannot be read\n", shown);
    return 2;
  }
  EndStageCheck(&check);

  char fill[96];
  const int32_t fullRows = check.values / GridColumns, partial = check.values % GridColumns;
  int used = snprintf(fill, sizeof fill, "%d values", check.values);
  if (fullRows > 0)
    used += snprintf(fill + used, sizeof fill - used, ", rows 0-%d full",
                     (fullRows > StageRows ? StageRows : fullRows) - 1);
  if (partial > 0 && check.values < StageCells) {
    snprintf(fill + used, sizeof fill - used, ", row %d holds %d of %d", fullRows, partial,
             GridColumns);
  }
  if (check.findings > printed.findings) {
    PrintOnTerminal(stdout, "%s: %d more findings not shown (the first %d are above)\n", shown,
                    check.findings - printed.findings, printed.findings);
  }
  PrintOnTerminal(stdout, "%s: %s, %s%s: ", shown,
                  job.kind == StageTileFile ? "stage file" : "placement file", fill, note);
  if (check.findings == 0) {
    PrintOnTerminal(stdout, "valid\n");
    return 0;
  }
  PrintOnTerminal(stdout, "NOT VALID, %d problem%s\n", check.findings,
                  check.findings == 1 ? "" : "s");
  return 1;
}

int Usage() {
  fprintf(stderr,
          "usage: spellrun --check-stages [N | FILE | --tiles FILE | --placement FILE]...\n"
          "  N (1-%d) checks stage N's two files in the game's data folder (all seven\n"
          "  without arguments); FILE a file of your own: enemyposNAME.txt is a\n"
          "  placement file, its enemies checked against the ground of stageNAME.txt\n"
          "  beside it; any other name is a tile file, unless --tiles or --placement\n"
          "  comes before it. Exit status 0: all valid, 1: something to fix, 2:\n"
          "  unreadable.\n",
          LastStage);
  return 2;
}

bool AllDigits(const char* text) {
  if (!*text) return false;
  for (; *text; text++) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

}  // namespace

int CheckStagesCommand(int count, char** args) {
  Job jobs[2 * LastStage + 32];
  int jobCount = 0;
  bool forced = false;
  StageFileKind forcedKind = StageTileFile;
  auto add = [&](const char* path, StageFileKind kind, bool inDataFolder, int32_t stage) {
    if (jobCount >= static_cast<int>(sizeof jobs / sizeof jobs[0])) {
      fprintf(stderr, "spellrun: at most %d files at a time\n", jobCount);
      return false;
    }
    Job& job = jobs[jobCount++];
    job.path[0] = '\0';
    job.given = path;
    if (inDataFolder) snprintf(job.path, sizeof job.path, "%s", path);
    job.kind = kind;
    job.inDataFolder = inDataFolder;
    job.stage = stage;
    return true;
  };
  auto addStage = [&](int32_t n) {
    char name[64];
    snprintf(name, sizeof name, "mapdata\\stage%d.txt", n);
    bool added = add(name, StageTileFile, true, n);
    snprintf(name, sizeof name, "mapdata\\enemypos%d.txt", n);
    return added && add(name, StagePlacementFile, true, n);
  };
  for (int i = 0; i < count; i++) {
    const char* arg = args[i];
    if (strcmp(arg, "--tiles") == 0 || strcmp(arg, "--placement") == 0) {
      forced = true;
      forcedKind = strcmp(arg, "--tiles") == 0 ? StageTileFile : StagePlacementFile;
      continue;
    }
    if (AllDigits(arg)) {
      const long n = strtol(arg, nullptr, 10);
      if (n < 1 || n > LastStage) {
        PrintOnTerminal(stderr, "spellrun: stages are 1 to %d, not %s\n", LastStage, arg);
        return Usage();
      }
      if (!addStage(static_cast<int32_t>(n))) return Usage();
      continue;
    }
    if (arg[0] == '-' || !arg[0]) return Usage();
    StageFileKind kind = PairName(arg) ? StagePlacementFile : StageTileFile;
    if (forced) kind = forcedKind;
    if (!add(arg, kind, false, 0)) return Usage();
    forced = false;
  }
  if (jobCount == 0) {
    for (int32_t n = 1; n <= LastStage; n++) addStage(n);
  }

  Checker checker;
  snprintf(checker.gameRoot, sizeof checker.gameRoot, "%s", DataRoot());
  checker.tableRoot[0] = '\0';
  checker.tableRead = checker.haveTable = false;
  UseTable(checker, checker.gameRoot);
  // The tiles with a picture are those of the sheet the game draws.
  SetDataRoot(checker.gameRoot);
  ReadTileNames();
  int status = 0;
  for (int i = 0; i < jobCount; i++) {
    int result = CheckJob(jobs[i], checker);
    if (result > status) status = result;
  }
  SetDataRoot(checker.gameRoot);
  return status;
}

// The program's entry point: reads the command line and the remembered
// settings, finds the data beside the executable and runs the game on the
// real platform. Without options it starts as it always has.
//
// Exit status: 0 after a normal end; 2 for a bad command line, a replay this
// game cannot play or a recording it may not write (said before any window
// opens); 3 when a recording could not be written whole (the run is then in
// FILE.partial); -1 (255) when no window can be opened. --edit opens the
// stage editor instead of the game (2 when its stage cannot be opened, 3
// when a signal closed it with edits the autosave could not keep).
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "choices/choices.h"
#include "core/language.h"
#include "editor/editor.h"
#include "exchange/exchange.h"
#include "input/input.h"
#include "shell/game.h"
#include "shell/own_stages.h"

namespace {

const char* const DataFolders[] = {"bgm", "graph", "mapdata", "enemydata", "magic", "key"};
constexpr int ExitUsage = 2;
constexpr int ExitRecordingLost = 3;

// The data folders sit beside the executable, whatever the working folder.
void FindDataBesideExecutable() {
  char exe[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return;
  exe[length] = '\0';
  if (char* slash = strrchr(exe, '/')) {
    *slash = '\0';
    SetDataRoot(exe);
  }
}

// The exchange's files (the player's key, stages downloaded by id, runs) in
// the player's data folder; those an older game kept beside the settings
// move there once, none lost.
void UseExchangeFolder(const char* settingsPath) {
  char data[PlayerPathLength], folder[PlayerPathLength], old[PlayerPathLength];
  if (!PlayerDataFolder(data, sizeof data) ||
      snprintf(folder, sizeof folder, "%s/exchange", data) >= static_cast<int>(sizeof folder))
    return;
  const char* slash = settingsPath[0] ? strrchr(settingsPath, '/') : nullptr;
  if (slash && snprintf(old, sizeof old, "%.*s/exchange", static_cast<int>(slash - settingsPath),
                        settingsPath) < static_cast<int>(sizeof old)) {
    char why[PlayerPathLength + 160];
    if (MovePlayerFiles(old, folder, why, sizeof why) < 0)
      PrintOnTerminal(stderr, "spellrun: the exchange's old files were not all moved: %s\n", why);
  }
  SetExchangeFolders(folder, folder);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of our stderr that goes away, or a file size limit met while
  // recording, must not end the game and lose the player's recording and
  // settings: the write fails instead, and is reported.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // The stage checker reads the data folder the game reads, and opens no window.
  if (argc >= 2 && strcmp(argv[1], "--check-stages") == 0) {
    FindDataBesideExecutable();
    return CheckStagesCommand(argc - 2, argv + 2);
  }
  CommandLine options;
  char error[512];
  const bool understood = ParseCommandLine(argc, argv, &options, error, sizeof error);
  // The data, the settings and the language come first, so that even the
  // usage is in the player's language; the command line's choices go over
  // the remembered ones, and those needed before the window are put in place.
  FindDataBesideExecutable();
  char settingsPath[PATH_MAX] = "";
  if (SettingsPath(settingsPath, sizeof settingsPath)) {
    startChoices = LoadSettings(settingsPath);
  } else {
    settingsPath[0] = '\0';
  }
  OverlayChoices(&startChoices, options.choices);
  ApplyStartChoices(true);
  if (!understood) {
    PrintOnTerminal(stderr, "spellrun: %s\n", error);
    PrintUsage(stderr);
    return ExitUsage;
  }
  if (options.help) {
    PrintUsage(stdout);
    return 0;
  }
  if (options.version) {
    printf("spellrun %s\n", SPELLRUN_VERSION);
    return 0;
  }
  // A bad replay or a recording that may not be written is said before any
  // window opens.
  if (options.replayPath && !StartPlayback(options.replayPath, error, sizeof error)) {
    PrintOnTerminal(stderr, "spellrun: %s is not a replay this game can play: %s\n",
                    options.replayPath, error);
    return ExitUsage;
  }
  // A replay plays at full speed unless the command line asks for another.
  const int32_t askedSpeed = SaidValue(options.choices, ChoiceOfSetting("game-speed"));
  if (askedSpeed != Unset) playbackSpeed = askedSpeed;
  if (options.recordPath && !StartRecording(options.recordPath, error, sizeof error)) {
    PrintOnTerminal(stderr, "spellrun: cannot record to %s: %s\n", options.recordPath, error);
    return ExitUsage;
  }

  // An export or an import of stages of one's own, and nothing else.
  if (options.exportTarget || options.importPath) {
    char said[1024];
    const bool done = options.exportTarget ? ExportOwnStages(options.exportTarget,
                                                             options.exportPath, said, sizeof said)
                                           : ImportOwnStages(options.importPath, said, sizeof said);
    PrintOnTerminal(done ? stdout : stderr, "spellrun: %s\n", said);
    return done ? 0 : ExitUsage;
  }
  // A stage or a set of one's own named to play is there before any window.
  if (options.stageTarget && !ChooseStagesToPlay(options.stageTarget, true, error, sizeof error)) {
    PrintOnTerminal(stderr, "spellrun: %s\n", error);
    return ExitUsage;
  }

  ReportMissingDataFolders(DataFolders, sizeof DataFolders / sizeof DataFolders[0]);
  // The exchange's files, for the game and the editor's uploads alike.
  UseExchangeFolder(settingsPath);
  if (options.editTarget) {
    if (!PrepareEditor(options.editTarget, error, sizeof error)) {
      PrintOnTerminal(stderr, "spellrun: %s\n", error);
      return ExitUsage;
    }
    return RunEditor();
  }
  if (options.firstStage != Unset) firstStage = options.firstStage;
  LoadStageTimes(exchange.folder);
  loopAbove = {ExchangePass, ExchangeDrawOverPlay, ExchangeDrawOverScene, ExchangeConfigured};
  ScanOwnStages();  // what My stages lists
  ReplayEnd end = ReplayUnchecked;
  int status = RunGame(&end);
  if (status == 0 && end == ReplayNotWritten) return ExitRecordingLost;
  return status;
}

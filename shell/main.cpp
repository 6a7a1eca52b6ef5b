// The program's entry point: reads the command line and the remembered
// settings, finds the data beside the executable and runs the game on the
// real platform. Without options it starts as it always has.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/shared/replay.h"
#include "shell/command_line.h"
#include "shell/game.h"

namespace {

const char* const DataFolders[] = {"bgm", "graph", "mapdata", "enemydata", "magic", "key"};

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

int Chosen(int fromCommandLine, int remembered) {
  return fromCommandLine != Unset ? fromCommandLine : remembered;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine options;
  char error[512];
  if (!ParseCommandLine(argc, argv, &options, error, sizeof error)) {
    fprintf(stderr, "spellrun: %s\n%s", error, UsageText());
    return 2;
  }
  if (options.help) {
    fputs(UsageText(), stdout);
    return 0;
  }
  if (options.version) {
    printf("spellrun %s\n", SPELLRUN_VERSION);
    return 0;
  }
  // A bad recording is said before any window opens.
  if (options.replayPath && !StartPlayback(options.replayPath, error, sizeof error)) {
    fprintf(stderr, "spellrun: %s is not a replay this game can play: %s\n", options.replayPath,
            error);
    return 2;
  }
  if (options.recordPath && !StartRecording(options.recordPath, 0)) {
    fprintf(stderr, "spellrun: cannot write the recording %s: %s\n", options.recordPath,
            strerror(errno));
    return 2;
  }

  char settingsPath[PATH_MAX];
  Settings settings = {Unset, Unset, Unset};
  bool haveSettingsPath = SettingsPath(settingsPath, sizeof settingsPath);
  if (haveSettingsPath && !ReadSettings(settingsPath, &settings, error, sizeof error)) {
    fprintf(stderr, "spellrun: settings ignored: %s\n", error);
    settings = Settings{Unset, Unset, Unset};
  }
  PlayerChoices choices = {Chosen(options.fullScreen, settings.fullScreen),
                           Chosen(options.windowScale, settings.windowScale),
                           Chosen(options.fitScaling, settings.fitScaling), options.mute ? 1 : -1};
  SetPlayerChoices(choices);

  FindDataBesideExecutable();
  ReportMissingDataFolders(DataFolders, sizeof DataFolders / sizeof DataFolders[0]);
  int status = GameMain();

  // Remember how the player left the display, switched full screen included.
  PlayerChoices now = CurrentPlayerChoices();
  Settings remembered = {now.fullScreen, now.windowScale, now.fitScaling};
  if (status == 0 && haveSettingsPath && !WriteSettings(settingsPath, remembered)) {
    fprintf(stderr, "spellrun: could not save the settings to %s\n", settingsPath);
  }
  return status;
}

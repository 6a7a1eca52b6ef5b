/*
 * Turns the program's arguments into start choices, and loads and saves the display choices kept
 * between runs. Both readers first set their number fields to Unset, so a caller can tell "not
 * said" from 0, and both check numbers through WholeNumber. Failures of parsing and reading come
 * back as false plus one line in the caller's error buffer. For the settings file, SettingsPath
 * builds the path that ReadSettings and WriteSettings then take; the writer prints the same "name
 * value" lines the reader accepts, so a new setting has to be added to both.
 */
#include "shell/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The range 1 to 8 is spelled out in this text, so a change to MaxWindowScale has to be made here
// too.
const char* const Usage =
    "usage: spellrun [OPTION]...\n"
    "Steer a wizard through seven stages; fire beats wind, wind beats ice, ice beats fire.\n"
    "\n"
    "  --fullscreen        start in full screen (F11 or Alt+Enter switches while playing)\n"
    "  --window            start in a window\n"
    "  --window-scale N    make the window N times 900 x 640, N from 1 to 8\n"
    "  --fit               fill the screen or window, at any scale (F10 switches)\n"
    "  --sharp             scale by whole numbers only, black bars around (the default)\n"
    "  --mute              play without sound or music\n"
    "  --record FILE       record this run, from the title on, to FILE\n"
    "  --replay FILE       play a recorded run back\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "The last full-screen, window-scale and fit choice is remembered in\n"
    "$XDG_CONFIG_HOME/spellrun/settings (~/.config/spellrun/settings).\n";

constexpr off_t MaxSettingsBytes = 4096;

// The attribute lets the compiler check each call's arguments against its format, as it does for
// printf.
void Say(char* error, int errorSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Say(char* error, int errorSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(error, errorSize, format, args);
  va_end(args);
}

// Accepts text only if strtol consumes all of it: "3" passes, "3x" stops at the x and fails. Null
// and empty text fail too, and *value is written only on success, so a refused number leaves the
// old choice in place.
bool WholeNumber(const char* text, int low, int high, int* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an older error would otherwise reject a
  // good number.
  errno = 0;
  long v = strtol(text, &end, 10);
  if (errno || *end || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

// "--name=value" or "--name value"; the value, or null when there is none.
const char* ValueOf(const char* name, int argc, char** argv, int* i) {
  const char* arg = argv[*i];
  size_t length = strlen(name);
  if (strncmp(arg, name, length) != 0) return nullptr;
  if (arg[length] == '=') return arg + length + 1;
  // Moves the caller's index onto the value, so the parsing loop does not read it again as an
  // option.
  if (arg[length] == '\0' && *i + 1 < argc) return argv[++*i];
  return nullptr;
}

// The character after the name must end it or be '=', so "--window-scaled" is not taken for
// "--window-scale".
bool Takes(const char* arg, const char* name) {
  size_t length = strlen(name);
  return strncmp(arg, name, length) == 0 && (arg[length] == '\0' || arg[length] == '=');
}

// Cuts the path at each slash in turn and makes the folder before it: "/a/b/settings" makes "/a",
// then "/a/b", and leaves the file name alone. The search starts past the first character, as
// cutting at a leading slash would leave an empty path.
bool MakeFolders(char* path) {
  for (char* slash = strchr(path + 1, '/'); slash; slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    // A folder that already exists counts as made.
    bool made = mkdir(path, 0755) == 0 || errno == EEXIST;
    *slash = '/';
    if (!made) return false;
  }
  return true;
}

}  // namespace

const char* UsageText() { return Usage; }

// Options apply from left to right, so the last of "--window --fullscreen" wins. The file paths
// point into argv, which must outlive the options.
bool ParseCommandLine(int argc, char** argv, CommandLine* o, char* error, int errorSize) {
  *o = CommandLine{false, false, false, Unset, Unset, Unset, nullptr, nullptr};
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    const char* value = nullptr;
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
      o->help = true;
    } else if (strcmp(arg, "--version") == 0) {
      o->version = true;
    } else if (strcmp(arg, "--fullscreen") == 0) {
      o->fullScreen = 1;
    } else if (strcmp(arg, "--window") == 0) {
      o->fullScreen = 0;
    } else if (strcmp(arg, "--fit") == 0) {
      o->fitScaling = 1;
    } else if (strcmp(arg, "--sharp") == 0) {
      o->fitScaling = 0;
    } else if (strcmp(arg, "--mute") == 0) {
      o->mute = true;
    } else if (Takes(arg, "--window-scale")) {
      value = ValueOf("--window-scale", argc, argv, &i);
      if (!WholeNumber(value, 1, MaxWindowScale, &o->windowScale)) {
        Say(error, errorSize, "--window-scale takes a whole number from 1 to %d", MaxWindowScale);
        return false;
      }
    } else if (Takes(arg, "--record") || Takes(arg, "--replay")) {
      bool record = Takes(arg, "--record");
      value = ValueOf(record ? "--record" : "--replay", argc, argv, &i);
      if (!value || !*value) {
        Say(error, errorSize, "%s takes a file name", record ? "--record" : "--replay");
        return false;
      }
      (record ? o->recordPath : o->replayPath) = value;
    } else {
      Say(error, errorSize, "unknown option '%s'", arg);
      return false;
    }
  }
  // Checked after the loop, so the order of the two options does not matter.
  if (o->recordPath && o->replayPath) {
    Say(error, errorSize, "--record and --replay cannot be used together");
    return false;
  }
  return true;
}

bool SettingsPath(char* path, int pathSize) {
  const char* config = getenv("XDG_CONFIG_HOME");
  int length;
  if (config && config[0] == '/') {
    length = snprintf(path, pathSize, "%s/spellrun/settings", config);
  } else {
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') return false;
    length = snprintf(path, pathSize, "%s/.config/spellrun/settings", home);
  }
  // snprintf returns the length it needed, so a result equal to pathSize already means a cut path.
  return length > 0 && length < pathSize;
}

bool ReadSettings(const char* path, Settings* s, char* error, int errorSize) {
  *s = Settings{Unset, Unset, Unset};
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a named pipe; the
  // regular-file check below then refuses it.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Say(error, errorSize, "%s: %s", path,
        errno == ENOENT ? "no settings saved yet" : strerror(errno));
    return false;
  }
  struct stat info;
  // One byte more than is ever read, for the terminator strtok needs.
  char text[MaxSettingsBytes + 1];
  ssize_t got = -1;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= MaxSettingsBytes) {
    got = read(fd, text, MaxSettingsBytes);
  }
  close(fd);
  if (got < 0) {
    Say(error, errorSize, "%s: not a settings file (a regular file of at most %d bytes)", path,
        static_cast<int>(MaxSettingsBytes));
    return false;
  }
  text[got] = '\0';
  int number = 0;
  for (char* line = strtok(text, "\n"); line; line = strtok(nullptr, "\n")) {
    number++;
    char name[32], value[32], extra[2];
    // The third field only detects surplus words: "fit 1 x" gives 3 and is refused.
    int words = sscanf(line, " %31s %31s %1s", name, value, extra);
    // A line of spaces gives a negative count and leaves name unset, so the count is tested first.
    if (words <= 0 || name[0] == '#') continue;
    bool ok = words == 2;
    if (ok && strcmp(name, "fullscreen") == 0) {
      ok = WholeNumber(value, 0, 1, &s->fullScreen);
    } else if (ok && strcmp(name, "window-scale") == 0) {
      ok = WholeNumber(value, 1, MaxWindowScale, &s->windowScale);
    } else if (ok && strcmp(name, "fit") == 0) {
      ok = WholeNumber(value, 0, 1, &s->fitScaling);
    } else {
      ok = false;
    }
    if (!ok) {
      Say(error, errorSize, "%s: line %d is not a setting this game knows", path, number);
      return false;
    }
  }
  return true;
}

bool WriteSettings(const char* path, const Settings& s) {
  char folders[4096];
  if (snprintf(folders, sizeof folders, "%s", path) >= static_cast<int>(sizeof folders) ||
      !MakeFolders(folders)) {
    return false;
  }
  // Written beside and renamed over, so a crash never leaves half a file.
  char partial[4096 + 8];
  // The length check above keeps path under 4096 characters, so the suffix fits in the 8 spare
  // bytes.
  snprintf(partial, sizeof partial, "%s.new", path);
  FILE* file = fopen(partial, "w");
  if (!file) return false;
  fprintf(file, "# Spellrun's last display choices; the command line overrides them.\n");
  // Unset choices are left out, so they read back as Unset.
  if (s.fullScreen != Unset) fprintf(file, "fullscreen %d\n", s.fullScreen);
  if (s.windowScale != Unset) fprintf(file, "window-scale %d\n", s.windowScale);
  if (s.fitScaling != Unset) fprintf(file, "fit %d\n", s.fitScaling);
  bool written = fflush(file) == 0 && !ferror(file);
  // fclose comes first in the expression so the file is closed even after a failed flush.
  written = fclose(file) == 0 && written;
  if (!written || rename(partial, path) != 0) {
    unlink(partial);
    return false;
  }
  return true;
}

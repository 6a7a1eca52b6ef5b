// The settings file: read guarded, kept line by line, and written back with
// only the changed choices changed.
#include "shell/settings.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/player_file.h"

namespace {

constexpr int MaxSettingsBytes = 4096;
constexpr int BadLinesNamed = 3;

struct SettingName {
  const char* name;
  int32_t Settings::*field;
  int32_t low, high;
};

const SettingName settingNames[] = {
    {"fullscreen", &Settings::fullScreen, 0, 1},
    {"window-scale", &Settings::windowScale, 1, MaxWindowScale},
    {"fit", &Settings::fitScaling, 0, 1},
};
constexpr int SettingCount = sizeof settingNames / sizeof settingNames[0];

}  // namespace

// The file as it was read, kept so that saving changes only the lines of the
// choices that changed.
struct SettingsFile {
  bool loaded;    // a file was read whole, or there was none
  bool writable;  // it may be written (not refused, not yet failed)
  char path[PlayerPathLength];
  char text[MaxSettingsBytes + 1];
  int length;
  Settings held;  // what the file holds, Unset where it says nothing
};
SettingsFile settingsFile;

namespace {

bool WholeNumber(const char* text, int low, int high, int* value) {
  if (!*text) return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (errno || *end || v < low || v > high || *text == '+' || *text == ' ') return false;
  *value = static_cast<int>(v);
  return true;
}

// The setting a line holds (-1 for none) and its value. Only plain text of
// "name value" forms a setting; anything with a control byte is not one.
int SettingOfLine(const char* line, int length, int* value) {
  char copy[96];
  if (length >= static_cast<int>(sizeof copy)) return -1;
  for (int i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) return -1;
  }
  memcpy(copy, line, length);
  copy[length] = '\0';
  char name[32], word[32], extra[2];
  if (sscanf(copy, " %31s %31s %1s", name, word, extra) != 2) return -1;
  for (int s = 0; s < SettingCount; s++) {
    if (strcmp(name, settingNames[s].name) == 0 &&
        WholeNumber(word, settingNames[s].low, settingNames[s].high, value)) {
      return s;
    }
  }
  return -1;
}

bool IsBlankOrComment(const char* line, int length) {
  int i = 0;
  while (i < length && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
  return i == length || line[i] == '#';
}

// Calls `each` for every line of the kept text: its start and length.
template <typename Each>
void ForEachLine(Each each) {
  for (int start = 0, number = 1; start < settingsFile.length; number++) {
    const char* newline = static_cast<const char*>(
        memchr(settingsFile.text + start, '\n', settingsFile.length - start));
    int length = newline ? static_cast<int>(newline - (settingsFile.text + start))
                         : settingsFile.length - start;
    each(number, settingsFile.text + start, length);
    start += length + 1;
  }
}

int Normal(const Settings& s, int index) {
  int32_t value = s.*settingNames[index].field;
  return value == Unset ? DefaultSettings.*settingNames[index].field : value;
}

bool Append(char* out, int* used, int size, const char* bytes, int length) {
  if (*used + length > size) return false;
  memcpy(out + *used, bytes, length);
  *used += length;
  return true;
}

}  // namespace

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
  return length > 0 && length < pathSize;
}

Settings LoadSettings(const char* path) {
  ForgetSettings();
  snprintf(settingsFile.path, sizeof settingsFile.path, "%s", path);
  char why[160];
  PlayerFileStatus status = ReadPlayerFile(path, settingsFile.text, sizeof settingsFile.text,
                                           &settingsFile.length, why, sizeof why);
  if (status == PlayerFileRefused) {
    fprintf(stderr, "spellrun: settings %s ignored and left as it is: %s\n", path, why);
    return settingsFile.held;
  }
  settingsFile.loaded = settingsFile.writable = true;
  int bad = 0;
  ForEachLine([&](int number, const char* line, int length) {
    int value = 0;
    int setting = SettingOfLine(line, length, &value);
    if (setting >= 0) {
      settingsFile.held.*settingNames[setting].field = value;
    } else if (!IsBlankOrComment(line, length) && ++bad <= BadLinesNamed) {
      char shown[200];
      EscapeForTerminal(line, length < 48 ? length : 48, shown, sizeof shown);
      fprintf(stderr,
              "spellrun: settings %s: line %d (\"%s\") is not a setting this game knows; "
              "it is kept and ignored\n",
              path, number, shown);
    }
  });
  if (bad > BadLinesNamed) {
    fprintf(stderr, "spellrun: settings %s: %d more unknown line%s, kept and ignored\n", path,
            bad - BadLinesNamed, bad - BadLinesNamed == 1 ? "" : "s");
  }
  return settingsFile.held;
}

bool SaveSettings(const Settings& wanted) {
  if (!settingsFile.loaded || !settingsFile.writable) return false;
  bool changed = false;
  for (int s = 0; s < SettingCount; s++)
    changed |= Normal(wanted, s) != Normal(settingsFile.held, s);
  if (!changed) return true;

  char text[MaxSettingsBytes + 512];
  int used = 0;
  bool fits = true, written[SettingCount] = {};
  if (settingsFile.length == 0) {
    const char* header = "# Spellrun's remembered choices; the command line overrides them.\n";
    fits = Append(text, &used, sizeof text, header, static_cast<int>(strlen(header)));
  }
  auto putSetting = [&](int s) {
    char line[64];
    int n = snprintf(line, sizeof line, "%s %d\n", settingNames[s].name, Normal(wanted, s));
    written[s] = true;
    return Append(text, &used, sizeof text, line, n);
  };
  // Every line stays as it was but those of a known choice, which get its value.
  ForEachLine([&](int, const char* line, int length) {
    int value = 0;
    int setting = SettingOfLine(line, length, &value);
    if (setting >= 0 && !written[setting]) {
      fits = putSetting(setting) && fits;
    } else if (setting < 0) {
      fits = Append(text, &used, sizeof text, line, length) && fits;
      fits = Append(text, &used, sizeof text, "\n", 1) && fits;
    }
  });
  // A choice the file did not hold gets a line of its own when it changed.
  for (int s = 0; s < SettingCount; s++) {
    if (!written[s] && Normal(wanted, s) != Normal(settingsFile.held, s)) {
      fits = putSetting(s) && fits;
    }
  }

  char folders[PlayerPathLength];
  snprintf(folders, sizeof folders, "%s", settingsFile.path);
  for (char* slash = strchr(folders + 1, '/'); slash; slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    mkdir(folders, 0755);
    *slash = '/';
  }
  PlayerFileWriter writer;
  char why[200] = "the settings do not fit in the file";
  bool saved = fits && BeginPlayerFile(&writer, settingsFile.path, why, sizeof why);
  if (saved) {
    saved = WritePlayerFile(&writer, text, used) && CommitPlayerFile(&writer);
    if (!saved) snprintf(why, sizeof why, "it could not be written whole");
    if (!saved) AbandonPlayerFile(&writer, false);
  }
  if (!saved) {
    fprintf(stderr, "spellrun: could not save the settings to %s: %s\n", settingsFile.path, why);
    settingsFile.writable = false;
    return false;
  }
  // What the file holds now, for the next save.
  memcpy(settingsFile.text, text, used < MaxSettingsBytes ? used : MaxSettingsBytes);
  settingsFile.length = used < MaxSettingsBytes ? used : MaxSettingsBytes;
  for (int s = 0; s < SettingCount; s++) {
    if (written[s]) settingsFile.held.*settingNames[s].field = Normal(wanted, s);
  }
  return true;
}

void ForgetSettings() {
  memset(&settingsFile, 0, sizeof settingsFile);
  settingsFile.held = Settings{Unset, Unset, Unset};
}

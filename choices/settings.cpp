// The settings file: read guarded, kept line by line, and written back with
// only the changed choices changed.
#include "shell/settings.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/language.h"
#include "core/player_file.h"
#include "input/input.h"

namespace {

constexpr int MaxSettingsBytes = 4096;
constexpr int BadLinesNamed = 3;

// How a setting's value is written.
enum ValueKind : int32_t {
  ValueNumber,     // a whole number from low to high
  ValueLanguage,   // a language's code (auto, ja, en)
  ValueKey,        // a key's name, of a key that can be bound
  ValuePadButton,  // a pad button's number, Back excepted
};

struct SettingName {
  const char* name;
  int32_t Settings::*field;  // the numbers and the language
  int32_t low, high;
  ValueKind kind;
  int32_t action;  // the bindings': which action (input.h's Bindable)
};

const SettingName settingNames[] = {
    {"fullscreen", &Settings::fullScreen, 0, 1, ValueNumber, 0},
    {"window-scale", &Settings::windowScale, 1, MaxWindowScale, ValueNumber, 0},
    {"fit", &Settings::fitScaling, 0, 1, ValueNumber, 0},
    {"language", &Settings::language, 0, LanguageChoiceCount - 1, ValueLanguage, 0},
    {"music-volume", &Settings::musicVolume, 0, MaxVolume, ValueNumber, 0},
    {"effects-volume", &Settings::effectsVolume, 0, MaxVolume, ValueNumber, 0},
    {"key-left", nullptr, 0, 0, ValueKey, BindLeft},
    {"key-right", nullptr, 0, 0, ValueKey, BindRight},
    {"key-up", nullptr, 0, 0, ValueKey, BindUp},
    {"key-down", nullptr, 0, 0, ValueKey, BindDown},
    {"key-jump", nullptr, 0, 0, ValueKey, BindJump},
    {"key-fire", nullptr, 0, 0, ValueKey, BindFire},
    {"key-wind", nullptr, 0, 0, ValueKey, BindWind},
    {"key-ice", nullptr, 0, 0, ValueKey, BindIce},
    {"key-pause", nullptr, 0, 0, ValueKey, BindPause},
    {"pad-left", nullptr, 0, PadButtonCount - 1, ValuePadButton, BindLeft},
    {"pad-right", nullptr, 0, PadButtonCount - 1, ValuePadButton, BindRight},
    {"pad-up", nullptr, 0, PadButtonCount - 1, ValuePadButton, BindUp},
    {"pad-down", nullptr, 0, PadButtonCount - 1, ValuePadButton, BindDown},
    {"pad-jump", nullptr, 0, PadButtonCount - 1, ValuePadButton, BindJump},
    {"pad-fire", nullptr, 0, PadButtonCount - 1, ValuePadButton, BindFire},
    {"pad-wind", nullptr, 0, PadButtonCount - 1, ValuePadButton, BindWind},
    {"pad-ice", nullptr, 0, PadButtonCount - 1, ValuePadButton, BindIce},
    {"pad-pause", nullptr, 0, PadButtonCount - 1, ValuePadButton, BindPause},
};
constexpr int SettingCount = sizeof settingNames / sizeof settingNames[0];
static_assert(SettingBindings == BindableCount, "a key and a pad line for every bindable action");

const int32_t& Field(const Settings& s, int index) {
  const SettingName& n = settingNames[index];
  if (n.kind == ValueKey) return s.keys[n.action];
  if (n.kind == ValuePadButton) return s.padButtons[n.action];
  return s.*n.field;
}

int32_t& Field(Settings& s, int index) {
  return const_cast<int32_t&>(Field(static_cast<const Settings&>(s), index));
}

// What the game does where the file says nothing.
int32_t Default(int index) {
  const SettingName& n = settingNames[index];
  switch (n.kind) {
    case ValueKey: return DefaultKey(n.action);
    case ValuePadButton: return DefaultPadButton(n.action);
    case ValueLanguage: return LanguageDesktop;
    case ValueNumber: break;
  }
  if (n.field == &Settings::windowScale) return 1;
  if (n.field == &Settings::musicVolume || n.field == &Settings::effectsVolume) return MaxVolume;
  return 0;
}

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

// The value a word gives the setting, if it is one it may take.
bool ValueOf(const SettingName& n, const char* word, int* value) {
  switch (n.kind) {
    case ValueLanguage: *value = LanguageOfCode(word); return *value >= 0;
    case ValueKey: *value = KeyOfName(word); return KeyCanBeBound(*value);
    case ValuePadButton: return WholeNumber(word, n.low, n.high, value) && *value != PadBackButton;
    case ValueNumber: break;
  }
  return WholeNumber(word, n.low, n.high, value);
}

// The word a value is written as; false for a value without one.
bool WordOf(const SettingName& n, int32_t value, char* out, int outSize) {
  const char* word = nullptr;
  if (n.kind == ValueLanguage) word = LanguageCode(value);
  if (n.kind == ValueKey) word = KeyName(value);
  if (n.kind == ValueLanguage || n.kind == ValueKey) {
    return word && snprintf(out, outSize, "%s", word) < outSize;
  }
  return snprintf(out, outSize, "%d", value) < outSize;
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
    if (strcmp(name, settingNames[s].name) == 0 && ValueOf(settingNames[s], word, value)) {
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
  int32_t value = Field(s, index);
  return value == Unset ? Default(index) : value;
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
      Field(settingsFile.held, setting) = value;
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
    char word[32], line[64];
    written[s] = true;
    if (!WordOf(settingNames[s], Normal(wanted, s), word, sizeof word)) return true;
    int n = snprintf(line, sizeof line, "%s %s\n", settingNames[s].name, word);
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
    if (written[s]) Field(settingsFile.held, s) = Normal(wanted, s);
  }
  return true;
}

void ForgetSettings() {
  settingsFile = SettingsFile{};
  settingsFile.held = Settings{Unset, Unset, Unset};
}

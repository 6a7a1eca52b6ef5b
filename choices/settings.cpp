// The settings file: read guarded, kept line by line, and written back with
// only the changed choices changed. Its lines are the choices of the table
// that have a settings name.
#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "choices/choices.h"
#include "core/language.h"
#include "core/player_file.h"
#include "input/input.h"

namespace {

// The largest file read, and so the largest written: a file the game writes
// is always one it reads.
constexpr int MaxSettingsBytes = 4096;
constexpr int BadLinesNamed = 3;

}  // namespace

// The file as it was read, kept so that saving changes only the lines of the
// choices that changed.
struct SettingsFile {
  bool loaded;    // a file was read whole, or there was none
  bool writable;  // it may be written (not refused, not yet failed)
  char path[PlayerPathLength];
  char text[MaxSettingsBytes + 1];
  int length;
  ChoiceSet held;  // what the file holds
  // Whether the player chose keys or pad buttons on the options screen: until
  // then the file's bindings are kept as it says, even where two of them name
  // one key and the game moved one apart to play.
  bool bindingsChosen;
  char shownPath[PlayerPathLength];  // the path, escaped for the terminal
};
SettingsFile settingsFile;

namespace {

// The setting a line holds (-1 for none), its value read into `into`. Only
// plain text of "name value" forms a setting; anything with a control byte is
// not one.
int SettingOfLine(const char* line, int length, ChoiceSet* into, int32_t* named = nullptr) {
  char copy[MaxChoiceText + 64];
  if (length >= static_cast<int>(sizeof copy)) return -1;
  for (int i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) return -1;
  }
  memcpy(copy, line, length);
  copy[length] = '\0';
  // Two words, and nothing after them.
  char* words[3] = {};
  int count = 0;
  for (char* at = copy; *at && count < 3;) {
    while (*at == ' ' || *at == '\t' || *at == '\r') *at++ = '\0';
    if (!*at) break;
    words[count++] = at;
    while (*at && *at != ' ' && *at != '\t' && *at != '\r') at++;
  }
  const int32_t choice = count >= 1 ? ChoiceOfSetting(words[0]) : -1;
  if (named) *named = choice;
  if (count != 2) return -1;
  return choice >= 0 && ReadChoiceWord(choice, words[1], into) ? choice : -1;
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

// What a set says of a choice, or the choice's default.
int32_t Normal(const ChoiceSet& set, int32_t choice) {
  const int32_t value = SaidValue(set, choice);
  return value == Unset ? ChoiceDefault(choice) : value;
}

const char* NormalText(const ChoiceSet& set, int32_t choice) {
  return set.said[choice] ? set.text[TextSlot(choice)] : playerChoices[choice].defaultText;
}

bool Differs(const ChoiceSet& a, const ChoiceSet& b, int32_t choice) {
  if (!playerChoices[choice].setting) return false;
  if (playerChoices[choice].kind == ChoiceText) {
    return strcmp(NormalText(a, choice), NormalText(b, choice)) != 0;
  }
  return Normal(a, choice) != Normal(b, choice);
}

bool Append(char* out, int* used, int size, const char* bytes, int length) {
  if (*used + length > size) return false;
  memcpy(out + *used, bytes, length);
  *used += length;
  return true;
}

}  // namespace

bool SettingsPath(char* path, int pathSize) {
  return DesktopPath("XDG_CONFIG_HOME", ".config", "spellrun/settings", path, pathSize);
}

ChoiceSet LoadSettings(const char* path) {
  ForgetSettings();
  snprintf(settingsFile.path, sizeof settingsFile.path, "%s", path);
  EscapeForTerminal(path, static_cast<int>(strlen(path)), settingsFile.shownPath,
                    sizeof settingsFile.shownPath);
  const char* shownPath = settingsFile.shownPath;
  char why[160];
  PlayerFileStatus status = ReadPlayerFile(path, settingsFile.text, sizeof settingsFile.text,
                                           &settingsFile.length, why, sizeof why);
  if (status == PlayerFileRefused) {
    fprintf(stderr, "spellrun: settings %s ignored and left as it is: %s\n", shownPath, why);
    return settingsFile.held;
  }
  settingsFile.loaded = settingsFile.writable = true;
  int bad = 0;
  ForEachLine([&](int number, const char* line, int length) {
    int32_t named = -1;
    if (SettingOfLine(line, length, &settingsFile.held, &named) >= 0) {
      return;
    } else if (!IsBlankOrComment(line, length) && ++bad <= BadLinesNamed) {
      char shown[200];
      EscapeForTerminal(line, length < 48 ? length : 48, shown, sizeof shown);
      if (named >= 0) {
        char takes[160];
        ChoiceTakes(named, takes, sizeof takes);
        fprintf(stderr,
                "spellrun: settings %s: line %d (\"%s\"): %s takes %s; the line is kept and "
                "ignored\n",
                shownPath, number, shown, playerChoices[named].setting, takes);
      } else {
        fprintf(stderr,
                "spellrun: settings %s: line %d (\"%s\") is not a setting this game knows; "
                "it is kept and ignored\n",
                shownPath, number, shown);
      }
    }
  });
  if (bad > BadLinesNamed) {
    fprintf(stderr, "spellrun: settings %s: %d more unknown line%s, kept and ignored\n", shownPath,
            bad - BadLinesNamed, bad - BadLinesNamed == 1 ? "" : "s");
  }
  return settingsFile.held;
}

bool SaveSettings(const ChoiceSet& wanted) {
  if (!settingsFile.loaded || !settingsFile.writable) return false;
  bool changed = false;
  for (int32_t s = 0; s < PlayerChoiceCount; s++) changed |= Differs(wanted, settingsFile.held, s);
  if (!changed) return true;

  char text[MaxSettingsBytes + 512];
  int used = 0;
  bool fits = true, written[MaxChoices] = {};
  if (settingsFile.length == 0) {
    const char* header = "# Spellrun's remembered choices; the command line overrides them.\n";
    fits = Append(text, &used, sizeof text, header, static_cast<int>(strlen(header)));
  }
  auto putSetting = [&](int32_t s) {
    char word[MaxChoiceText + 1], line[MaxChoiceText + 64];
    written[s] = true;
    if (!ChoiceWord(s, Normal(wanted, s), NormalText(wanted, s), word, sizeof word)) return true;
    int n = snprintf(line, sizeof line, "%s %s\n", playerChoices[s].setting, word);
    return n < static_cast<int>(sizeof line) && Append(text, &used, sizeof text, line, n);
  };
  // Every line stays as it was but those of a known choice, which get its value.
  ForEachLine([&](int, const char* line, int length) {
    ChoiceSet scratch = {};
    int setting = SettingOfLine(line, length, &scratch);
    if (setting >= 0 && !written[setting]) {
      fits = putSetting(setting) && fits;
    } else if (setting < 0) {
      fits = Append(text, &used, sizeof text, line, length) && fits;
      fits = Append(text, &used, sizeof text, "\n", 1) && fits;
    }
  });
  // A choice the file did not hold gets a line of its own when it changed.
  for (int32_t s = 0; s < PlayerChoiceCount; s++) {
    if (!written[s] && Differs(wanted, settingsFile.held, s)) fits = putSetting(s) && fits;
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
  if (fits && used > MaxSettingsBytes) {
    // Written, the file would be one the next start refuses.
    snprintf(why, sizeof why,
             "they would make it %d bytes, more than the %d the game reads; the file is as it "
             "was (lines the game does not know, or comments, take room)",
             used, MaxSettingsBytes);
    fits = false;
  }
  bool saved = fits && BeginPlayerFile(&writer, settingsFile.path, why, sizeof why);
  if (saved) {
    saved = WritePlayerFile(&writer, text, used) && CommitPlayerFile(&writer);
    if (!saved) snprintf(why, sizeof why, "it could not be written whole");
    if (!saved) AbandonPlayerFile(&writer, false);
  }
  if (!saved) {
    fprintf(stderr, "spellrun: could not save the settings to %s: %s\n", settingsFile.shownPath,
            why);
    settingsFile.writable = false;
    return false;
  }
  // What the file holds now, for the next save.
  memcpy(settingsFile.text, text, used < MaxSettingsBytes ? used : MaxSettingsBytes);
  settingsFile.length = used < MaxSettingsBytes ? used : MaxSettingsBytes;
  for (int32_t s = 0; s < PlayerChoiceCount; s++) {
    if (!written[s]) continue;
    SayValue(&settingsFile.held, s, Normal(wanted, s));
    char* heldText = settingsFile.held.text[TextSlot(s)];
    if (playerChoices[s].kind == ChoiceText)
      snprintf(heldText, MaxChoiceText + 1, "%s", NormalText(wanted, s));
  }
  return true;
}

bool SaveCurrentChoices() {
  ChoiceSet now;
  CurrentChoices(&now);
  if (!settingsFile.bindingsChosen) {
    // The bindings stay as the file says until the player chooses some.
    for (int32_t i = 0; i < PlayerChoiceCount; i++) {
      const ChoiceKind kind = playerChoices[i].kind;
      if (kind != ChoiceKey && kind != ChoicePadButton) continue;
      now.said[i] = settingsFile.held.said[i];
      now.value[i] = settingsFile.held.value[i];
    }
  }
  return SaveSettings(now);
}

void NoteBindingsChosen() { settingsFile.bindingsChosen = true; }

void ForgetSettings() { settingsFile = SettingsFile{}; }

// The player's choices. Each is declared once, as one entry of the table in
// choices/choice_table.cpp: its name in the settings file, its command-line
// option, its default and range, its row on the options screen and its
// lines in --help. The settings file (choices/settings.cpp), the command line
// and --help (app/), the options screen's rows (shell/options.cpp) and the
// start-up's values are all made from that table, and a test walks it.
//
// How to add a choice: one entry in playerChoices[], plus the code that uses
// it.
//   1. Its kind and settings-file name: Switch("timer") (off or on, 0|1 in
//      the file), Number("game-speed", 50, 100, 10) (low..high in steps),
//      Named("language", words, count) (one of a list of words), Text(
//      "exchange", buffer, size) (one word of at most size printable bytes,
//      an address), or KeyChoice / PadChoice (the key or pad button of a
//      bindable action). nullptr for a choice the file does not remember.
//   2. Where its value lives: .In(&variable), an int32_t of the room that
//      uses it (this room or one below: declare it there and list it with
//      the run's tables in shell/game_state.cpp), read where it is used; or
//      .Live(get, set) when its owner keeps it (the platform's display, the
//      language). .Then(f) calls f(value) after every change, .Starts(f)
//      gives the start-up its own way in (Unset when nothing was said).
//   3. Where the player meets it: .Default(v); .Option("--name", "ARG",
//      Translatable("help")) for the command line and --help (a switch:
//      .Options("--on", help, "--off", help)); .Row(page, Translatable(
//      "label")) for a row of the options screen, with how its value is shown
//      (.Shows(texts) for a switch's or a list's values, off first,
//      .ShowsAs("%d...") for a number, .ShownBy(f) for anything else).
//      Help texts are English (a "\n" starts a new line under the first),
//      labels and shown texts Japanese, as designed; po/en.po and po/ja.po
//      give both languages.
//   4. .BeforeWindow() when it must be in place before the window opens;
//      .Relayout() when the screens' texts depend on it; .RowWhen(f) when its
//      row is shown only where f() answers 1 (the page's touch controls).
// A text's row shows it; the options screen does not edit a text.
//
// The settings file: $XDG_CONFIG_HOME/spellrun/settings (or
// ~/.config/spellrun/settings), a text file of "name value" lines. The file
// is the player's: a line this game does not know is kept as it is, a
// comment stays where it was, and the file is written only when a choice
// differs from what it holds, beside itself and renamed over it (through a
// symbolic link to the file it names). A file that cannot be read whole (a
// FIFO, a file too large or unreadable) is never written.
#pragma once

#include <cstdint>
#include <cstdio>

#include "input/input.h"

constexpr int Unset = -1;
constexpr int MaxWindowScale = 8;
constexpr int MaxVolume = 10;
constexpr int MaxChoices = 64;
constexpr int MaxTextChoices = 4;
constexpr int MaxChoiceText = 255;  // the longest text a choice may hold

enum ChoiceKind : int32_t {
  ChoiceSwitch,     // 0 off, 1 on
  ChoiceNumber,     // low..high in steps of step
  ChoiceNamed,      // 0..count-1, each a word
  ChoiceText,       // one word of printable bytes, at most textSize of them
  ChoiceKey,        // the key of a bindable action (input.h's Bindable)
  ChoicePadButton,  // the pad button of a bindable action, Back excepted
};

// The pages of the options screen: the main page links to the others.
enum OptionsPage : int32_t { PageMain, PageKeys, PagePad, PageExchange, OptionsPageCount };

// One choice, built by the functions below the struct (see the table).
struct PlayerChoice {
  ChoiceKind kind;
  const char* setting;      // its name in the settings file; null: not remembered
  const char* option;       // its command-line option (a switch's turns it on); null: none
  const char* argument;     // what the option takes, for --help ("N", "CODE")
  const char* help;         // --help's text for it
  const char* offOption;    // a switch's option that turns it off
  const char* offHelp;      // --help's text for that
  const char* label;        // its row on the options screen; null: no row
  int32_t page;             // the row's page (OptionsPage)
  int32_t low, high, step;  // a number's range; a list's or a switch's 0..count-1
  int32_t defaultValue;
  const char* const* words;                             // a list's words
  const char* (*wordOf)(int32_t value);                 // or a list's words from their owner
  const char* const* shown;                             // a switch's or list's texts on the screen
  const char* shownFormat;                              // a number's text on the screen (%d)
  void (*show)(int32_t value, char* out, int outSize);  // or the text made by this
  int32_t action;                                       // a key's or pad button's Bindable
  int32_t* variable;                                    // where the value lives, or:
  int32_t (*get)();                                     // its owner's value, Unset when none yet
  void (*set)(int32_t value);                           // and how the owner takes a new one
  void (*changed)(int32_t value);                       // after every change
  void (*start)(int32_t value);                         // the start-up's own way in
  char* text;                                           // a text's value (textSize + 1 bytes)
  int32_t textSize;
  const char* defaultText;
  bool beforeWindow;  // in place before the window opens (else after the game's files)
  bool relayout;      // the screens' texts depend on it
  int (*offered)();   // its row only where this answers 1 (null: always)

  constexpr PlayerChoice Default(int32_t value) const {
    PlayerChoice c = *this;
    c.defaultValue = value;
    return c;
  }
  constexpr PlayerChoice DefaultText(const char* value) const {
    PlayerChoice c = *this;
    c.defaultText = value;
    return c;
  }
  constexpr PlayerChoice Option(const char* name, const char* takes, const char* helpText) const {
    PlayerChoice c = *this;
    c.option = name, c.argument = takes, c.help = helpText;
    return c;
  }
  constexpr PlayerChoice Options(const char* on, const char* onHelp, const char* off,
                                 const char* offHelpText) const {
    PlayerChoice c = *this;
    c.option = on, c.help = onHelp, c.offOption = off, c.offHelp = offHelpText;
    return c;
  }
  constexpr PlayerChoice Row(int32_t onPage, const char* text) const {
    PlayerChoice c = *this;
    c.page = onPage, c.label = text;
    return c;
  }
  constexpr PlayerChoice Shows(const char* const* texts) const {
    PlayerChoice c = *this;
    c.shown = texts;
    return c;
  }
  constexpr PlayerChoice ShowsAs(const char* format) const {
    PlayerChoice c = *this;
    c.shownFormat = format;
    return c;
  }
  constexpr PlayerChoice ShownBy(void (*f)(int32_t, char*, int)) const {
    PlayerChoice c = *this;
    c.show = f;
    return c;
  }
  constexpr PlayerChoice WordsFrom(const char* (*f)(int32_t)) const {
    PlayerChoice c = *this;
    c.wordOf = f;
    return c;
  }
  constexpr PlayerChoice In(int32_t* where) const {
    PlayerChoice c = *this;
    c.variable = where;
    return c;
  }
  constexpr PlayerChoice Live(int32_t (*getter)(), void (*setter)(int32_t)) const {
    PlayerChoice c = *this;
    c.get = getter, c.set = setter;
    return c;
  }
  constexpr PlayerChoice Then(void (*f)(int32_t)) const {
    PlayerChoice c = *this;
    c.changed = f;
    return c;
  }
  constexpr PlayerChoice Starts(void (*f)(int32_t)) const {
    PlayerChoice c = *this;
    c.start = f;
    return c;
  }
  constexpr PlayerChoice BeforeWindow() const {
    PlayerChoice c = *this;
    c.beforeWindow = true;
    return c;
  }
  constexpr PlayerChoice Relayout() const {
    PlayerChoice c = *this;
    c.relayout = true;
    return c;
  }
  constexpr PlayerChoice RowWhen(int (*f)()) const {
    PlayerChoice c = *this;
    c.offered = f;
    return c;
  }
};

constexpr PlayerChoice NewChoice(ChoiceKind kind, const char* setting, int32_t low, int32_t high,
                                 int32_t step) {
  return PlayerChoice{kind,     setting, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      PageMain, low,     high,    step,    low,     nullptr, nullptr, nullptr,
                      nullptr,  nullptr, 0,       nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr,  0,       "",      false,   false,   nullptr};
}
constexpr PlayerChoice Switch(const char* setting) {
  return NewChoice(ChoiceSwitch, setting, 0, 1, 1);
}
constexpr PlayerChoice Number(const char* setting, int32_t low, int32_t high, int32_t step = 1) {
  return NewChoice(ChoiceNumber, setting, low, high, step);
}
constexpr PlayerChoice Named(const char* setting, const char* const* words, int32_t count) {
  PlayerChoice c = NewChoice(ChoiceNamed, setting, 0, count - 1, 1);
  c.words = words;
  return c;
}
constexpr PlayerChoice Text(const char* setting, char* buffer, int32_t size) {
  PlayerChoice c = NewChoice(ChoiceText, setting, 0, 0, 1);
  c.text = buffer, c.textSize = size;
  return c;
}
constexpr PlayerChoice KeyChoice(const char* setting, int32_t action) {
  PlayerChoice c = NewChoice(ChoiceKey, setting, 0, 0, 1);
  c.action = action, c.page = PageKeys;
  return c;
}
constexpr PlayerChoice PadChoice(const char* setting, int32_t action) {
  PlayerChoice c = NewChoice(ChoicePadButton, setting, 0, PadButtonCount - 1, 1);
  c.action = action, c.page = PagePad;
  return c;
}

// The table, in the order of the options screen's rows and of --help.
extern const PlayerChoice playerChoices[];
extern const int32_t PlayerChoiceCount;

// What a settings file, a command line or the start-up says of the choices:
// said[c] where it says something of choice c, and then value[c] (a text's
// word in text[TextSlot(c)]). Zeroed, it says nothing.
struct ChoiceSet {
  bool said[MaxChoices];
  int32_t value[MaxChoices];
  char text[MaxTextChoices][MaxChoiceText + 1];
};
int32_t TextSlot(int32_t choice);
// The choice of a settings name, -1 for none.
int32_t ChoiceOfSetting(const char* name);
// What the set says of a choice: its value, or Unset.
int32_t SaidValue(const ChoiceSet& set, int32_t choice);
void SayValue(ChoiceSet* set, int32_t choice, int32_t value);
// What `from` says, over what `into` says.
void OverlayChoices(ChoiceSet* into, const ChoiceSet& from);

// A word of the settings file or the command line as the choice's value,
// into `set`; false for a word the choice cannot take. The word a value is
// written as; false for a value without one.
bool ReadChoiceWord(int32_t choice, const char* word, ChoiceSet* set);
bool ChoiceWord(int32_t choice, int32_t value, const char* text, char* out, int outSize);
// What an option that takes a value accepts, for its refusal: "a whole
// number from 1 to 8", "auto, ja or en".
void ChoiceTakes(int32_t choice, char* out, int outSize);

// The choices as they stand (saying nothing of one whose owner has none
// yet); and one of them, its default where it has none.
void CurrentChoices(ChoiceSet* out);
int32_t ChoiceNow(int32_t choice);
const char* ChoiceTextNow(int32_t choice);
int32_t ChoiceDefault(int32_t choice);
// Makes the choice `value` (within its range) at once, as the options screen
// does; a key or pad button is bound as BindKey and BindPadButton bind.
// False when nothing changed.
bool ChangeChoice(int32_t choice, int32_t value);
// A text choice's new text: one word of printable ASCII within its size, or
// "" for none. False, changing nothing, for another kind or such a text.
bool ChangeChoiceText(int32_t choice, const char* text);
// A page's choices back at their defaults (the keys and pad buttons as
// RestoreDefaultKeys and RestoreDefaultPadButtons leave them).
void RestoreDefaultChoices(int32_t page);
// The text of a choice's row on the options screen, in the player's language.
void ChoiceShown(int32_t choice, char* out, int outSize);

// The settings the program was started with (the settings file, then the
// command line over it). ApplyStartChoices(true) puts those that must be in
// place before the window opens (the language, the display), (false) the
// others, once the game's files are read (the volumes, the keys and pad
// buttons, which need the key file's buttons).
extern ChoiceSet startChoices;
void ApplyStartChoices(bool beforeWindow);

// The --help lines of every choice's options, in the player's language.
void PrintChoiceHelp(FILE* to);
// One --help line: the option and what it takes, then the help, each line
// after the first indented under the first.
void PrintHelpLine(FILE* to, const char* option, const char* argument, const char* help);

// ---- the values the game keeps of the choices ----

struct Volumes {
  int32_t music, effects;  // 0..MaxVolume
};
extern Volumes volumes;

// The stage exchange's address (http://host:port; "" for none), which its
// client in exchange/ reads, and whether the timer shows (1) or not (0).
constexpr int MaxServerText = 200;
extern char exchangeServer[MaxServerText + 1];
extern int32_t timerShown;
// What a volume step is in the platform's percent: each step sounds about as
// much louder as the one before.
int VolumePercent(int32_t level);

// ---- the settings file ----

// The file's path; false when neither variable names a folder.
bool SettingsPath(char* path, int pathSize);
// Reads the file at `path` and keeps it for saving. A missing file says
// nothing; a refused file and each line that is not a setting of this game
// get a line on stderr (at most a few, then how many more). Returns what the
// file holds.
ChoiceSet LoadSettings(const char* path);
// Writes the choices when one of them differs from what the loaded file
// holds (what neither says counting as the choice's default). False, with one line on
// stderr, when the file may not or could not be written; nothing when no
// file was loaded or nothing changed. Each choice is one line: its name and
// its word (a number, a list's word, a key's name, a pad button's number).
bool SaveSettings(const ChoiceSet& choices);
// The choices as they stand, saved. The keys and pad buttons are saved only
// once the player chose some on the options screen (NoteBindingsChosen):
// until then the file's lines for them stay as they are, even where two of
// them name one key and the game moved one apart to play.
bool SaveCurrentChoices();
void NoteBindingsChosen();
// Forgets the loaded file (tests).
void ForgetSettings();

// The command line: one table of the options, each a choice that may be made
// once.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "app/app.h"
#include "core/core.h"
#include "core/language.h"

namespace {

// The choices an option makes; two options of one choice cannot be given.
enum Choice : int32_t {
  ChoiceHelp,
  ChoiceVersion,
  ChoiceDisplay,
  ChoiceScale,
  ChoiceFit,
  ChoiceMute,
  ChoiceLanguage,
  ChoiceRun,  // recording or playing back
  ChoiceStage,
  ChoiceEdit,
  ChoiceCount,
};

enum Takes : int32_t { TakesNothing, TakesScale, TakesFile, TakesStage, TakesLanguage };

struct Option {
  const char* name;
  Choice choice;
  Takes takes;
  void (*apply)(CommandLine* o, const char* value);
};

const Option options[] = {
    {"--help", ChoiceHelp, TakesNothing, [](CommandLine* o, const char*) { o->help = true; }},
    {"-h", ChoiceHelp, TakesNothing, [](CommandLine* o, const char*) { o->help = true; }},
    {"--version", ChoiceVersion, TakesNothing,
     [](CommandLine* o, const char*) { o->version = true; }},
    {"--fullscreen", ChoiceDisplay, TakesNothing,
     [](CommandLine* o, const char*) { o->fullScreen = 1; }},
    {"--window", ChoiceDisplay, TakesNothing,
     [](CommandLine* o, const char*) { o->fullScreen = 0; }},
    {"--window-scale", ChoiceScale, TakesScale,
     [](CommandLine* o, const char* v) { o->windowScale = atoi(v); }},
    {"--fit", ChoiceFit, TakesNothing, [](CommandLine* o, const char*) { o->fitScaling = 1; }},
    {"--sharp", ChoiceFit, TakesNothing, [](CommandLine* o, const char*) { o->fitScaling = 0; }},
    {"--mute", ChoiceMute, TakesNothing, [](CommandLine* o, const char*) { o->mute = true; }},
    {"--language", ChoiceLanguage, TakesLanguage,
     [](CommandLine* o, const char* v) { o->language = LanguageOfCode(v); }},
    {"--record", ChoiceRun, TakesFile, [](CommandLine* o, const char* v) { o->recordPath = v; }},
    {"--replay", ChoiceRun, TakesFile, [](CommandLine* o, const char* v) { o->replayPath = v; }},
    {"--stage", ChoiceStage, TakesStage,
     [](CommandLine* o, const char* v) { o->firstStage = atoi(v); }},
    {"--edit", ChoiceEdit, TakesFile, [](CommandLine* o, const char* v) { o->editTarget = v; }},
};

void Say(char* error, int errorSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Say(char* error, int errorSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(error, errorSize, format, args);
  va_end(args);
}

bool WholeNumber(const char* text, int low, int high) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  return !errno && !*end && v >= low && v <= high;
}

// The option an argument names ("--name" or "--name=value"), or null.
const Option* OptionOf(const char* arg) {
  for (const Option& option : options) {
    size_t length = strlen(option.name);
    bool joined = option.takes != TakesNothing && arg[length] == '=';
    if (strncmp(arg, option.name, length) == 0 && (arg[length] == '\0' || joined)) return &option;
  }
  return nullptr;
}

// The option's value, from "--name=value" or the next argument; null when it
// has none.
const char* ValueOf(const Option& option, int argc, char** argv, int* i) {
  const char* joined = argv[*i] + strlen(option.name);
  if (*joined == '=') return joined + 1;
  return *i + 1 < argc ? argv[++*i] : nullptr;
}

}  // namespace

const char* UsageText() {
  return Translated(
      "usage: spellrun [OPTION]...\n"
      "Steer a wizard through seven stages; fire beats wind, wind beats ice, ice beats fire.\n"
      "\n"
      "  --fullscreen        start in full screen (F11 or Alt+Enter switches while playing)\n"
      "  --window            start in a window\n"
      "  --window-scale N    make the window N times 900 x 640, N from 1 to 8\n"
      "  --fit               fill the screen or window, at any scale (F10 switches)\n"
      "  --sharp             scale by whole numbers only, black bars around (the default)\n"
      "  --mute              play without sound or music\n"
      "  --language CODE     show the texts in ja (Japanese) or en (English); auto, the\n"
      "                      default, follows the desktop (LANGUAGE, LC_ALL, LC_MESSAGES, LANG)\n"
      "  --record FILE       record this run, from the title on, to FILE\n"
      "  --replay FILE       play a recorded run back\n"
      "  --stage N           start at stage N (1-7) from the title, to practise or try it\n"
      "  --edit N|FILE       open stage N (1-7) or a stage file in the stage editor\n"
      "  --help              show this help and exit\n"
      "  --version           show the version and exit\n"
      "\n"
      "spellrun --check-stages [N | FILE]... checks the stage files of the data folder\n"
      "(stage N, or all seven) or the files named, and plays nothing.\n"
      "\n"
      "O on the title or the pause screen opens the options: language, volumes, display,\n"
      "keys and pad buttons. The choices are remembered in\n"
      "$XDG_CONFIG_HOME/spellrun/settings (~/.config/spellrun/settings).\n");
}

bool ParseCommandLine(int argc, char** argv, CommandLine* o, char* error, int errorSize) {
  *o = CommandLine{false,   false,   false, Unset, Unset,  Unset,
                   nullptr, nullptr, Unset, Unset, nullptr};
  const char* chosenBy[ChoiceCount] = {};
  for (int i = 1; i < argc; i++) {
    const Option* option = OptionOf(argv[i]);
    if (!option) {
      Say(error, errorSize, "unknown option '%s'", argv[i]);
      return false;
    }
    if (const char* earlier = chosenBy[option->choice]) {
      if (strcmp(earlier, option->name) == 0) {
        Say(error, errorSize, "%s is given twice", option->name);
      } else {
        Say(error, errorSize, "%s and %s cannot be used together", earlier, option->name);
      }
      return false;
    }
    chosenBy[option->choice] = option->name;
    const char* value = nullptr;
    if (option->takes == TakesScale) {
      value = ValueOf(*option, argc, argv, &i);
      if (!WholeNumber(value, 1, MaxWindowScale)) {
        Say(error, errorSize, "%s takes a whole number from 1 to %d", option->name, MaxWindowScale);
        return false;
      }
    } else if (option->takes == TakesStage) {
      value = ValueOf(*option, argc, argv, &i);
      if (!WholeNumber(value, 1, LastStage)) {
        Say(error, errorSize, "%s takes a stage number from 1 to %d", option->name, LastStage);
        return false;
      }
    } else if (option->takes == TakesLanguage) {
      value = ValueOf(*option, argc, argv, &i);
      if (LanguageOfCode(value) < 0) {
        Say(error, errorSize, "%s takes auto, ja or en", option->name);
        return false;
      }
    } else if (option->takes == TakesFile) {
      value = ValueOf(*option, argc, argv, &i);
      if (!value || !*value) {
        Say(error, errorSize, "%s takes a file name", option->name);
        return false;
      }
    }
    option->apply(o, value);
  }
  // A recording begins at the title of a whole run, and a replay starts
  // where its run did: neither can hold another first stage.
  if (o->firstStage != Unset && chosenBy[ChoiceRun]) {
    Say(error, errorSize, "--stage cannot be used with %s: a replay starts where its run started",
        chosenBy[ChoiceRun]);
    return false;
  }
  // The editor plays only the stage it edits, and records nothing.
  for (Choice other : {ChoiceRun, ChoiceStage}) {
    if (o->editTarget && chosenBy[other]) {
      Say(error, errorSize, "--edit cannot be used with %s", chosenBy[other]);
      return false;
    }
  }
  return true;
}

// The command line: the options of the player's choices (choices/), each a
// choice that may be made once, and the options of this run alone, in a
// table of their own below.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/app.h"
#include "core/core.h"
#include "core/language.h"

namespace {

// What this run's options choose; two options of one cannot be given.
enum RunChoice : int32_t {
  RunHelp,
  RunVersion,
  // Both --record and --replay count as this one, so a run either records or plays back, and the
  // checks at the end of ParseCommandLine catch either option through it.
  RunReplay,
  RunStage,
  RunEdit,
  RunArchive,  // an export or an import, which plays nothing
  // Not a choice itself: it sizes Chosen::byRun, so it has to stay last.
  RunChoiceCount,
};

// How many words an option takes and how ParseRunOption checks them. A TakesFile value only has to
// be non-empty, which is why --edit can use it although its value may also be a number or a name.
enum Takes : int32_t { TakesNothing, TakesFile, TakesStage, TakesNameAndFile };

// ParseCommandLine finds the row by its name, Once checks its choice, ParseRunOption reads the
// words that `takes` asks for, and `apply` stores them.
struct RunOption {
  const char* name;
  RunChoice choice;
  Takes takes;
  const char* argument;  // for --help
  const char* help;      // null: not in --help
  // `value` is null for TakesNothing, and `second` is null except for TakesNameAndFile. The
  // functions store the pointers themselves, which point into argv, so no text is copied.
  void (*apply)(CommandLine* o, const char* value, const char* second);
};

// The order here is the order in --help. Options with the same choice exclude each other through
// Once; exclusions between different choices are written out in ParseCommandLine.
const RunOption runOptions[] = {
    {"--record", RunReplay, TakesFile, "FILE",
     Translatable("record this run, from the title on, to FILE"),
     [](CommandLine* o, const char* v, const char*) { o->recordPath = v; }},
    {"--replay", RunReplay, TakesFile, "FILE", Translatable("play a recorded run back"),
     [](CommandLine* o, const char* v, const char*) { o->replayPath = v; }},
    {"--stage", RunStage, TakesStage, "N|STAGE",
     Translatable("start at stage N (1-7) from the title, to practise or try it; or play a\n"
                  "stage or set of your own: either file of its pair, a set's folder, or a\n"
                  "NAME in your stages folder"),
     [](CommandLine* o, const char* v, const char*) {
       // ParseRunOption has already refused digits outside the range, so "3" sets firstStage,
       // "forest" becomes stageTarget, and "99" does not get this far.
       if (!WholeNumber(v, 1, LastStage, &o->firstStage)) o->stageTarget = v;
     }},
    {"--edit", RunEdit, TakesFile, "N|FILE|NAME",
     Translatable("open stage N (1-7), a stage file, or NAME in your stages folder (a new\n"
                  "one begins there) in the stage editor"),
     [](CommandLine* o, const char* v, const char*) { o->editTarget = v; }},
    {"--export", RunArchive, TakesNameAndFile, "NAME FILE",
     Translatable("put a stage or a set of your own into one archive FILE (tar)"),
     [](CommandLine* o, const char* v, const char* file) {
       o->exportTarget = v;
       o->exportPath = file;
     }},
    {"--import", RunArchive, TakesFile, "FILE",
     Translatable("take a stage or a set from such an archive into your stages folder"),
     [](CommandLine* o, const char* v, const char*) { o->importPath = v; }},
    {"--help", RunHelp, TakesNothing, nullptr, Translatable("show this help and exit"),
     [](CommandLine* o, const char*, const char*) { o->help = true; }},
    {"-h", RunHelp, TakesNothing, nullptr, nullptr,
     [](CommandLine* o, const char*, const char*) { o->help = true; }},
    {"--version", RunVersion, TakesNothing, nullptr, Translatable("show the version and exit"),
     [](CommandLine* o, const char*, const char*) { o->version = true; }},
};

// An argument is "--name" or, for an option that takes a value, "--name=value".
bool Names(const char* arg, const char* name, bool takesValue) {
  const size_t length = strlen(name);
  // Equal first characters mean that `arg` is at least `length` long, so arg[length] can be read.
  // It is what tells "--stages" (an 's' there, no match) from "--stage" and "--stage=2".
  return strncmp(arg, name, length) == 0 &&
         (arg[length] == '\0' || (takesValue && arg[length] == '='));
}

// The option's value, from "--name=value" or the next argument; null when it
// has none.
const char* ValueOf(const char* name, int argc, char** argv, int* i) {
  // `name` must be the one Names matched in argv[*i], or this offset could lie past the argument's
  // end.
  const char* joined = argv[*i] + strlen(name);
  if (*joined == '=') return joined + 1;
  // Taking the next argument moves *i onto it, so that the caller's loop steps past it: with
  // "--edit 3" at i = 1 this returns "3" and leaves i at 2, while "--edit=3" leaves i at 1. The
  // next argument is taken whatever it begins with.
  return *i + 1 < argc ? argv[++*i] : nullptr;
}

// Which option of the choices an argument is: the choice, and whether it is
// a switch's option that turns it off; -1 for none.
int32_t ChoiceOption(const char* arg, bool* off) {
  for (int32_t choice = 0; choice < PlayerChoiceCount; choice++) {
    const PlayerChoice& c = playerChoices[choice];
    const bool takesValue = c.kind != ChoiceSwitch;
    *off = c.offOption && Names(arg, c.offOption, false);
    // A switch matches only its bare name, so "=value" after one makes it an unknown option. `off`
    // is set afresh for each choice and is true on return only when the off option matched.
    if (*off || (c.option && Names(arg, c.option, takesValue))) return choice;
  }
  return -1;
}

// Who made a choice already: the option's name.
struct Chosen {
  // Null means not chosen yet, so a Chosen has to start zeroed. The names kept here are also the
  // ones the messages quote.
  const char* byChoice[MaxChoices];
  const char* byRun[RunChoiceCount];
};

// Records `name` as the maker of a choice, or fails when the choice is already made. The kept name
// decides the message: --import twice is "given twice", while --export and then --import "cannot
// be used together".
bool Once(const char** earlier, const char* name, char* error, int errorSize) {
  if (*earlier) {
    if (strcmp(*earlier, name) == 0) {
      snprintf(error, errorSize, "%s is given twice", name);
    } else {
      snprintf(error, errorSize, "%s and %s cannot be used together", *earlier, name);
    }
    return false;
  }
  *earlier = name;
  return true;
}

// Reads one option of the player's choices into o->choices. A switch takes no word: its own option
// says 1 and its off option 0. Any other kind reads its word through ValueOf, which may move *i.
bool ParseChoiceOption(int32_t choice, bool off, int argc, char** argv, int* i, CommandLine* o,
                       char* error, int errorSize) {
  const PlayerChoice& c = playerChoices[choice];
  const char* name = off ? c.offOption : c.option;
  if (c.kind == ChoiceSwitch) {
    SayValue(&o->choices, choice, off ? 0 : 1);
    return true;
  }
  const char* value = ValueOf(name, argc, argv, i);
  if (ReadChoiceWord(choice, value, &o->choices)) return true;
  // The words for what the option accepts come from the choice itself, so the message follows the
  // choice's definition.
  char takes[160];
  ChoiceTakes(choice, takes, sizeof takes);
  snprintf(error, errorSize, "%s takes %s", name, takes);
  return false;
}

// Checks the words an option needs before `apply` sees them, so the functions in the table can
// rely on non-empty text wherever their option takes a value.
bool ParseRunOption(const RunOption& option, int argc, char** argv, int* i, CommandLine* o,
                    char* error, int errorSize) {
  const char* value = nullptr;
  const char* second = nullptr;
  int stage = 0;
  if (option.takes == TakesStage) {
    value = ValueOf(option.name, argc, argv, i);
    // Only a value made wholly of digits is held to the range. A mistyped stage number such as
    // "99" is then an error at once, instead of being looked for as a stage of that name.
    const bool number = value && *value && strspn(value, "0123456789") == strlen(value);
    if (!value || !*value || (number && !WholeNumber(value, 1, LastStage, &stage))) {
      snprintf(error, errorSize,
               "%s takes a stage number from 1 to %d, or a stage or set of your own", option.name,
               LastStage);
      return false;
    }
  } else if (option.takes == TakesFile) {
    value = ValueOf(option.name, argc, argv, i);
    if (!value || !*value) {
      snprintf(error, errorSize, "%s takes a file name", option.name);
      return false;
    }
  } else if (option.takes == TakesNameAndFile) {
    value = ValueOf(option.name, argc, argv, i);
    // The second word is the next argument after the first, so both "--export NAME FILE" and
    // "--export=NAME FILE" work.
    second = *i + 1 < argc ? argv[++*i] : nullptr;
    if (!value || !*value || !second || !*second) {
      snprintf(error, errorSize, "%s takes a name and a file name", option.name);
      return false;
    }
  }
  option.apply(o, value, second);
  return true;
}

}  // namespace

// The translated texts are passed as arguments to "%s" and not as the format, so a percent sign in
// a translation is printed as it stands.
void PrintUsage(FILE* to) {
  PrintOnTerminal(to, "%s",
                  Translated("usage: spellrun [OPTION]...\n"
                             "Steer a wizard through seven stages; fire beats wind, wind beats "
                             "ice, ice beats fire.\n"));
  fputs("\n", to);
  PrintChoiceHelp(to);
  for (const RunOption& option : runOptions) {
    if (option.help) PrintHelpLine(to, option.name, option.argument, Translated(option.help));
  }
  fputs("\n", to);
  PrintOnTerminal(to, "%s",
                  Translated("spellrun --check-stages [N | FILE]... checks the stage files of the "
                             "data folder\n(stage N, or all seven) or the files named, and plays "
                             "nothing.\n"));
  fputs("\n", to);
  PrintOnTerminal(to, "%s",
                  Translated("O on the title or the pause screen opens the options: language, "
                             "volumes, display,\nkeys and pad buttons. The choices are remembered "
                             "in\n$XDG_CONFIG_HOME/spellrun/settings (~/.config/spellrun/"
                             "settings).\n"));
}

// When this fails, `o` keeps what was read before the fault. main still lays those choices over
// the remembered ones before it prints the error, so `o` is filled with its defaults first,
// whatever follows.
bool ParseCommandLine(int argc, char** argv, CommandLine* o, char* error, int errorSize) {
  *o = CommandLine{false,   false,   nullptr, nullptr, Unset,      nullptr,
                   nullptr, nullptr, nullptr, nullptr, ChoiceSet{}};
  Chosen chosen = {};
  for (int i = 1; i < argc; i++) {
    bool off = false;
    const int32_t choice = ChoiceOption(argv[i], &off);
    if (choice >= 0) {
      const PlayerChoice& c = playerChoices[choice];
      if (!Once(&chosen.byChoice[choice], off ? c.offOption : c.option, error, errorSize) ||
          !ParseChoiceOption(choice, off, argc, argv, &i, o, error, errorSize)) {
        return false;
      }
      continue;
    }
    const RunOption* option = nullptr;
    for (const RunOption& run : runOptions) {
      // At most one row can match, since Names needs the whole name; the loop can therefore run on
      // without stopping at the match.
      if (Names(argv[i], run.name, run.takes != TakesNothing)) option = &run;
    }
    if (!option) {
      snprintf(error, errorSize, "unknown option '%s'", argv[i]);
      return false;
    }
    // Once comes before the value is read, so a repeated option is reported as repeated even when
    // its second value is bad too.
    if (!Once(&chosen.byRun[option->choice], option->name, error, errorSize) ||
        !ParseRunOption(*option, argc, argv, &i, o, error, errorSize)) {
      return false;
    }
  }
  // A recording begins at the title of a whole run, and a replay starts
  // where its run did: neither can hold another first stage.
  if ((o->firstStage != Unset || o->stageTarget) && chosen.byRun[RunReplay]) {
    snprintf(error, errorSize,
             "--stage cannot be used with %s: a replay starts where its run started",
             chosen.byRun[RunReplay]);
    return false;
  }
  // The editor plays only the stage it edits, and records nothing.
  for (RunChoice other : {RunReplay, RunStage}) {
    // The messages quote byRun, so they name the option that was typed: --edit with --record
    // mentions --record, although the choice is RunReplay.
    if (o->editTarget && chosen.byRun[other]) {
      snprintf(error, errorSize, "--edit cannot be used with %s", chosen.byRun[other]);
      return false;
    }
  }
  // An export or an import plays nothing.
  for (RunChoice other : {RunReplay, RunStage, RunEdit}) {
    if (chosen.byRun[RunArchive] && chosen.byRun[other]) {
      snprintf(error, errorSize, "%s cannot be used with %s", chosen.byRun[RunArchive],
               chosen.byRun[other]);
      return false;
    }
  }
  return true;
}

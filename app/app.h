// The program's entry: the command line, the remembered settings, then the
// game (shell/), the stage editor (editor/), the stage checker's command or
// the export and import of stages of one's own.
// Without options the game starts as it always has: in a 900 x 640 window,
// with sound. The command line's choices are those of the player's choices
// that have an option (choices/choices.h); the others here belong to one run.
#pragma once

#include <cstdint>
#include <cstdio>

#include "choices/choices.h"

struct CommandLine {
  bool help, version;
  const char* recordPath;
  const char* replayPath;
  int firstStage;            // Unset, or the stage (1..LastStage) the title starts
  const char* stageTarget;   // --stage: else a stage or a set of one's own the title starts
  const char* editTarget;    // --edit: a stage number, a stage file or a name of one's own
  const char* exportTarget;  // --export NAME FILE: a stage or set of one's own, to one archive
  const char* exportPath;
  const char* importPath;  // --import FILE: such an archive into the folder of one's own
  ChoiceSet choices;       // what the options of the player's choices say
};

// False, with a one-line reason, when an option is unknown, lacks its value,
// has a bad one, or is given twice (or with another of the same choice).
bool ParseCommandLine(int argc, char** argv, CommandLine* options, char* error, int errorSize);
// The usage, in the player's language (set the language first).
void PrintUsage(FILE* to);

// Prints on stdout or stderr what the format makes, with every byte from
// outside escaped (EscapeForTerminal; line feeds kept).
void PrintOnTerminal(FILE* to, const char* format, ...) __attribute__((format(printf, 2, 3)));

// `spellrun --check-stages [N | FILE | --tiles FILE | --placement FILE]...`,
// the words after the option: checks stage files of the data folder (every
// stage without words) or named ones and prints what it finds. 0 when all
// are valid, 1 when one is not, 2 when one cannot be read or a word is wrong.
int CheckStagesCommand(int count, char** args);

// A stage (NAME or SET/NAME) or a set (SET) of one's own to one plain
// archive (core/archive.h), and such an archive back into the folder of
// one's own, under a name nothing there holds yet. What was done, or why
// not, in `said`; nothing of the player's is replaced either way.
bool ExportOwnStages(const char* target, const char* archivePath, char* said, int saidSize);
bool ImportOwnStages(const char* archivePath, char* said, int saidSize);

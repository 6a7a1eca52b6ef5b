// How the player starts the game: the command line. Without options the game
// starts as it always has: in a 900 x 640 window, with sound. The remembered
// choices are in settings.h.
#pragma once

#include <cstdint>

#include "shell/settings.h"

struct CommandLine {
  bool help, version, mute;
  int fullScreen;   // Unset, 0 or 1
  int windowScale;  // Unset or 1..MaxWindowScale
  int fitScaling;   // Unset, 0 (whole-number steps) or 1 (fill the screen)
  const char* recordPath;
  const char* replayPath;
  int firstStage;          // Unset, or the stage (1..LastStage) the title starts
  int language;            // Unset or a Language (core/language.h)
  const char* editTarget;  // --edit: a stage number or a stage file, for the stage editor
};

// False, with a one-line reason, when an option is unknown, lacks its value,
// has a bad one, or is given twice (or with another of the same choice).
bool ParseCommandLine(int argc, char** argv, CommandLine* options, char* error, int errorSize);
// In the player's language (set the language first).
const char* UsageText();

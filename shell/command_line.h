// How the player starts the game: the command line, and the settings file
// that remembers the last full-screen and window-scale choice. With neither,
// the game starts as it always has: in a 900 x 640 window, with sound.
#pragma once

#include <cstdint>

constexpr int Unset = -1;
constexpr int MaxWindowScale = 8;

struct CommandLine {
  bool help, version, mute;
  int fullScreen;   // Unset, 0 or 1
  int windowScale;  // Unset or 1..MaxWindowScale
  int fitScaling;   // Unset, 0 (whole-number steps) or 1 (fill the screen)
  const char* recordPath;
  const char* replayPath;
};

// False, with a one-line reason, when an option is unknown, lacks its value
// or has a bad one.
bool ParseCommandLine(int argc, char** argv, CommandLine* options, char* error, int errorSize);
const char* UsageText();

// The remembered choices; Unset where the file says nothing.
struct Settings {
  int fullScreen;
  int windowScale;
  int fitScaling;
};

// $XDG_CONFIG_HOME/spellrun/settings, or ~/.config/spellrun/settings. False
// when neither variable names a folder.
bool SettingsPath(char* path, int pathSize);
// False, with a one-line reason, when the file is missing or broken; the
// choices it did hold are kept either way.
bool ReadSettings(const char* path, Settings* settings, char* error, int errorSize);
// Makes the folder when needed. False when the file cannot be written.
bool WriteSettings(const char* path, const Settings& settings);

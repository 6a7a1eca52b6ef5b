// The player's remembered choices: $XDG_CONFIG_HOME/spellrun/settings (or
// ~/.config/spellrun/settings), a text file of "name value" lines. The file
// is the player's: a line this game does not know is kept as it is, a
// comment stays where it was, and the file is written only when a choice
// differs from what it holds, beside itself and renamed over it (through a
// symbolic link to the file it names). A file that cannot be read whole (a
// FIFO, a file too large or unreadable) is never written.
#pragma once

#include <cstdint>

constexpr int Unset = -1;
constexpr int MaxWindowScale = 8;
constexpr int MaxVolume = 10;
constexpr int SettingBindings = 9;  // the bindable actions (input.h's Bindable)

// Unset where the file says nothing.
struct Settings {
  int32_t fullScreen;             // 0 or 1
  int32_t windowScale;            // 1..MaxWindowScale
  int32_t fitScaling;             // 0 (whole-number steps) or 1 (fill the screen)
  int32_t language = Unset;       // a Language (core/language.h)
  int32_t musicVolume = Unset;    // 0..MaxVolume
  int32_t effectsVolume = Unset;  // 0..MaxVolume
  // Per bindable action: a key code, a pad button 0..15.
  int32_t keys[SettingBindings] = {Unset, Unset, Unset, Unset, Unset, Unset, Unset, Unset, Unset};
  int32_t padButtons[SettingBindings] = {Unset, Unset, Unset, Unset, Unset,
                                         Unset, Unset, Unset, Unset};
};

// The file's path; false when neither variable names a folder.
bool SettingsPath(char* path, int pathSize);

// Reads the file at `path` and keeps it for saving. A missing file says
// nothing; a refused file and each line that is not a setting of this game
// get a line on stderr (at most a few, then how many more). Returns what the
// file holds, Unset where it says nothing.
Settings LoadSettings(const char* path);
// Writes the choices when one of them differs from what the loaded file
// holds (Unset counting as the default: a 900 x 640 window, sharp, the
// desktop's language, full volumes, the keys the game was designed with and
// the pad buttons of key\keyconfig.csv). False, with one line on stderr,
// when the file may not or could not be written; nothing when no file was
// loaded or nothing changed.
//
// Each choice is one line: fullscreen 0|1, window-scale 1..8, fit 0|1,
// language auto|ja|en, music-volume 0..10, effects-volume 0..10,
// key-left NAME ... key-pause NAME (a key's name: X, Space, Left...) and
// pad-left N ... pad-pause N (a pad button 0..15, Back excepted); the
// actions are left, right, up, down, jump, fire, wind, ice and pause.
bool SaveSettings(const Settings& settings);
// Forgets the loaded file (tests).
void ForgetSettings();

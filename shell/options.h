// The player's side of the game: the texts of the screens in the player's
// language, measured and placed, and the options screen, whose rows are the
// player's choices (choices/choices.h).
//
// The options screen sits over the title or the pause screen. Like a paused
// pass, a pass of it reads no pass input and changes nothing of the play: it
// reads the keyboard and the pad live, so nothing of it is recorded and a
// replay never sees it.
#pragma once

#include <cstdint>

#include "choices/choices.h"
#include "platform/platform.h"

extern int32_t menuFont;  // the options screen's and the title's last line

// ---- the texts of the screens ----

// Each is drawn where the designer put the Japanese text; a translation goes
// at the same left edge or about the same centre, as the Japanese text is
// placed, by the drawn widths of both.
enum ScreenText : int32_t {
  TextTitlePrompt,   // names the jump key
  TextTitleOptions,  // names the options key
  TextPauseSign,
  TextPauseHint,  // names the pause key and button
  TextGameClear,
  TextGameOver,
  ScreenTextCount,
};

constexpr int MaxPlacedText = 192;
struct PlacedText {
  char text[MaxPlacedText];
  int32_t font;
  int32_t x, y;
};

struct ScreenTexts {
  int32_t laidOut;
  PlacedText of[ScreenTextCount];
};
extern ScreenTexts screenTexts;

// Measures and places every text for the language and the keys as they are
// now: at start-up, and when the player changes either.
void LayOutScreenTexts();
void DrawScreenText(int32_t text);

// ---- the options screen ----

// Each page lists its choices of the table (choices/choices.h) in the
// table's order; the main page then links to the other pages and ends with
// "back"; the other pages end with "defaults" and "back". A page longer than
// the screen scrolls with the chosen row.
constexpr int MaxOptionRows = 11;  // rows on the screen at once
constexpr int MaxPageRows = MaxChoices + OptionsPageCount + 1;
enum RowAction : int32_t { RowOfChoice, RowOfPage, RowOfDefaults, RowOfBack };
struct OptionsRow {
  int32_t action;  // RowAction
  int32_t target;  // the choice it changes or the page it opens
};
// A page's row of a choice (by its settings name), of the link to a page,
// or of its defaults; -1 when it has none.
int32_t OptionsRowOfChoice(int32_t page, const char* setting);
int32_t OptionsRowOfPage(int32_t page);
int32_t OptionsRowOfDefaults(int32_t page);

// The inputs of the menus, from the devices' record (input/input.h): the
// arrows or the player's direction keys, Enter, Space or the jump key,
// Escape, O; the pad's directions, A and Back.
enum MenuInput : int32_t {
  MenuUp,
  MenuDown,
  MenuLeft,
  MenuRight,
  MenuChoose,
  MenuLeave,
  MenuOpen,
  MenuInputCount,
};

struct OptionsScreen {
  int32_t shown;
  int32_t overPause;  // opened from the pause screen
  int32_t page, row;
  int32_t capturing;   // waiting for the key or button of the row's action
  int32_t refused;     // the key last pressed for it cannot be bound
  int32_t escapeHeld;  // Escape left the screen and is still down: it does not quit
  // The menu's inputs: how long each has been held (the devices' record).
  int32_t hold[MenuInputCount];
  // The page as laid out.
  int32_t laidOut;
  int32_t rowCount;
  int32_t firstShown;  // the row at the top of the screen
  OptionsRow rows[MaxPageRows];
  PlacedText heading, hint;
  PlacedText labels[MaxPageRows], values[MaxPageRows];
  int32_t highlightRight;  // the chosen row's bar reaches past the longest value
};
extern OptionsScreen optionsScreen;

// Once a pass, after SampleDevices: the menus' inputs from the record.
void ReadMenuInput();
// The options key (O) or the pad's Back pressed in this pass.
bool OptionsAsked();
// For an overlay above the shell (the exchange), the menus' inputs as the
// options screen reads them: pressed in this pass, or pressed and held long
// enough to repeat; and a key of the live keyboard pressed in this pass.
bool MenuPressed(int32_t input);
bool MenuRepeats(int32_t input);
bool MenuKeyPressed(int32_t key);
// An overlay above the shell takes Escape: it does not end the game while
// the overlay is up, nor until the Escape that left it has been let go.
void KeepEscapeFromQuitting();
void OpenOptions(bool overPause);
bool OptionsShown();
// One pass of the options screen: its input, then its picture.
void RunOptionsPass();
// Escape held ends the game, but not on the options screen, where it leaves
// the screen, nor until the Escape that left it has been let go.
bool EscapeEndsTheGame();
void ForgetOptionsScreen();  // closed, as at start-up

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
  TextTitleOwnStages,  // names the key and pad button of My stages (see DrawTitleFoot)
  TextTitleExchange,   // names the key and pad button of the stage exchange's overlay
  ScreenTextCount,
};

constexpr int MaxPlacedText = 192;
struct PlacedText {
  char text[MaxPlacedText];
  int32_t font;
  int32_t x, y;
  ImageHandle picture;                 // a pad button's picture inside the text, or 0 for none
  int32_t pictureAt;                   // the byte of text it stands before
  int32_t pictureX, pictureY, afterX;  // where it and the text after it go, from x, y
};

// Each text twice: as it names the keyboard's keys, and as it names the
// buttons of the pad (of the kind plugged in when it was laid out). The
// prompts name the keys until a pad is used and its buttons from then on,
// until a key is pressed again.
struct ScreenTexts {
  int32_t laidOut;
  int32_t padKind;  // the pad the pad's texts were laid out for
  PlacedText of[ScreenTextCount];
  PlacedText padOf[ScreenTextCount];
};
extern ScreenTexts screenTexts;

// The pictures of the pads' face buttons (input.h's PadButtonPicture).
extern ImageHandle padButtonImages[PadButtonPictureCount];
// The pad whose buttons the prompts name: its PadKind while a pad was the
// last of the player's devices to be used, PadNone while the keyboard was
// (as at start-up).
extern int32_t promptPad;
int32_t PromptPad();

// Measures and places every text for the language, the keys and the pad as
// they are now: at start-up, when the player changes one, and when another
// kind of pad is plugged in (not while playing: then when play stops).
void LayOutScreenTexts();
void DrawScreenText(int32_t text);
// A placed text, with its picture.
void DrawPlacedText(const PlacedText& placed, int32_t up = 0);
// The title's foot: beside the options line, the line of each room that has
// something on the title to offer (the player's own stages, the exchange),
// drawn only while it has. They take the places below the options line and
// then above it in the order of one table (titleFoot in options.cpp), so a
// room's line slots in without moving another's; with none, the title is as
// designed.
void DrawTitleFoot();
// My stages' key and pad button on the title (the pad's Y).
constexpr int32_t MyStagesKey = KeyM;
constexpr int32_t MyStagesPadButton = 7;
// The stage exchange's pad button on the title (the pad's R, which no
// action has by default); its key is ExchangeKey (input.h), never bound.
constexpr int32_t ExchangePadButton = 9;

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
  int32_t typing;      // a text row's text being typed
  int32_t refused;     // the key last pressed for it cannot be bound
  int32_t escapeHeld;  // Escape left the screen and is still down: it does not quit
  // The menu's inputs: how long each has been held (the devices' record).
  int32_t hold[MenuInputCount];
  // The page as laid out.
  int32_t laidOut;
  int32_t rowCount;
  int32_t firstShown;  // the row at the top of the screen
  OptionsRow rows[MaxPageRows];
  PlacedText heading, hint, padHint;  // the hint as it names keys, and buttons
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

// ---- text entry ----

// A field typed into with the keyboard or, with the pad or a pointer alone,
// through an on-screen keyboard drawn beneath it (Latin letters, digits,
// signs, hiragana and katakana): a text choice of the options screen, and
// the rooms above (the exchange's names and addresses, an upload's title).
// One at a time.
constexpr int MaxEntryBytes = 2048;
constexpr int MaxTypedText = 256;
enum EntryOutcome : int32_t { EntryEditing, EntryDone, EntryCancelled };
// The pad's buttons in it: A presses the chosen key, B erases, Start keeps
// the text, Back leaves it as it was.
constexpr int32_t EntryPressButton = 4, EntryEraseButton = 5, EntryDoneButton = 11;
struct TextEntry {
  int32_t active;
  int32_t outcome;
  char label[160];  // what it asks for
  char text[MaxEntryBytes];
  int32_t used, characters, maxCharacters;
  int32_t asciiOnly;  // an address: no kana pages, nothing but ASCII typed
  int32_t top;        // where it is drawn
  int32_t page, row, column, keyboardUsed;
  int32_t hold[5];  // Backspace and the four directions, for their repeats
  int32_t mouseBefore;
  char shown[MaxEntryBytes + 2];
  char count[24];
};
extern TextEntry textEntry;
// Turns typing on; `initial` is the text it begins with.
void BeginTextEntry(const char* label, const char* initial, int32_t maxCharacters, bool asciiOnly,
                    int32_t top);
// Once a pass, after ReadMenuInput: the keys, the pad, typed text and the
// pointer (null for none). EntryDone or EntryCancelled end it.
int32_t TextEntryPass(const MouseState* mouse);
void EndTextEntry();
const char* EnteredText();
void DrawTextEntry(int32_t font);

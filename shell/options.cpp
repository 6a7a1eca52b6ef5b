// The texts of the screens and the options screen, whose rows are the
// player's choices of the table (choices/choices.h).
// Texts are measured with the platform's font, never placed by guesswork:
// a Japanese text stands where the designer put it, and its translation at
// the same left edge or about the same centre. Measuring happens when the
// language or a key changes, never while playing.
#include "shell/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "core/language.h"
#include "input/input.h"
#include "shell/game.h"

int32_t menuFont;
ScreenTexts screenTexts;
OptionsScreen optionsScreen;

namespace {

const Colour White = 0xFFFFFF;
const Colour Highlight = 0x284696;  // the chosen row's band

// ---- the screens' texts ----

enum Placement : int32_t { AtLeftEdge, AboutCentre };

struct TextPlace {
  const char* msgid;
  int32_t x, y;
  int32_t* font;
  Placement placement;
};

const TextPlace textPlaces[ScreenTextCount] = {
    {Translatable("%sキーでスタート"), 200, 480, &promptFont, AtLeftEdge},
    {Translatable("Oキーでオプション"), 200, 580, &menuFont, AtLeftEdge},
    {Translatable("ポーズ"), 330, 220, &bannerFont, AboutCentre},
    {Translatable("%sキーか%sボタンで再開"), 160, 360, &promptFont, AboutCentre},
    {Translatable("ゲームクリア"), 200, 240, &bannerFont, AboutCentre},
    {Translatable("ゲームオーバー"), 180, 240, &bannerFont, AboutCentre},
};

const char* Name(const char* name) { return name ? name : "?"; }

// A text as designed, or in the player's language (filled in as text).
void Fill(bool asDesigned, char* out, int outSize, const char* msgid, ...) {
  va_list args;
  va_start(args, msgid);
  if (asDesigned) {
    vsnprintf(out, outSize, msgid, args);
  } else {
    FormatTranslatedList(out, outSize, msgid, args);
  }
  va_end(args);
}

// The text with its keys filled in, in the player's language; or, for the
// width of what the designer placed, as designed with the designed keys.
void FormatScreenText(int32_t id, bool asDesigned, char* out, int outSize) {
  const char* msgid = textPlaces[id].msgid;
  auto key = [&](int32_t action) {
    return Name(KeyName(asDesigned ? DefaultKey(action) : BoundKey(action)));
  };
  switch (id) {
    case TextTitlePrompt: Fill(asDesigned, out, outSize, msgid, key(BindJump)); break;
    case TextPauseHint: {
      const char* button =
          PadButtonName(asDesigned ? DefaultPadButton(BindPause) : BoundPadButton(BindPause));
      Fill(asDesigned, out, outSize, msgid, key(BindPause),
           asDesigned ? Name(button) : Translated(Name(button)));
      break;
    }
    default: snprintf(out, outSize, "%s", asDesigned ? msgid : Translated(msgid)); break;
  }
}

// Where a text of `width` goes so that it lies about the centre of one of
// `standardWidth` at x, kept on the screen where it fits.
int32_t AboutCentreOf(int32_t x, int standardWidth, int width) {
  int32_t at = x + (standardWidth - width) / 2;
  if (at + width > ScreenWidth) at = ScreenWidth - width;
  return at < 0 ? 0 : at;
}

// ---- the options screen ----

const char* const pageHeadings[OptionsPageCount] = {
    Translatable("オプション"),
    Translatable("キーボードのキー"),
    Translatable("パッドのボタン"),
};

// The screen's state, named short.
OptionsScreen* const o = &optionsScreen;

bool Pressed(int32_t input) { return o->hold[input] == 1; }

// Pressed now, or held long enough to repeat, about ten times a second.
bool PressedOrRepeated(int32_t input) {
  int32_t h = o->hold[input];
  return h == 1 || (h >= 30 && (h - 30) % 6 == 0);
}

// The rows of a page: its choices, then the links to the other pages (the
// main page's), or "defaults"; then "back".
int32_t RowsOfPage(int32_t page, OptionsRow* rows) {
  int32_t count = 0;
  for (int32_t choice = 0; choice < PlayerChoiceCount && count < MaxChoices; choice++) {
    if (playerChoices[choice].label && playerChoices[choice].page == page) {
      rows[count++] = {RowOfChoice, choice};
    }
  }
  if (page == PageMain) {
    for (int32_t other = PageMain + 1; other < OptionsPageCount; other++) {
      rows[count++] = {RowOfPage, other};
    }
  } else {
    rows[count++] = {RowOfDefaults, page};
  }
  rows[count++] = {RowOfBack, page};
  return count;
}

const OptionsRow& RowAt(int32_t row) { return o->rows[row]; }

bool IsBindingRow(int32_t row) {
  const OptionsRow& r = RowAt(row);
  if (r.action != RowOfChoice) return false;
  const ChoiceKind kind = playerChoices[r.target].kind;
  return kind == ChoiceKey || kind == ChoicePadButton;
}

// The value shown beside a row.
void RowValue(int32_t row, char* out, int outSize) {
  out[0] = '\0';
  if (RowAt(row).action != RowOfChoice) return;
  if (o->capturing && row == o->row) {
    snprintf(out, outSize, "…");
  } else {
    ChoiceShown(RowAt(row).target, out, outSize);
  }
}

const char* RowLabel(int32_t row) {
  const OptionsRow& r = RowAt(row);
  switch (r.action) {
    case RowOfChoice: return Translated(playerChoices[r.target].label);
    case RowOfPage: return Translated(pageHeadings[r.target]);
    case RowOfDefaults: return Translated("初期設定にもどす");
    default: return Translated("もどる");
  }
}

void Hint(char* out, int outSize) {
  if (o->capturing && o->refused) {
    snprintf(out, outSize, "%s", Translated("そのキーは使えません。ほかのキーを押してください"));
  } else if (o->capturing) {
    const char* label = Translated(playerChoices[RowAt(o->row).target].label);
    if (o->page == PageKeys) {
      FormatTranslated(out, outSize, "「%s」のキーを押してください（Escでやめる）", label);
    } else {
      FormatTranslated(out, outSize, "「%s」のボタンを押してください（バックでやめる）", label);
    }
  } else {
    snprintf(out, outSize, "%s",
             o->page == PageMain ? Translated("↑↓で選ぶ　←→で変える　Escでもどる")
                                 : Translated("↑↓で選ぶ　Enterで変える　Escでもどる"));
  }
}

constexpr int RowsTop = 120;
constexpr int RowHeight = 40;
constexpr int LabelX = 120;
constexpr int ValueGap = 48;
constexpr int HighlightMargin = 20;

void Centre(PlacedText* placed, int32_t font, int32_t y) {
  placed->font = font;
  placed->x = AboutCentreOf(0, ScreenWidth, TextWidthInFont(placed->text, font));
  placed->y = y;
}

// Keeps the chosen row on the screen.
void ScrollToRow() {
  if (o->row < o->firstShown) o->firstShown = o->row;
  if (o->row >= o->firstShown + MaxOptionRows) o->firstShown = o->row - MaxOptionRows + 1;
}

// Measures the page: the values start past the widest label.
void LayOutPage() {
  o->rowCount = RowsOfPage(o->page, o->rows);
  snprintf(o->heading.text, MaxPlacedText, "%s", Translated(pageHeadings[o->page]));
  Centre(&o->heading, promptFont, 40);
  int widest = 0;
  o->highlightRight = ScreenWidth - LabelX + HighlightMargin;
  for (int32_t row = 0; row < o->rowCount; row++) {
    PlacedText& label = o->labels[row];
    snprintf(label.text, MaxPlacedText, "%s", RowLabel(row));
    label.font = menuFont;
    label.x = LabelX;
    label.y = RowsTop + row * RowHeight;
    int width = TextWidthInFont(label.text, menuFont);
    if (width > widest) widest = width;
  }
  for (int32_t row = 0; row < o->rowCount; row++) {
    PlacedText& value = o->values[row];
    RowValue(row, value.text, MaxPlacedText);
    value.font = menuFont;
    value.x = LabelX + widest + ValueGap;
    value.y = RowsTop + row * RowHeight;
    const int32_t right = value.x + TextWidthInFont(value.text, menuFont) + HighlightMargin;
    if (right > o->highlightRight) o->highlightRight = right < ScreenWidth ? right : ScreenWidth;
  }
  Hint(o->hint.text, MaxPlacedText);
  Centre(&o->hint, menuFont, ScreenHeight - 48);
  o->laidOut = 1;
}

void Save() { SaveCurrentChoices(); }

// After the language or a key changed: every text again.
void Relayout() {
  LayOutScreenTexts();
  LayOutPage();
}

void Close() {
  o->shown = 0;
  o->capturing = 0;
  if (o->overPause) PauseMusic(1);  // held again, as the pause screen holds it
}

// The chosen row's choice one step on (step 1) or back (-1): a switch turns
// over, a list goes round, a number stops at its ends.
void Change(int32_t row, int step) {
  if (RowAt(row).action != RowOfChoice || IsBindingRow(row)) return;
  const int32_t choice = RowAt(row).target;
  const PlayerChoice& c = playerChoices[choice];
  const int32_t now = ChoiceNow(choice);
  int32_t wanted = now + step * c.step;
  if (c.kind == ChoiceSwitch) wanted = !now;
  if (c.kind == ChoiceNamed) {
    const int32_t count = c.high - c.low + 1;
    wanted = c.low + ((now - c.low + step) % count + count) % count;
  }
  if (!ChangeChoice(choice, wanted)) return;
  if (c.relayout) {
    Relayout();
  } else {
    LayOutPage();
  }
  Save();
}

void OpenPage(int32_t page, int32_t row) {
  o->page = page;
  o->row = row;
  o->firstShown = 0;
  o->capturing = 0;
  LayOutPage();
  ScrollToRow();
}

// Back to the main page, on the row of the page left.
void LeavePage() { OpenPage(PageMain, OptionsRowOfPage(o->page)); }

void Choose() {
  const OptionsRow& r = RowAt(o->row);
  switch (r.action) {
    case RowOfPage: OpenPage(r.target, 0); return;
    case RowOfBack:
      if (o->page == PageMain) {
        Close();
      } else {
        LeavePage();
      }
      return;
    case RowOfDefaults:
      RestoreDefaultChoices(o->page);
      Relayout();
      Save();
      return;
    default: break;
  }
  const PlayerChoice& c = playerChoices[r.target];
  if (c.kind == ChoicePadButton && BoundPadButton(c.action) < 0) {
    return;  // key\keyconfig.csv gives this action no button the pad can move
  } else if (IsBindingRow(o->row)) {
    o->capturing = 1;
    o->refused = 0;
    LayOutPage();
  } else {
    Change(o->row, 1);
  }
}

void Bound() {
  o->capturing = 0;
  o->refused = 0;
  Relayout();
  Save();
}

// Waiting for the key or pad button of the row's action: the first one
// pressed after the wait began. Escape or the pad's Back gives up.
void Capture() {
  if (KeyPressedNow(KeyEscape) || PadPressedNow(PadBackButton)) {
    o->capturing = 0;
    o->refused = 0;
    LayOutPage();
    return;
  }
  const int32_t choice = RowAt(o->row).target;
  if (playerChoices[choice].kind == ChoicePadButton) {
    for (int32_t button = 0; button < PadButtonCount; button++) {
      if (PadPressedNow(button) && ChangeChoice(choice, button)) return Bound();
    }
    return;
  }
  for (int32_t key = 0; key < KeyCount; key++) {
    if (!KeyPressedNow(key)) continue;
    if (ChangeChoice(choice, key)) return Bound();
    o->refused = 1;
    LayOutPage();
    return;
  }
}

void Navigate() {
  if (Pressed(MenuLeave)) {
    if (o->page != PageMain) {
      LeavePage();
    } else {
      Close();
      o->escapeHeld = KeyDownNow(KeyEscape);
    }
    return;
  }
  if (PressedOrRepeated(MenuUp)) o->row = (o->row + o->rowCount - 1) % o->rowCount;
  if (PressedOrRepeated(MenuDown)) o->row = (o->row + 1) % o->rowCount;
  ScrollToRow();
  if (PressedOrRepeated(MenuLeft)) Change(o->row, -1);
  if (PressedOrRepeated(MenuRight)) Change(o->row, 1);
  if (Pressed(MenuChoose)) Choose();
}

void DrawPlaced(const PlacedText& placed, int32_t up = 0) {
  DrawTextInFont(placed.x, placed.y - up, placed.text, White, placed.font, 0, 0);
}

void DrawOptions() {
  const int32_t up = o->firstShown * RowHeight;
  const int32_t y = RowsTop + o->row * RowHeight - up;
  FillBox(LabelX - HighlightMargin, y - 6, o->highlightRight, y + RowHeight - 6, Highlight, 1);
  DrawPlaced(o->heading);
  for (int32_t row = o->firstShown; row < o->rowCount && row < o->firstShown + MaxOptionRows;
       row++) {
    DrawPlaced(o->labels[row], up);
    if (o->values[row].text[0]) DrawPlaced(o->values[row], up);
  }
  DrawPlaced(o->hint);
}

// A menu input's keys (0 where there are fewer) and pad button.
struct MenuKeys {
  int32_t keys[4];
  int32_t button;
};

}  // namespace

// ---- the screens' texts ----

void LayOutScreenTexts() {
  for (int32_t id = 0; id < ScreenTextCount; id++) {
    const TextPlace& place = textPlaces[id];
    PlacedText& placed = screenTexts.of[id];
    char designed[MaxPlacedText];
    FormatScreenText(id, false, placed.text, MaxPlacedText);
    FormatScreenText(id, true, designed, MaxPlacedText);
    placed.font = *place.font;
    placed.y = place.y;
    placed.x = place.x;
    if (strcmp(placed.text, designed) == 0) continue;  // just where the designer put it
    const int width = TextWidthInFont(placed.text, placed.font);
    if (place.placement == AboutCentre) {
      placed.x = AboutCentreOf(place.x, TextWidthInFont(designed, placed.font), width);
    } else if (placed.x + width > ScreenWidth && width <= ScreenWidth) {
      placed.x = ScreenWidth - width;
    }
  }
  screenTexts.laidOut = 1;
}

void DrawScreenText(int32_t id) {
  if (id < 0 || id >= ScreenTextCount) return;
  if (!screenTexts.laidOut) LayOutScreenTexts();
  const PlacedText& placed = screenTexts.of[id];
  DrawTextInFont(placed.x, placed.y, placed.text, White, *textPlaces[id].font, 0, 0);
}

// ---- the options screen ----

void ReadMenuInput() {
  // Each input is held as long as the longest held of its keys and buttons.
  const MenuKeys menuKeys[MenuInputCount] = {
      {{KeyUp, BoundKey(BindUp)}, 3},
      {{KeyDown, BoundKey(BindDown)}, 0},
      {{KeyLeft, BoundKey(BindLeft)}, 1},
      {{KeyRight, BoundKey(BindRight)}, 2},
      {{KeyEnter, KeyKeypadEnter, KeySpace, BoundKey(BindJump)}, 4},
      {{KeyEscape}, PadBackButton},
      {{KeyO}, PadBackButton},
  };
  for (int32_t input = 0; input < MenuInputCount; input++) {
    const MenuKeys& m = menuKeys[input];
    int32_t passes = PadPasses(m.button);
    for (int32_t key : m.keys) {
      if (key > 0 && KeyPasses(key) > passes) passes = KeyPasses(key);
    }
    o->hold[input] = passes;
  }
}

bool OptionsAsked() { return Pressed(MenuOpen); }

bool MenuPressed(int32_t input) { return input >= 0 && input < MenuInputCount && Pressed(input); }

bool MenuRepeats(int32_t input) {
  return input >= 0 && input < MenuInputCount && PressedOrRepeated(input);
}

bool MenuKeyPressed(int32_t key) { return key > 0 && KeyPressedNow(key); }

void KeepEscapeFromQuitting() { o->escapeHeld = 1; }

void OpenOptions(bool overPause) {
  o->shown = 1;
  o->overPause = overPause ? 1 : 0;
  o->capturing = 0;
  o->refused = 0;
  OpenPage(PageMain, 0);
  // Over the pause screen the music goes on, so its volume can be heard.
  if (o->overPause) PauseMusic(0);
}

bool OptionsShown() { return o->shown != 0; }

void RunOptionsPass() {
  if (!o->laidOut) LayOutPage();
  if (o->capturing) {
    Capture();
  } else {
    Navigate();
  }
  if (o->shown) DrawOptions();
}

bool EscapeEndsTheGame() {
  if (!KeyDownNow(KeyEscape)) {
    o->escapeHeld = 0;
    return false;
  }
  return !o->shown && !o->escapeHeld && ConfirmEnd();
}

void ForgetOptionsScreen() { memset(&optionsScreen, 0, sizeof optionsScreen); }

int32_t OptionsRowOfChoice(int32_t page, const char* setting) {
  OptionsRow rows[MaxPageRows];
  const int32_t count = RowsOfPage(page, rows);
  const int32_t choice = ChoiceOfSetting(setting);
  for (int32_t row = 0; row < count; row++) {
    if (rows[row].action == RowOfChoice && rows[row].target == choice) return row;
  }
  return -1;
}

int32_t OptionsRowOfPage(int32_t page) {
  OptionsRow rows[MaxPageRows];
  const int32_t count = RowsOfPage(PageMain, rows);
  for (int32_t row = 0; row < count; row++) {
    if (rows[row].action == RowOfPage && rows[row].target == page) return row;
  }
  return -1;
}

int32_t OptionsRowOfDefaults(int32_t page) {
  OptionsRow rows[MaxPageRows];
  const int32_t count = RowsOfPage(page, rows);
  for (int32_t row = 0; row < count; row++) {
    if (rows[row].action == RowOfDefaults) return row;
  }
  return -1;
}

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
#include "shell/own_stages.h"

int32_t menuFont;
ScreenTexts screenTexts;
OptionsScreen optionsScreen;
ImageHandle padButtonImages[PadButtonPictureCount];
int32_t promptPad;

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
    {Translatable("Mキーで自分のステージ"), 200, 612, &menuFont, AtLeftEdge},
    {Translatable("Tabキーで共有ステージ"), 200, 612, &menuFont, AtLeftEdge},
};

// The title's foot lines, in the order they take its places, each with what
// says whether it is shown.
struct TitleFootLine {
  int32_t text;
  bool (*shown)();
};
// The exchange's line, while a room above offers it (an exchange is set).
bool ExchangeOffered() { return loopAbove.offeredOnTitle && loopAbove.offeredOnTitle(); }

const TitleFootLine titleFoot[] = {
    {TextTitleOwnStages, OwnStagesOffered},
    {TextTitleExchange, ExchangeOffered},
};
const int32_t titleFootY[] = {612, 544};  // below the options line, then above it

const char* Name(const char* name) { return name ? name : "?"; }

// Where a button's picture goes in a text, while it is made: the button's
// name in a prompt is then this mark ("\x01ボタン", in English "\x01").
constexpr char PictureMark = '\x01';
constexpr int PictureSize = 32;  // buttons.png's cells
constexpr int PictureMargin = 2;

// A pad button as a prompt names it, with the mark where its picture goes.
void PromptButton(int32_t button, char* out, int outSize) {
  const int32_t kind = screenTexts.padKind;
  const int32_t cell = PadButtonPicture(button, kind);
  if (cell >= 0 && padButtonImages[cell] > 0) {
    const char mark[2] = {PictureMark, '\0'};
    FormatTranslated(out, outSize, "%sボタン", mark);
  } else {
    PadButtonLabel(button, kind, true, out, outSize);
  }
}

// The font's size in pixels, for a picture standing in its line.
int32_t FontPixels(int32_t font) { return font == bannerFont ? 82 : font == promptFont ? 42 : 28; }

// Takes the picture's mark out of the placed text, which names `button`,
// and measures where the picture and the text after it go; returns the
// whole text's width.
int32_t PlacePicture(PlacedText* placed, int32_t button) {
  placed->picture = 0;
  char* mark = strchr(placed->text, PictureMark);
  if (!mark) return TextWidthInFont(placed->text, placed->font);
  const int32_t cell = PadButtonPicture(button, screenTexts.padKind);
  placed->picture = cell >= 0 ? padButtonImages[cell] : 0;
  placed->pictureAt = static_cast<int32_t>(mark - placed->text);
  memmove(mark, mark + 1, strlen(mark + 1) + 1);
  char before[MaxPlacedText];
  snprintf(before, sizeof before, "%.*s", static_cast<int>(placed->pictureAt), placed->text);
  placed->pictureX = TextWidthInFont(before, placed->font) + PictureMargin;
  placed->pictureY = (FontPixels(placed->font) - PictureSize) / 2;
  placed->afterX = placed->pictureX + PictureSize + PictureMargin;
  return placed->afterX + TextWidthInFont(placed->text + placed->pictureAt, placed->font);
}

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

// The texts that name a pad button while the pad is in use, in the order of
// ScreenText; null where a text names none.
const char* const padPrompts[ScreenTextCount] = {
    Translatable("%sでスタート"),
    Translatable("%sでオプション"),
    nullptr,
    Translatable("%sで再開"),
    nullptr,
    nullptr,
    Translatable("%sで自分のステージ"),
    Translatable("%sで共有ステージ"),
};

// The pad button a text names, or -1 where it names none (or the key file
// gives its action no button).
int32_t PromptedButton(int32_t id) {
  switch (id) {
    case TextTitlePrompt: return BoundPadButton(BindJump);
    case TextTitleOptions: return PadBackButton;
    case TextPauseHint: return BoundPadButton(BindPause);
    case TextTitleOwnStages: return MyStagesPadButton;
    case TextTitleExchange: return ExchangePadButton;
    default: return -1;
  }
}

// The text naming the pad's button, in the player's language.
bool FormatPadText(int32_t id, char* out, int outSize) {
  const int32_t button = PromptedButton(id);
  if (!padPrompts[id] || button < 0) return false;
  char name[64];
  PromptButton(button, name, sizeof name);
  FormatTranslated(out, outSize, padPrompts[id], name);
  return true;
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
    Translatable("交換所とタイマー"),
};

// The screen's state, named short.
OptionsScreen* const o = &optionsScreen;

constexpr int32_t PadChooseButton = 4;  // the bottom face button, A on the common layout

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
    const PlayerChoice& c = playerChoices[choice];
    if (c.label && c.page == page && (!c.offered || c.offered() == 1)) {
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

// The hint as it names the pad's buttons; the button whose picture it shows
// (-1 for none).
int32_t PadHint(char* out, int outSize) {
  char back[64], choose[64];
  PromptButton(PadBackButton, back, sizeof back);
  if (o->capturing) {
    const char* label = Translated(playerChoices[RowAt(o->row).target].label);
    if (o->page == PageKeys) {
      FormatTranslated(out, outSize, "「%s」のキーを押してください（%sでやめる）", label, back);
    } else {
      FormatTranslated(out, outSize, "「%s」のボタンを押してください（%sでやめる）", label, back);
    }
    return -1;
  }
  if (o->page == PageMain) {
    FormatTranslated(out, outSize, "↑↓で選ぶ　←→で変える　%sでもどる", back);
    return -1;
  }
  PromptButton(PadChooseButton, choose, sizeof choose);
  FormatTranslated(out, outSize, "↑↓で選ぶ　%sで変える　%sでもどる", choose, back);
  return PadChooseButton;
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
  if (o->capturing && o->refused) {
    o->padHint = o->hint;
  } else {
    const int32_t button = PadHint(o->padHint.text, MaxPlacedText);
    o->padHint.font = menuFont;
    o->padHint.x = AboutCentreOf(0, ScreenWidth, PlacePicture(&o->padHint, button));
    o->padHint.y = ScreenHeight - 48;
  }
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
  SetMenuShown(0);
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
  if (c.kind == ChoiceText) {
    // Typed, or picked from the on-screen keyboard by pad.
    BeginTextEntry(Translated(c.label), ChoiceTextNow(r.target), c.textSize, true, 150);
    o->typing = 1;
    return;
  }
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

// Where the backend draws touch controls, a tap on a row chooses it, and a
// tap on the chosen row does what Enter does (a number's value tapped on
// its left half goes down a step). The tap is the pass's only input: the
// page's tap also presses jump, which would choose the row chosen before.
bool TappedRow() {
  if (TouchControlsOffered() != 1 || !MousePressedNow(MouseLeft) || !devices.mouse.inside) {
    return false;
  }
  const int32_t below = devices.mouse.y - (RowsTop - 6);
  const int32_t row = o->firstShown + below / RowHeight;
  if (below < 0 || below / RowHeight >= MaxOptionRows || row >= o->rowCount) return true;
  if (row != o->row) {
    o->row = row;
    ScrollToRow();
    return true;
  }
  const OptionsRow& r = RowAt(row);
  const PlacedText& value = o->values[row];
  if (r.action == RowOfChoice && playerChoices[r.target].kind == ChoiceNumber &&
      devices.mouse.x < value.x + TextWidthInFont(value.text, value.font) / 2) {
    Change(row, -1);
  } else {
    Choose();
  }
  return true;
}

void Navigate() {
  if (TappedRow()) return;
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

void DrawPlaced(const PlacedText& placed, int32_t up = 0) { DrawPlacedText(placed, up); }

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
  DrawPlaced(promptPad != PadNone ? o->padHint : o->hint);
}

// A menu input's keys (0 where there are fewer) and pad button.
struct MenuKeys {
  int32_t keys[4];
  int32_t button;
};

// Which device the player used last, for the prompts: a key pressed, or a
// pad button or direction pressed, in this pass. The texts are laid out
// again for another kind of pad, but not while playing: then when play stops.
void NoteDeviceUsed() {
  const int32_t kind = ReadPadKind(1);
  const bool keyPressed = devices.keysPressed > 0, buttonPressed = devices.buttonsPressed > 0;
  if (keyPressed || kind == PadNone) {
    promptPad = PadNone;
  } else if (buttonPressed) {
    promptPad = kind;
  }
  const bool playing = scene == ScenePlaying && !paused;
  if (promptPad != PadNone && promptPad != screenTexts.padKind && !playing) {
    LayOutScreenTexts();
    if (o->shown) LayOutPage();
  }
}

}  // namespace

// ---- the screens' texts ----

namespace {

// Where the designer put the text, or its translation or its other words
// beside the designed text, by their widths.
void PlaceScreenText(int32_t id, PlacedText* placed, const char* designed) {
  const TextPlace& place = textPlaces[id];
  placed->font = *place.font;
  placed->y = place.y;
  placed->x = place.x;
  const int width = PlacePicture(placed, PromptedButton(id));
  if (strcmp(placed->text, designed) == 0) return;  // just where the designer put it
  if (place.placement == AboutCentre) {
    placed->x = AboutCentreOf(place.x, TextWidthInFont(designed, placed->font), width);
  } else if (placed->x + width > ScreenWidth && width <= ScreenWidth) {
    placed->x = ScreenWidth - width;
  }
}

}  // namespace

void LayOutScreenTexts() {
  const int32_t kind = ReadPadKind(1);
  screenTexts.padKind = kind == PadNone ? PadCommon : kind;
  for (int32_t id = 0; id < ScreenTextCount; id++) {
    char designed[MaxPlacedText];
    FormatScreenText(id, true, designed, MaxPlacedText);
    PlacedText& placed = screenTexts.of[id];
    FormatScreenText(id, false, placed.text, MaxPlacedText);
    PlaceScreenText(id, &placed, designed);
    PlacedText& padPlaced = screenTexts.padOf[id];
    if (!FormatPadText(id, padPlaced.text, MaxPlacedText)) {
      FormatScreenText(id, false, padPlaced.text, MaxPlacedText);
    }
    PlaceScreenText(id, &padPlaced, designed);
  }
  screenTexts.laidOut = 1;
}

int32_t PromptPad() { return promptPad; }

void DrawPlacedText(const PlacedText& placed, int32_t up) {
  const int32_t y = placed.y - up;
  if (!placed.picture) {
    DrawTextInFont(placed.x, y, placed.text, White, placed.font, 0, 0);
    return;
  }
  char before[MaxPlacedText];
  snprintf(before, sizeof before, "%.*s", static_cast<int>(placed.pictureAt), placed.text);
  DrawTextInFont(placed.x, y, before, White, placed.font, 0, 0);
  BlitImage(placed.x + placed.pictureX, y + placed.pictureY, placed.picture, 1);
  DrawTextInFont(placed.x + placed.afterX, y, placed.text + placed.pictureAt, White, placed.font, 0,
                 0);
}

void DrawTitleFoot() {
  if (!screenTexts.laidOut) LayOutScreenTexts();
  int32_t place = 0;
  for (const TitleFootLine& line : titleFoot) {
    if (!line.shown() || place >= static_cast<int32_t>(sizeof titleFootY / sizeof *titleFootY))
      continue;
    const PlacedText& placed =
        promptPad != PadNone ? screenTexts.padOf[line.text] : screenTexts.of[line.text];
    DrawPlacedText(placed, placed.y - titleFootY[place++]);
  }
}

void DrawScreenText(int32_t id) {
  if (id < 0 || id >= ScreenTextCount) return;
  if (!screenTexts.laidOut) LayOutScreenTexts();
  DrawPlacedText(promptPad != PadNone ? screenTexts.padOf[id] : screenTexts.of[id]);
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
  NoteDeviceUsed();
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

namespace {

// A text row being typed: Enter (or the keyboard's 決定) keeps the text
// when the choice takes it, Escape leaves it as it was.
void Type() {
  const int32_t outcome = TextEntryPass(&devices.mouse);
  if (outcome == EntryEditing) return;
  o->typing = 0;
  o->escapeHeld = KeyDownNow(KeyEscape);
  if (outcome == EntryDone && ChangeChoiceText(RowAt(o->row).target, EnteredText())) Save();
  LayOutPage();
}

void DrawTyping() {
  SetBlend(BlendAlpha, 220);
  FillBox(0, 0, ScreenWidth, ScreenHeight, RgbColor(0, 0, 24), 1);
  SetBlend(BlendNone, 0);
  DrawTextEntry(menuFont);
}

}  // namespace

void RunOptionsPass() {
  if (!o->laidOut) LayOutPage();
  if (o->typing) {
    Type();
    if (o->typing) {
      DrawOptions();
      DrawTyping();
      return;
    }
  }
  if (o->capturing) {
    Capture();
  } else {
    Navigate();
  }
  if (o->shown) DrawOptions();
  SetMenuShown(o->shown);
}

bool EscapeEndsTheGame() {
  if (!KeyDownNow(KeyEscape)) {
    o->escapeHeld = 0;
    return false;
  }
  return !o->shown && !o->escapeHeld && ConfirmEnd();
}

void ForgetOptionsScreen() {
  if (o->typing) EndTextEntry();
  memset(&optionsScreen, 0, sizeof optionsScreen);
}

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

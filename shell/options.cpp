// The texts of the screens, the options screen and the player's choices.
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
Volumes volumes = {MaxVolume, MaxVolume};
Settings startSettings = {Unset, Unset, Unset};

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

const char* const mainLabels[MainRowCount] = {
    Translatable("言語"),
    Translatable("音楽の音量"),
    Translatable("効果音の音量"),
    Translatable("全画面"),
    Translatable("ウィンドウの大きさ"),
    Translatable("拡大のしかた"),
    Translatable("キーボードのキー"),
    Translatable("パッドのボタン"),
    Translatable("もどる"),
};

const char* const actionLabels[BindableCount] = {
    Translatable("左へ歩く"),   Translatable("右へ歩く"), Translatable("上にねらう"),
    Translatable("下にねらう"), Translatable("ジャンプ"), Translatable("火の魔法"),
    Translatable("風の魔法"),   Translatable("氷の魔法"), Translatable("ポーズ"),
};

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

PlayerChoices Display() {
  PlayerChoices now = CurrentPlayerChoices();
  if (now.fullScreen < 0) now.fullScreen = 0;
  if (now.windowScale < 1) now.windowScale = 1;
  if (now.fitScaling < 0) now.fitScaling = 0;
  return now;
}

void VolumeText(int32_t level, char* out, int outSize) {
  char bar[3 * MaxVolume + 1];
  int used = 0;
  for (int32_t step = 0; step < MaxVolume; step++) {
    memcpy(bar + used, step < level ? "■" : "□", 3);
    used += 3;
  }
  bar[used] = '\0';
  snprintf(out, outSize, "%s %d", bar, level);
}

// The value shown beside a row.
void RowValue(int32_t row, char* out, int outSize) {
  out[0] = '\0';
  if (o->page == PageMain) {
    const PlayerChoices display = Display();
    switch (row) {
      case RowLanguage:
        if (ChosenLanguage() == LanguageDesktop) {
          FormatTranslated(out, outSize, "デスクトップに合わせる（%s）",
                           LanguageName(TextLanguage()));
        } else {
          snprintf(out, outSize, "%s", LanguageName(ChosenLanguage()));
        }
        break;
      case RowMusicVolume: VolumeText(volumes.music, out, outSize); break;
      case RowEffectsVolume: VolumeText(volumes.effects, out, outSize); break;
      case RowFullScreen:
        snprintf(out, outSize, "%s", display.fullScreen ? Translated("オン") : Translated("オフ"));
        break;
      case RowWindowScale: FormatTranslated(out, outSize, "%d倍", display.windowScale); break;
      case RowScaling:
        snprintf(
            out, outSize, "%s",
            display.fitScaling ? Translated("画面いっぱい") : Translated("くっきり（整数倍）"));
        break;
      default: break;
    }
    return;
  }
  if (row >= BindableCount) return;
  if (o->capturing && row == o->row) {
    snprintf(out, outSize, "…");
  } else if (o->page == PageKeys) {
    snprintf(out, outSize, "%s", Name(KeyName(BoundKey(row))));
  } else {
    const char* button = PadButtonName(BoundPadButton(row));
    snprintf(out, outSize, "%s", button ? Translated(button) : "—");
  }
}

const char* RowLabel(int32_t row) {
  if (o->page == PageMain) return Translated(mainLabels[row]);
  if (row < BindableCount) return Translated(actionLabels[row]);
  return row == RowDefaults ? Translated("初期設定にもどす") : Translated("もどる");
}

void Hint(char* out, int outSize) {
  if (o->capturing && o->refused) {
    snprintf(out, outSize, "%s", Translated("そのキーは使えません。ほかのキーを押してください"));
  } else if (o->capturing) {
    if (o->page == PageKeys) {
      FormatTranslated(out, outSize, "「%s」のキーを押してください（Escでやめる）",
                       Translated(actionLabels[o->row]));
    } else {
      FormatTranslated(out, outSize, "「%s」のボタンを押してください（バックでやめる）",
                       Translated(actionLabels[o->row]));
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

// Measures the page: the values start past the widest label.
void LayOutPage() {
  o->rowCount = o->page == PageMain ? MainRowCount : MaxOptionRows;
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

void Save() { SaveSettings(CurrentSettings()); }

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

void ChangeVolume(int32_t* level, int step, bool effects) {
  int32_t wanted = *level + step;
  if (wanted < 0 || wanted > MaxVolume) return;
  *level = wanted;
  if (effects) {
    SetSoundVolume(VolumePercent(volumes.effects));
    StartSound(fireSound, PlayBackground, 1);  // heard at once
  } else {
    SetMusicVolume(VolumePercent(volumes.music));
  }
}

// A value of the main page one step on (step 1) or back (-1).
void Change(int32_t row, int step) {
  PlayerChoices display = Display();
  switch (row) {
    case RowLanguage:
      SetLanguage((ChosenLanguage() + step + LanguageChoiceCount) % LanguageChoiceCount);
      break;
    case RowMusicVolume: ChangeVolume(&volumes.music, step, false); break;
    case RowEffectsVolume: ChangeVolume(&volumes.effects, step, true); break;
    case RowFullScreen:
      display.fullScreen = !display.fullScreen;
      SetPlayerChoices(display);
      break;
    case RowWindowScale:
      if (display.windowScale + step < 1 || display.windowScale + step > MaxWindowScale) return;
      display.windowScale += step;
      SetPlayerChoices(display);
      break;
    case RowScaling:
      display.fitScaling = !display.fitScaling;
      SetPlayerChoices(display);
      break;
    default: return;
  }
  if (row == RowLanguage) {
    Relayout();
  } else {
    LayOutPage();
  }
  Save();
}

void OpenPage(int32_t page, int32_t row) {
  o->page = page;
  o->row = row;
  o->capturing = 0;
  LayOutPage();
}

void Choose() {
  if (o->page == PageMain) {
    switch (o->row) {
      case RowKeys: OpenPage(PageKeys, 0); break;
      case RowPad: OpenPage(PagePad, 0); break;
      case RowBack: Close(); break;
      default: Change(o->row, 1); break;
    }
    return;
  }
  if (o->row == RowBindingsBack) {
    OpenPage(PageMain, o->page == PageKeys ? RowKeys : RowPad);
  } else if (o->row == RowDefaults) {
    if (o->page == PageKeys) RestoreDefaultKeys();
    if (o->page == PagePad) RestoreDefaultPadButtons();
    Relayout();
    Save();
  } else if (o->page == PagePad && BoundPadButton(o->row) < 0) {
    return;  // key\keyconfig.csv gives this action no button the pad can move
  } else {
    o->capturing = 1;
    o->refused = 0;
    LayOutPage();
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
  const int32_t newPad = o->padBits & ~o->previousPadBits;
  if ((o->keys[KeyEscape] == 1 && o->previousKeys[KeyEscape] != 1) ||
      (newPad >> PadBackButton & 1)) {
    o->capturing = 0;
    o->refused = 0;
    LayOutPage();
    return;
  }
  if (o->page == PagePad) {
    for (int32_t button = 0; button < PadButtonCount; button++) {
      if ((newPad >> button & 1) && BindPadButton(o->row, button)) return Bound();
    }
    return;
  }
  for (int32_t key = 0; key < KeyCount; key++) {
    if (o->keys[key] != 1 || o->previousKeys[key] == 1) continue;
    if (BindKey(o->row, key)) return Bound();
    o->refused = 1;
    LayOutPage();
    return;
  }
}

void Navigate() {
  if (Pressed(MenuLeave)) {
    if (o->page != PageMain) {
      OpenPage(PageMain, o->page == PageKeys ? RowKeys : RowPad);
    } else {
      Close();
      o->escapeHeld = o->keys[KeyEscape] == 1;
    }
    return;
  }
  if (PressedOrRepeated(MenuUp)) o->row = (o->row + o->rowCount - 1) % o->rowCount;
  if (PressedOrRepeated(MenuDown)) o->row = (o->row + 1) % o->rowCount;
  if (o->page == PageMain && PressedOrRepeated(MenuLeft)) Change(o->row, -1);
  if (o->page == PageMain && PressedOrRepeated(MenuRight)) Change(o->row, 1);
  if (Pressed(MenuChoose)) Choose();
}

void DrawPlaced(const PlacedText& placed) {
  DrawTextInFont(placed.x, placed.y, placed.text, White, placed.font, 0, 0);
}

void DrawOptions() {
  const int32_t y = RowsTop + o->row * RowHeight;
  FillBox(LabelX - HighlightMargin, y - 6, o->highlightRight, y + RowHeight - 6, Highlight, 1);
  DrawPlaced(o->heading);
  for (int32_t row = 0; row < o->rowCount; row++) {
    DrawPlaced(o->labels[row]);
    if (o->values[row].text[0]) DrawPlaced(o->values[row]);
  }
  DrawPlaced(o->hint);
}

bool IsDown(const char* keys, int32_t key) { return key >= 0 && key < KeyCount && keys[key] == 1; }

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
  memcpy(o->previousKeys, o->keys, KeyCount);
  o->previousPadBits = o->padBits;
  ReadKeyboard(o->keys);
  o->padBits = ReadPadBits(1);
  const char* k = o->keys;
  const int32_t pad = o->padBits;
  const bool down[MenuInputCount] = {
      IsDown(k, KeyUp) || IsDown(k, BoundKey(BindUp)) || (pad & 1 << 3),
      IsDown(k, KeyDown) || IsDown(k, BoundKey(BindDown)) || (pad & 1 << 0),
      IsDown(k, KeyLeft) || IsDown(k, BoundKey(BindLeft)) || (pad & 1 << 1),
      IsDown(k, KeyRight) || IsDown(k, BoundKey(BindRight)) || (pad & 1 << 2),
      IsDown(k, KeyEnter) || IsDown(k, KeyKeypadEnter) || IsDown(k, KeySpace) ||
          IsDown(k, BoundKey(BindJump)) || (pad & 1 << 4),
      IsDown(k, KeyEscape) || (pad & 1 << PadBackButton),
      IsDown(k, KeyO) || (pad & 1 << PadBackButton),
  };
  for (int32_t input = 0; input < MenuInputCount; input++) {
    o->hold[input] = down[input] ? o->hold[input] + 1 : 0;
  }
}

bool OptionsAsked() { return Pressed(MenuOpen); }

bool MenuPressed(int32_t input) { return input >= 0 && input < MenuInputCount && Pressed(input); }

bool MenuRepeats(int32_t input) {
  return input >= 0 && input < MenuInputCount && PressedOrRepeated(input);
}

bool MenuKeyPressed(int32_t key) {
  return key > 0 && key < KeyCount && o->keys[key] == 1 && o->previousKeys[key] != 1;
}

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
  TakePauseRequest();  // a pause means nothing here
  if (!o->laidOut) LayOutPage();
  if (o->capturing) {
    Capture();
  } else {
    Navigate();
  }
  if (o->shown) DrawOptions();
}

bool EscapeEndsTheGame() {
  if (!IsKeyHeld(KeyEscape)) {
    o->escapeHeld = 0;
    return false;
  }
  return !o->shown && !o->escapeHeld && ConfirmEnd();
}

void ForgetOptionsScreen() { memset(&optionsScreen, 0, sizeof optionsScreen); }

// ---- the player's choices ----

int VolumePercent(int32_t level) {
  if (level < 0) level = 0;
  if (level > MaxVolume) level = MaxVolume;
  return level * level * 100 / (MaxVolume * MaxVolume);
}

void ApplyStartSettings() {
  RestoreDefaultKeys();
  RestoreDefaultPadButtons();
  for (int32_t action = 0; action < BindableCount; action++) {
    if (startSettings.keys[action] != Unset) BindKey(action, startSettings.keys[action]);
    if (startSettings.padButtons[action] != Unset) {
      BindPadButton(action, startSettings.padButtons[action]);
    }
  }
  TellPlatformPauseInputs();
  // The platform starts at full volume; it is told only of a lower one.
  volumes.music = startSettings.musicVolume != Unset ? startSettings.musicVolume : MaxVolume;
  volumes.effects = startSettings.effectsVolume != Unset ? startSettings.effectsVolume : MaxVolume;
  if (volumes.music != MaxVolume) SetMusicVolume(VolumePercent(volumes.music));
  if (volumes.effects != MaxVolume) SetSoundVolume(VolumePercent(volumes.effects));
}

Settings CurrentSettings() {
  const PlayerChoices display = CurrentPlayerChoices();
  Settings settings{display.fullScreen, display.windowScale, display.fitScaling};
  settings.language = ChosenLanguage();
  settings.musicVolume = volumes.music;
  settings.effectsVolume = volumes.effects;
  for (int32_t action = 0; action < BindableCount; action++) {
    settings.keys[action] = BoundKey(action);
    const int32_t button = BoundPadButton(action);
    settings.padButtons[action] = button >= 0 ? button : Unset;
  }
  return settings;
}

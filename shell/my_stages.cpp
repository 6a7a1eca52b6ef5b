// My stages (see own_stages.h): the list of the player's own stages and
// sets over the title, read with the menus' live input as the options
// screen reads it, so nothing of it reaches a replay or the play.
#include <cstdio>
#include <cstring>

#include "core/language.h"
#include "input/input.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/own_stages.h"

MyStagesScreen myStages;

namespace {

const Colour White = 0xFFFFFF, Grey = 0xA0A0B4, Yellow = 0xFFE040;
const Colour Highlight = 0x284696;
constexpr int32_t ListTop = 120, RowHeight = 44, RowsShown = 10;
constexpr int32_t Left = 60, Right = ScreenWidth - 60;

void Line(int32_t x, int32_t y, const char* text, Colour colour) {
  DrawTextInFont(x, y, text, colour, menuFont, 0, 0);
}

// A text cut, between UTF-8 characters, to `width` pixels.
void FittedLine(int32_t x, int32_t y, int32_t width, const char* text, Colour colour) {
  char line[256];
  int32_t length = static_cast<int32_t>(strlen(text));
  snprintf(line, sizeof line, "%s", text);
  while (length > 0 && TextWidthInFont(line, menuFont) > width) {
    do {
      length--;
    } while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80);
    snprintf(line, sizeof line, "%.*s...", static_cast<int>(length), text);
  }
  Line(x, y, line, colour);
}

void DrawList() {
  SetBlend(BlendAlpha, 220);
  FillBox(0, 0, ScreenWidth, ScreenHeight, RgbColor(0, 0, 16), 1);
  SetBlend(BlendNone, 0);
  Line(Left, 50, Translated("自分のステージ"), White);
  const int32_t count = ownStages.count;
  for (int32_t i = 0; i < RowsShown && myStages.firstShown + i < count; i++) {
    const int32_t index = myStages.firstShown + i;
    const OwnEntry& entry = ownStages.entries[index];
    const int32_t y = ListTop + i * RowHeight;
    if (index == myStages.row) FillBox(Left - 8, y - 4, Right, y + RowHeight - 8, Highlight, 1);
    char title[StageFactBytes + 64], about[StageFactBytes + 160];
    if (entry.isSet) {
      FormatTranslated(title, sizeof title, "%s（%d ステージ）", entry.title, entry.stages);
    } else {
      snprintf(title, sizeof title, "%s", entry.title);
    }
    const int32_t look = entry.look;
    if (entry.author[0]) {
      FormatTranslated(about, sizeof about, "作: %s  %s", entry.author, LookName(look));
    } else {
      snprintf(about, sizeof about, "%s", LookName(look));
    }
    // The author and the look at the right, whole where they fit in three
    // fifths of the row; the title in what is left.
    int32_t aboutWidth = TextWidthInFont(about, menuFont);
    if (aboutWidth > (Right - Left) * 3 / 5) aboutWidth = (Right - Left) * 3 / 5;
    FittedLine(Left, y, Right - Left - aboutWidth - 24, title, White);
    FittedLine(Right - 8 - aboutWidth, y, aboutWidth, about, Grey);
  }
  if (count > RowsShown) {
    char more[64];
    FormatTranslated(more, sizeof more, "%d / %d", myStages.row + 1, count);
    Line(Right - TextWidthInFont(more, menuFont), 50, more, Grey);
  }
  if (myStages.failure[0])
    FittedLine(Left, ScreenHeight - 80, Right - Left, myStages.failure, Yellow);
  char hint[160], button[64];
  if (PromptPad() != PadNone) {
    // The pad in use: its buttons alone, as the options screen names them.
    char back[64];
    PadButtonLabel(4, PromptPad(), true, button, sizeof button);
    PadButtonLabel(PadBackButton, PromptPad(), true, back, sizeof back);
    FormatTranslated(hint, sizeof hint, "↑↓で選ぶ　%sで遊ぶ　%sでもどる", button, back);
  } else {
    PadButtonLabel(4, ReadPadKind(1), true, button, sizeof button);
    FormatTranslated(hint, sizeof hint, "↑↓ 選ぶ  Enter か %s で遊ぶ  Esc 戻る", button);
  }
  FittedLine(Left, ScreenHeight - 44, Right - Left, hint, Grey);
}

}  // namespace

// Not while a run is recorded or played back: the list is above the pass
// input, so a recording would not hold the choice, and its replay would play
// another game.
bool OwnStagesOffered() { return ownStages.count > 0 && !RecordingActive() && !PlaybackActive(); }

bool MyStagesAsked() {
  return OwnStagesOffered() && (MenuKeyPressed(MyStagesKey) || PadPressedNow(MyStagesPadButton));
}

void OpenMyStages() {
  myStages.shown = 1;
  myStages.failure[0] = '\0';
  if (myStages.row >= ownStages.count) myStages.row = 0;
}

bool MyStagesShown() { return myStages.shown != 0; }

bool EscapeLeavesOwnPlay() {
  if (scene == SceneTitle || stagePlaylist.count == 0 || stagePlaylist.kept || OptionsShown() ||
      !KeyPressedNow(KeyEscape)) {
    return false;
  }
  HaltMusic();
  if (paused) PauseMusic(0);
  paused = 0;
  ForgetPlaylist();
  StartMusic(titleMusic, PlayLoop);
  scene = SceneTitle;
  OpenMyStages();
  myStages.backFromPlay = 1;
  KeepEscapeFromQuitting();
  return true;
}

void RunMyStagesPass() {
  TakePauseRequest();  // a pause means nothing here
  KeepEscapeFromQuitting();
  const int32_t count = ownStages.count;
  // The Escape that came back from a stage's play does not close the list too.
  const bool backFromPlay = myStages.backFromPlay != 0;
  myStages.backFromPlay = 0;
  if (MenuPressed(MenuLeave) && !backFromPlay) {
    myStages.shown = 0;
  } else if (count > 0 && MenuRepeats(MenuUp)) {
    myStages.row = (myStages.row + count - 1) % count;
  } else if (count > 0 && MenuRepeats(MenuDown)) {
    myStages.row = (myStages.row + 1) % count;
  } else if (count > 0 && MenuPressed(MenuChoose)) {
    char why[PlayerPathLength];
    if (ChooseOwnEntry(myStages.row, why, sizeof why)) {
      // Played at once, from its first stage, as X on the title starts one.
      myStages.shown = 0;
      HaltMusic();
      stageNumber = 1;
      scene = SceneStageStart;
      return;
    }
    snprintf(myStages.failure, sizeof myStages.failure, "%s", why);
  }
  if (myStages.row < myStages.firstShown) myStages.firstShown = myStages.row;
  if (myStages.row >= myStages.firstShown + RowsShown)
    myStages.firstShown = myStages.row - RowsShown + 1;
  if (!myStages.shown) return;
  BlitImage(30, 80, titleImage, 1);
  DrawList();
}

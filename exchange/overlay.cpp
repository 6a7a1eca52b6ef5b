// The exchange's overlay over the title: the list of its stages (sorted and
// filtered with ← → on the top rows), a stage's page with its leaderboard,
// and the words for being offline or waiting. Everything by the menus'
// inputs, so the keyboard and the pad alone reach all of it: ↑ ↓ choose,
// ← → change, Enter (A) takes, Escape (Back) goes back.
#include <cstdio>
#include <cstring>

#include "core/language.h"
#include "exchange/exchange.h"
#include "shell/game.h"
#include "shell/options.h"

namespace {

constexpr int ListRows = 9;  // stages shown at once
constexpr int Left = 60, Top = 60, LineHeight = 40;
constexpr Colour White = 0xFFFFFF;

const char* const SortLabels[SortCount] = {Translatable("新しい順"), Translatable("難しい順"),
                                           Translatable("遊ばれた順"), Translatable("評価順")};
const char* const FilterLabels[FilterCount] = {Translatable("すべて"), Translatable("みんなの段"),
                                               Translatable("ゲームの段")};

bool Shown(const ListedStage& s) {
  return exchange.filter == FilterAll || (exchange.filter == FilterShipped) == (s.shipped != 0);
}

// The stages the filter keeps, in the list's order: the index of the n-th.
int32_t NthShown(int32_t n) {
  for (int32_t i = 0; i < exchange.stageCount; i++)
    if (Shown(exchange.stages[i]) && n-- == 0) return i;
  return -1;
}

int32_t ShownCount() {
  int32_t count = 0;
  for (int32_t i = 0; i < exchange.stageCount; i++) count += Shown(exchange.stages[i]) ? 1 : 0;
  return count;
}

// ---- input ----

// The list: rows 0 and 1 are the sort and the filter, then the stages.
void ListInput() {
  const int32_t rows = 2 + ShownCount();
  if (MenuRepeats(MenuUp)) exchange.row = (exchange.row + rows - 1) % rows;
  if (MenuRepeats(MenuDown)) exchange.row = (exchange.row + 1) % rows;
  const int step = MenuRepeats(MenuLeft) ? -1 : MenuRepeats(MenuRight) ? 1 : 0;
  if (step && exchange.row == 0) {
    exchange.sort = (exchange.sort + SortCount + step) % SortCount;
    OpenExchange();  // the exchange sorts
  } else if (step && exchange.row == 1) {
    exchange.filter = (exchange.filter + FilterCount + step) % FilterCount;
  } else if (MenuPressed(MenuChoose) && exchange.row >= 2) {
    const int32_t stage = NthShown(exchange.row - 2);
    if (stage >= 0) ExchangeOpenStage(stage);
  }
  if (exchange.row < 2) exchange.top = 0;
  if (exchange.row - 2 < exchange.top) exchange.top = exchange.row - 2;
  if (exchange.row - 2 >= exchange.top + ListRows) exchange.top = exchange.row - 2 - ListRows + 1;
  if (exchange.top < 0) exchange.top = 0;
}

// A page: "play", "submit" while a finished run waits, then the entries
// (each races as a ghost).
int32_t PageRowCount() { return 1 + (exchange.finishedRun ? 1 : 0) + exchange.boardCount; }

void PageInput() {
  const int32_t rows = PageRowCount();
  if (MenuRepeats(MenuUp)) exchange.pageRow = (exchange.pageRow + rows - 1) % rows;
  if (MenuRepeats(MenuDown)) exchange.pageRow = (exchange.pageRow + 1) % rows;
  if (!MenuPressed(MenuChoose)) return;
  const int32_t submitRow = exchange.finishedRun ? 1 : -1;
  if (exchange.pageRow == 0) {
    ExchangePlay(-1);
  } else if (exchange.pageRow == submitRow) {
    ExchangeSubmit();
  } else {
    ExchangePlay(exchange.pageRow - 1 - (exchange.finishedRun ? 1 : 0));
  }
}

void Leave() {
  KeepEscapeFromQuitting();
  if (exchange.view == ViewPage) {
    exchange.view = ViewList;
    exchange.message[0] = '\0';
  } else {
    CloseExchange();
  }
}

// ---- drawing ----

void Line(int x, int y, const char* text, Colour colour = White) {
  if (exchange.lineCount >= MaxOverlayLines) return;
  char* kept = exchange.lines[exchange.lineCount++].text;
  const size_t length = strnlen(text, sizeof exchange.lines[0].text - 1);
  memmove(kept, text, length);
  kept[length] = '\0';
  DrawTextInFont(x, y, kept, colour, menuFont, 0, 0);
}

void Backdrop() {
  BlitImage(30, 80, titleImage, 1);
  SetBlend(BlendAlpha, 210);
  FillBox(0, 0, ScreenWidth, ScreenHeight, RgbColor(0, 0, 24), 1);
  SetBlend(BlendNone, 0);
}

void Highlight(int y) {
  SetBlend(BlendAlpha, 120);
  FillBox(Left - 10, y - 4, ScreenWidth - Left + 10, y + LineHeight - 6, RgbColor(60, 90, 200), 1);
  SetBlend(BlendNone, 0);
}

void StageLine(const ListedStage& s, int y) {
  char time[24], line[2 * MaxExchangeText + 80];
  FormatPasses(s.bestPasses, time, sizeof time);
  const int percent = s.difficulty >= 0 ? static_cast<int>(s.difficulty * 100 + 0.5) : -1;
  if (percent >= 0) {
    snprintf(line, sizeof line, "%.24s  %.16s  %d%%  %s", s.title, s.maker, percent, time);
  } else {
    snprintf(line, sizeof line, "%.24s  %.16s  %s", s.title, s.maker, time);
  }
  Line(Left, y, line);
}

void DrawList() {
  Line(Left, Top, Translated("共有ステージ"));
  char line[160];
  int y = Top + LineHeight + 10;
  if (exchange.row == 0) Highlight(y);
  snprintf(line, sizeof line, "%s: ← %s →", Translated("並べ方"),
           Translated(SortLabels[exchange.sort]));
  Line(Left, y, line);
  y += LineHeight;
  if (exchange.row == 1) Highlight(y);
  snprintf(line, sizeof line, "%s: ← %s →", Translated("絞り込み"),
           Translated(FilterLabels[exchange.filter]));
  Line(Left, y, line);
  y += LineHeight + 6;
  const int32_t count = ShownCount();
  if (count == 0) Line(Left, y, Translated("まだ段がありません"));
  for (int32_t n = exchange.top; n < count && n < exchange.top + ListRows; n++, y += LineHeight) {
    if (exchange.row - 2 == n) Highlight(y);
    StageLine(exchange.stages[NthShown(n)], y);
  }
}

void DrawPage() {
  const ListedStage& s = exchange.stages[exchange.chosen];
  char line[2 * MaxExchangeText + 80];
  Line(Left, Top, s.title);
  const int percent = s.difficulty >= 0 ? static_cast<int>(s.difficulty * 100 + 0.5) : -1;
  snprintf(line, sizeof line, Translated("作った人: %s  成功率: %d%%"), s.maker, percent);
  Line(Left, Top + LineHeight, line);
  int y = Top + 2 * LineHeight + 10;
  int32_t row = 0;
  if (exchange.pageRow == row++) Highlight(y);
  Line(Left, y, Translated("遊ぶ"));
  y += LineHeight;
  if (exchange.finishedRun) {
    if (exchange.pageRow == row++) Highlight(y);
    char time[24];
    FormatPasses(exchange.runPasses, time, sizeof time);
    snprintf(line, sizeof line, Translated("この記録を送る (%s)"), time);
    Line(Left, y, line);
    y += LineHeight;
  }
  for (int32_t i = 0; i < exchange.boardCount; i++, y += LineHeight) {
    const BoardEntry& e = exchange.board[i];
    if (exchange.pageRow == row++) Highlight(y);
    char time[24];
    FormatPasses(e.passes, time, sizeof time);
    snprintf(line, sizeof line, "%d. %.20s  %s  %s%s", static_cast<int>(i + 1), e.player, time,
             Translated("ゴーストと走る"), e.mine ? " *" : "");
    Line(Left, y, line);
  }
}

// A long message in lines that fit the screen, broken at a space where
// one falls in the line, else between two characters.
void DrawMessage(int y) {
  const char* text = exchange.message;
  char line[sizeof exchange.message];
  while (*text && y < ScreenHeight - LineHeight) {
    const int length = static_cast<int>(strlen(text));
    int fits = length;
    for (;;) {
      snprintf(line, sizeof line, "%.*s", fits, text);
      if (fits <= 1 || TextWidthInFont(line, menuFont) <= ScreenWidth - 2 * Left) break;
      fits--;
      while (fits > 1 && (static_cast<unsigned char>(text[fits]) & 0xC0) == 0x80) fits--;
    }
    if (fits < length) {
      int space = fits;
      while (space > 0 && text[space] != ' ') space--;
      if (space > 0) fits = space;
      snprintf(line, sizeof line, "%.*s", fits, text);
    }
    Line(Left, y, line, RgbColor(255, 230, 140));
    text += fits;
    while (*text == ' ') text++;
    y += LineHeight;
  }
}

void DrawOverlay() {
  exchange.lineCount = 0;
  Backdrop();
  switch (exchange.view) {
    case ViewList: DrawList(); break;
    case ViewPage: DrawPage(); break;
    case ViewBusy: Line(Left, Top, Translated("共有ステージ")); break;
    case ViewOffline: Line(Left, Top, Translated("共有ステージ")); break;
    case ViewClosed:
    case ViewPlaying: break;
  }
  if (exchange.view == ViewBusy && !exchange.message[0])
    Line(Left, Top + 2 * LineHeight, Translated("サーバーに問い合わせています…"));
  DrawMessage(exchange.view == ViewList || exchange.view == ViewPage ? ScreenHeight - 3 * LineHeight
                                                                     : Top + 2 * LineHeight);
  Line(Left, ScreenHeight - LineHeight - 4,
       Translated("↑↓ 選ぶ  ←→ 変える  Enter 決める  Esc 戻る"), RgbColor(180, 180, 200));
}

}  // namespace

bool ExchangePass() {
  PollExchangeJob();
  // While it is up, and while a stage of it plays, Escape goes back, never
  // out of the game.
  if (exchange.view != ViewClosed) KeepEscapeFromQuitting();
  if (exchange.view == ViewPlaying) {
    if (WatchExchangePlay()) return true;
    if (exchange.view == ViewPlaying) return false;  // the shell plays the pass
  }
  if (exchange.view == ViewClosed) {
    if (scene != SceneTitle || !MenuKeyPressed(ExchangeKey)) return false;
    OpenExchange();
  } else if (MenuPressed(MenuLeave)) {
    Leave();
  } else if (exchange.view == ViewList) {
    ListInput();
  } else if (exchange.view == ViewPage) {
    PageInput();
  } else if (exchange.view == ViewOffline && MenuPressed(MenuChoose)) {
    OpenExchange();  // try again
  }
  if (exchange.view == ViewClosed) return false;
  if (exchange.view != ViewPlaying) DrawOverlay();
  return exchange.view != ViewPlaying;
}

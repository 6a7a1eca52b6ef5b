// The exchange's overlay over the title: the list of its stages (sorted and
// filtered with ← → on the top rows), a stage's page with its leaderboard,
// the player's name before their first run is sent, the exchange's address,
// and, offline, the stages kept here. Everything by the menus' inputs, so
// the keyboard and the pad alone reach all of it: ↑ ↓ choose, ← → change,
// Enter (A) takes, Escape (Back) goes back.
#include <cstdio>
#include <cstring>

#include "core/language.h"
#include "exchange/exchange.h"
#include "shell/game.h"
#include "shell/options.h"

namespace {

constexpr int TopRows = 3;   // above the stages
constexpr int ListRows = 7;  // stages shown at once
constexpr int Left = 60, Top = 40, LineHeight = 40;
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

void AskAddress() {
  exchange.view = ViewAddress;
  BeginTextEntry(Translated("交換所のアドレス (例 http://127.0.0.1:8417)"), exchange.address,
                 MaxServerAddress - 1, true, 150);
}

// ---- input ----

// The list, online or of the stages kept here: the top rows are the sort
// (offline: connect again), the filter and the exchange's address.
void ListInput() {
  const int32_t rows = TopRows + ShownCount();
  if (MenuRepeats(MenuUp)) exchange.row = (exchange.row + rows - 1) % rows;
  if (MenuRepeats(MenuDown)) exchange.row = (exchange.row + 1) % rows;
  const int step = MenuRepeats(MenuLeft) ? -1 : MenuRepeats(MenuRight) ? 1 : 0;
  const bool online = exchange.view == ViewList && !exchange.listKept;
  if (step && exchange.row == 0 && online) {
    exchange.sort = (exchange.sort + SortCount + step) % SortCount;
    OpenExchange();  // the exchange sorts
  } else if (step && exchange.row == 1) {
    exchange.filter = (exchange.filter + FilterCount + step) % FilterCount;
    exchange.top = 0;
  } else if (MenuPressed(MenuChoose)) {
    if (exchange.row == 0 && !online) {
      OpenExchange();  // try again
    } else if (exchange.row == 2) {
      AskAddress();
    } else if (exchange.row >= TopRows) {
      const int32_t stage = NthShown(exchange.row - TopRows);
      if (stage >= 0) ExchangeOpenStage(stage);
    }
  }
  const int32_t at = exchange.row - TopRows;
  if (at < exchange.top) exchange.top = at < 0 ? 0 : at;
  if (at >= exchange.top + ListRows) exchange.top = at - ListRows + 1;
}

// A page: "play", "send" while a finished run waits, then the entries; ←
// → turn an entry's action between racing it as a ghost and watching it.
int32_t PageRowCount() { return 1 + (exchange.finishedRun ? 1 : 0) + exchange.boardCount; }

void PageInput() {
  const int32_t rows = PageRowCount();
  if (MenuRepeats(MenuUp)) exchange.pageRow = (exchange.pageRow + rows - 1) % rows;
  if (MenuRepeats(MenuDown)) exchange.pageRow = (exchange.pageRow + 1) % rows;
  const int32_t firstEntry = 1 + (exchange.finishedRun ? 1 : 0);
  if (exchange.pageRow >= firstEntry && (MenuRepeats(MenuLeft) || MenuRepeats(MenuRight)))
    exchange.entryAction = 1 - exchange.entryAction;
  if (!MenuPressed(MenuChoose)) return;
  if (exchange.pageRow == 0) {
    ExchangePlay(-1);
  } else if (exchange.pageRow < firstEntry) {
    ExchangeSubmit();
  } else if (exchange.entryAction == 0) {
    ExchangePlay(exchange.pageRow - firstEntry);
  } else {
    ExchangeWatchEntry(exchange.pageRow - firstEntry);
  }
}

void TextInput(const MouseState* mouse) {
  const int32_t outcome = TextEntryPass(mouse);
  if (outcome == EntryEditing) return;
  if (exchange.view == ViewName) {
    if (outcome == EntryDone && EnteredText()[0]) return ExchangeChooseName(EnteredText());
    exchange.afterName = AfterNothing;
    exchange.view = exchange.nameFrom == ViewName ? ViewPage : exchange.nameFrom;
    return;
  }
  // The address.
  if (outcome == EntryDone) ChooseAddress(EnteredText());
  OpenExchange();
}

void Leave() {
  KeepEscapeFromQuitting();
  if (exchange.view == ViewPage) {
    exchange.view = exchange.listKept ? ViewOffline : ViewList;
    exchange.message[0] = '\0';
  } else {
    CloseExchange();
  }
}

// ---- drawing ----

void Line(int x, int y, const char* text, Colour colour = White) {
  if (exchange.lineCount >= MaxOverlayLines) return;
  char* kept = exchange.lines[exchange.lineCount++].text;
  size_t length = strnlen(text, sizeof exchange.lines[0].text - 1);
  // Cut at a whole character where the copy is cut.
  while (text[length] && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    length--;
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

void TitleOf(const ListedStage& s, char* out, int size) {
  if (s.shipped) {
    FormatTranslated(out, size, Translatable("ステージ %d"), s.shipped);
  } else {
    snprintf(out, size, "%s", s.title);
  }
}

// A title, a maker or a time, cut to `width` pixels at a whole character.
void CutToWidth(char* text, int width) {
  int32_t length = static_cast<int32_t>(strlen(text));
  while (length > 0 && TextWidthInFont(text, menuFont) > width) {
    do length--;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80);
    text[length] = '\0';
  }
}

// The list's columns: the title, the maker, then right-aligned the human
// model's success rate, the plays, the best time and the rating.
constexpr int MakerX = 330, DifficultyRight = 560, PlaysRight = 640, BestRight = 750,
              RatingRight = ScreenWidth - Left + 10;

void RightAligned(int right, int y, const char* text, Colour colour = White) {
  Line(right - TextWidthInFont(text, menuFont), y, text, colour);
}

void StageLine(const ListedStage& s, int y) {
  char title[MaxTitleBytes], maker[MaxNameBytes], time[24], number[32];
  TitleOf(s, title, sizeof title);
  CutToWidth(title, MakerX - Left - 12);
  snprintf(maker, sizeof maker, "%s", s.shipped ? "" : s.maker);
  CutToWidth(maker, DifficultyRight - 90 - MakerX);
  Line(Left, y, title);
  Line(MakerX, y, maker, RgbColor(200, 200, 220));
  snprintf(number, sizeof number, s.difficulty >= 0 ? "%d%%" : "-", s.difficulty);
  RightAligned(DifficultyRight, y, number);
  snprintf(number, sizeof number, s.plays >= 0 ? "%lld" : "-", static_cast<long long>(s.plays));
  RightAligned(PlaysRight, y, number);
  FormatPasses(s.bestPasses, time, sizeof time);
  RightAligned(BestRight, y, time);
  if (s.rating >= 1) {
    snprintf(number, sizeof number, "%.1f", s.rating);
  } else {
    snprintf(number, sizeof number, "-");
  }
  RightAligned(RatingRight, y, number);
}

void Headings(int y) {
  const Colour dim = RgbColor(150, 150, 180);
  Line(MakerX, y, Translated("作った人"), dim);
  RightAligned(DifficultyRight, y, Translated("成功率"), dim);
  RightAligned(PlaysRight, y, Translated("回数"), dim);
  RightAligned(BestRight, y, Translated("最速"), dim);
  RightAligned(RatingRight, y, Translated("評価"), dim);
}

void TopRow(int row, int y, const char* text) {
  if (exchange.row == row) Highlight(y);
  Line(Left, y, text);
}

int DrawList() {
  const bool online = exchange.view == ViewList && !exchange.listKept;
  Line(Left, Top,
       online ? Translated("共有ステージ") : Translated("共有ステージ (この機械にあるもの)"));
  char line[MaxServerAddress + 80];
  int y = Top + LineHeight + 4;
  if (online) {
    snprintf(line, sizeof line, "%s: ← %s →", Translated("並べ方"),
             Translated(SortLabels[exchange.sort]));
  } else {
    snprintf(line, sizeof line, "%s", Translated("もう一度つなぐ"));
  }
  TopRow(0, y, line);
  y += LineHeight;
  snprintf(line, sizeof line, "%s: ← %s →", Translated("絞り込み"),
           Translated(FilterLabels[exchange.filter]));
  TopRow(1, y, line);
  y += LineHeight;
  snprintf(line, sizeof line, "%s: %s", Translated("サーバー"),
           exchange.address[0] ? exchange.address : Translated("(なし)"));
  TopRow(2, y, line);
  y += LineHeight + 4;
  Headings(y);
  y += LineHeight - 4;
  const int32_t count = ShownCount();
  if (count == 0) Line(Left, y + 4, Translated("まだ段がありません"));
  for (int32_t n = exchange.top; n < count && n < exchange.top + ListRows; n++, y += LineHeight) {
    if (exchange.row - TopRows == n) Highlight(y);
    StageLine(exchange.stages[NthShown(n)], y);
  }
  return y;
}

int DrawPage() {
  const ListedStage& s = exchange.stages[exchange.chosen];
  char line[2 * MaxExchangeText + 80], title[MaxTitleBytes];
  TitleOf(s, title, sizeof title);
  Line(Left, Top, title);
  int y = Top + LineHeight;
  if (!s.shipped && s.maker[0]) {
    FormatTranslated(line, sizeof line, Translatable("作った人: %s"), s.maker);
    Line(Left, y, line, RgbColor(200, 200, 220));
  }
  if (s.difficulty >= 0) {
    FormatTranslated(line, sizeof line, Translatable("成功率 %d%%%s"), s.difficulty,
                     s.clearedByMaker ? Translated("  作った人が通した段") : "");
    Line(Left + 400, y, line, RgbColor(200, 200, 220));
  }
  y += LineHeight;
  if (s.description[0]) {
    snprintf(line, sizeof line, "%s", s.description);
    CutToWidth(line, ScreenWidth - 2 * Left);
    Line(Left, y, line, RgbColor(180, 180, 200));
  }
  y += LineHeight + 6;
  int32_t row = 0;
  if (exchange.pageRow == row++) Highlight(y);
  Line(Left, y, Translated("遊ぶ"));
  y += LineHeight;
  if (exchange.finishedRun) {
    if (exchange.pageRow == row++) Highlight(y);
    char time[24];
    FormatPasses(exchange.runPasses, time, sizeof time);
    FormatTranslated(line, sizeof line, Translatable("この記録を送る (%s)"), time);
    Line(Left, y, line);
    y += LineHeight;
  }
  const int rowsEnd =
      exchange.message[0] ? ScreenHeight - 5 * LineHeight : ScreenHeight - 2 * LineHeight;
  for (int32_t i = 0; i < exchange.boardCount && y < rowsEnd; i++, y += LineHeight) {
    const BoardEntry& e = exchange.board[i];
    const bool chosen = exchange.pageRow == row++;
    if (chosen) Highlight(y);
    char time[24], player[MaxNameBytes];
    FormatPasses(e.passes, time, sizeof time);
    snprintf(player, sizeof player, "%s", e.player);
    CutToWidth(player, 300);
    snprintf(line, sizeof line, "%d.", static_cast<int>(e.rank));
    Line(Left, y, line);
    Line(Left + 60, y, player, e.mine ? RgbColor(255, 230, 140) : White);
    Line(Left + 380, y, time);
    const char* action =
        exchange.entryAction == 0 ? Translated("ゴーストと走る") : Translated("見る");
    if (chosen) {
      snprintf(line, sizeof line, "← %s →", action);
    } else {
      snprintf(line, sizeof line, "%s", "");
    }
    Line(ScreenWidth - Left - TextWidthInFont(line, menuFont), y, line);
  }
  return y;
}

// A long message in lines that fit the screen, broken at a space where
// one falls in the line, else between two characters.
void DrawMessage(int y) {
  const char* text = exchange.message;
  char line[sizeof exchange.message];
  while (*text && y < ScreenHeight - LineHeight - 8) {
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

// The keys, or the pad's buttons while the pad was the last device used.
void DrawHint(bool typing) {
  char* hint = exchange.lines[exchange.lineCount % MaxOverlayLines].text;
  const int size = sizeof exchange.lines[0].text;
  const int32_t pad = PromptPad();
  if (pad == PadNone) {
    snprintf(hint, size, "%s",
             typing ? Translated("文字を打つか、↑↓←→ と A で選ぶ  Enter 決める  Esc 戻る")
                    : Translated("↑↓ 選ぶ  ←→ 変える  Enter 決める  Esc 戻る"));
  } else {
    char choose[64], erase[64], done[64], back[64];
    PadButtonLabel(EntryPressButton, pad, true, choose, sizeof choose);
    PadButtonLabel(EntryEraseButton, pad, true, erase, sizeof erase);
    PadButtonLabel(EntryDoneButton, pad, true, done, sizeof done);
    PadButtonLabel(PadBackButton, pad, true, back, sizeof back);
    if (typing) {
      FormatTranslated(hint, size, "十字と %s で文字を選ぶ  %s 消す  %s 決める  %s 戻る", choose,
                       erase, done, back);
    } else {
      FormatTranslated(hint, size, "↑↓ 選ぶ  ←→ 変える  %s 決める  %s 戻る", choose, back);
    }
  }
  exchange.lineCount++;
  DrawTextInFont(Left, ScreenHeight - LineHeight - 4, hint, RgbColor(180, 180, 200), menuFont, 0,
                 0);
}

void DrawOverlay() {
  exchange.lineCount = 0;
  Backdrop();
  int messageAt = ScreenHeight - 2 * LineHeight - 8;
  switch (exchange.view) {
    case ViewList:
    case ViewOffline: messageAt = DrawList() + 4; break;
    case ViewPage: messageAt = DrawPage() + 8; break;
    case ViewBusy:
      Line(Left, Top, Translated("共有ステージ"));
      messageAt = Top + 2 * LineHeight;
      break;
    case ViewName:
    case ViewAddress:
      Line(Left, Top, Translated("共有ステージ"));
      DrawTextEntry(menuFont);
      messageAt = Top + LineHeight + 8;
      break;
    case ViewClosed:
    case ViewPlaying: break;
  }
  if (exchange.view == ViewBusy && !exchange.message[0])
    Line(Left, Top + 2 * LineHeight, Translated("サーバーに問い合わせています…"));
  DrawMessage(messageAt);
  DrawHint(exchange.view == ViewName || exchange.view == ViewAddress);
}

}  // namespace

bool ExchangeAsked() { return MenuKeyPressed(ExchangeKey) || PadPressedNow(ExchangePadButton); }

bool ExchangePass() {
  // The first pass comes before any rule ran: the state of start-up, which
  // a stage played from the exchange, a ghost and a run watched begin from.
  TakeStartState();
  ObserveTitleRun();
  ObserveTimer();
  if (ViewerPass()) return true;
  PollExchangeJob();
  // While it is up, and while a stage of it plays, Escape goes back, never
  // out of the game.
  if (exchange.view != ViewClosed) KeepEscapeFromQuitting();
  if (exchange.view == ViewPlaying) {
    if (WatchExchangePlay()) return true;
    if (exchange.view == ViewPlaying) return false;  // the shell plays the pass
  }
  if (exchange.view == ViewClosed) {
    if (scene != SceneTitle || PlaybackActive() || !ExchangeAsked()) return false;
    OpenExchange();
  } else if (exchange.view == ViewName || exchange.view == ViewAddress) {
    TextInput(&devices.mouse);
  } else if (MenuPressed(MenuLeave)) {
    Leave();
  } else if (exchange.view == ViewList || exchange.view == ViewOffline) {
    ListInput();
  } else if (exchange.view == ViewPage) {
    PageInput();
  }
  if (exchange.view == ViewClosed) return false;
  if (exchange.view != ViewPlaying) DrawOverlay();
  return exchange.view != ViewPlaying;
}

void ExchangeDrawOverPlay() {
  DrawGhost();
  DrawViewer();
}

// The title's line for the overlay, at its foot beside the options line,
// while an exchange is set (without one the title is as it always was).
void ExchangeDrawOverScene() {
  DrawTimer();
  DrawTitleRunNotice();
}

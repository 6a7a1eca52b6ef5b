// Text entry: a field the player types into with the keyboard (the system's
// typed text, an input method's included) or, with a pad or a pointer
// alone, through the on-screen keyboard beneath it: Latin letters, digits
// and signs, hiragana and katakana (゛゜ turns the last kana voiced).
// Enter, or the keyboard's 決定, ends it; Escape or the pad's Back leaves it.
#include <cstdio>
#include <cstring>

#include "core/language.h"
#include "shell/options.h"

// Keeps one line of UTF-8 text and the state of its on-screen keyboard in the single global
// textEntry. BeginTextEntry resets that state and fills in the starting text, then TextEntryPass
// runs once per pass until it returns something other than EntryEditing, and DrawTextEntry paints
// the same state without editing the text. Typed text, pad presses and clicks all end in Append,
// Erase or TurnVoiced, which keep the byte count, the character count and the final zero in step.
// The text stays readable through EnteredText after the entry has ended, until the next
// BeginTextEntry.
TextEntry textEntry;

namespace {

constexpr int Columns = 10, CharacterRows = 5;
constexpr int KeyWidth = 76, KeyHeight = 42, KeyGap = 4;
// Centres the keyboard: ten keys of 76 with gaps of 4 are 10 * 80 - 4 = 796 wide, the last gap not
// counted.
constexpr int KeyboardLeft = (ScreenWidth - Columns * (KeyWidth + KeyGap) + KeyGap) / 2;
constexpr int RepeatDelay = 24, RepeatEvery = 4;
constexpr int PadA = EntryPressButton, PadB = EntryEraseButton, PadStart = EntryDoneButton;

// The Latin pages come first, so that counting modulo PageHiragana keeps an ASCII-only field on
// them.
enum KeyboardPage : int32_t { PageUpper, PageLower, PageHiragana, PageKatakana, PageCount };

// Press and DrawTextEntry use a cell without checking it, so no cell may be left empty. The kana
// run down the columns, and the gaps in the や and わ columns hold small kana, ん and ー.
const char* const Characters[PageCount][CharacterRows][Columns] = {
    {{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"},
     {"K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"},
     {"U", "V", "W", "X", "Y", "Z", ".", ",", "-", "_"},
     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
     {"!", "?", "(", ")", ":", "/", "@", "&", "'", "+"}},
    {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"},
     {"k", "l", "m", "n", "o", "p", "q", "r", "s", "t"},
     {"u", "v", "w", "x", "y", "z", ".", ",", "-", "_"},
     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
     {"!", "?", "(", ")", ":", "/", "@", "#", "=", "~"}},
    {{"あ", "か", "さ", "た", "な", "は", "ま", "や", "ら", "わ"},
     {"い", "き", "し", "ち", "に", "ひ", "み", "ゃ", "り", "を"},
     {"う", "く", "す", "つ", "ぬ", "ふ", "む", "ゆ", "る", "ん"},
     {"え", "け", "せ", "て", "ね", "へ", "め", "ゅ", "れ", "ー"},
     {"お", "こ", "そ", "と", "の", "ほ", "も", "よ", "ろ", "っ"}},
    {{"ア", "カ", "サ", "タ", "ナ", "ハ", "マ", "ヤ", "ラ", "ワ"},
     {"イ", "キ", "シ", "チ", "ニ", "ヒ", "ミ", "ャ", "リ", "ヲ"},
     {"ウ", "ク", "ス", "ツ", "ヌ", "フ", "ム", "ユ", "ル", "ン"},
     {"エ", "ケ", "セ", "テ", "ネ", "ヘ", "メ", "ュ", "レ", "ー"},
     {"オ", "コ", "ソ", "ト", "ノ", "ホ", "モ", "ヨ", "ロ", "ッ"}},
};
const char* const PageNames[PageCount] = {"ABC", "abc", "あいう", "アイウ"};

// The bottom row: wider keys, each over some columns.
enum ControlKey : int32_t { ControlPage, ControlSpace, ControlVoice, ControlErase, ControlDone };
struct ControlSpan {
  int32_t key, first, width;
};
// The spans cover columns 0 to 9 without gap or overlap, in order from left to right. ControlStart
// relies on the cover and Move on the order, and DrawTextEntry knows ControlVoice by its column 5.
const ControlSpan Controls[] = {{ControlPage, 0, 2},
                                {ControlSpace, 2, 3},
                                {ControlVoice, 5, 1},
                                {ControlErase, 6, 2},
                                {ControlDone, 8, 2}};
constexpr int ControlCount = sizeof Controls / sizeof Controls[0];

TextEntry& e = textEntry;

// Tells the length from the lead byte alone, so the pointer must stand at the start of a
// character: あ begins with 0xE3 and gives 3.
int CharacterLength(unsigned char first) {
  return first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : 4;
}

// What the field shows: the text from byte `from` on, and the cursor.
const char* ShownFrom(int32_t from) {
  const int32_t length = e.used - from;
  memcpy(e.shown, e.text + from, length);
  e.shown[length] = '|';
  e.shown[length + 1] = '\0';
  return e.shown;
}

// The start of the last character, or 0.
int32_t LastCharacterAt() {
  int32_t at = e.used;
  // Steps back over continuation bytes (10xxxxxx) to a lead byte. For "aあ", 4 bytes, it passes 3
  // and 2 and stops at 1.
  while (at > 0 && (static_cast<unsigned char>(e.text[--at]) & 0xC0) == 0x80) {
  }
  return at;
}

// Adds whole characters until the text ends or a limit is met; what does not fit is dropped, with
// no character cut in half.
void Append(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const int length = CharacterLength(*p);
    // With >= one byte stays free for the closing zero.
    if (e.characters >= e.maxCharacters || e.used + length >= MaxEntryBytes) return;
    // An ASCII-only field skips a longer character and goes on with the rest: "aあb" enters "ab".
    if (e.asciiOnly && length > 1) {
      p += length;
      continue;
    }
    memcpy(e.text + e.used, p, length);
    e.used += length;
    e.text[e.used] = '\0';
    e.characters++;
    p += length;
  }
}

void Erase() {
  if (e.used == 0) return;
  e.used = LastCharacterAt();
  e.text[e.used] = '\0';
  e.characters--;
}

// Code point of the 3-byte character at the end, or 0.
uint32_t LastKana() {
  const int32_t at = LastCharacterAt();
  // An empty field gives a length of 0 and so ends here too. Other three-byte characters, such as
  // kanji, pass and are left alone by the ranges in TurnVoiced.
  if (e.used - at != 3) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text + at);
  // Puts the 4, 6 and 6 payload bits together: あ is E3 81 82, so 0x3000 | 0x40 | 0x02 = 0x3042.
  return (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
}

// Overwrites three bytes in place, so e.used and e.characters stay right. The last character must
// already be three bytes long, which TurnVoiced has learnt from LastKana, and the new code must
// need three as well.
void ReplaceLastKana(uint32_t code) {
  const int32_t at = LastCharacterAt();
  e.text[at] = static_cast<char>(0xE0 | code >> 12);
  e.text[at + 1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
  e.text[at + 2] = static_cast<char>(0x80 | (code & 0x3F));
}

// か→が→か, は→ば→ぱ→は, う→ゔ→う (katakana alike).
void TurnVoiced() {
  const uint32_t code = LastKana();
  if (code == 0) return;
  const bool katakana = code >= 0x30A1 && code <= 0x30FA;
  // Katakana lie 0x60 above their hiragana, so one set of ranges serves both: ガ 0x30AC becomes が
  // 0x304C, turns to か 0x304B and goes back up to カ 0x30AB.
  const uint32_t base = katakana ? code - 0x60 : code;
  const uint32_t shift = katakana ? 0x60 : 0;
  uint32_t turned = 0;
  // Plain and voiced kana alternate from か on, but small っ (0x3063) breaks the rhythm. Up to ぢ the
  // plain ones are an even distance from 0x304B; from つ (0x3064) on they are the even codes.
  if ((base >= 0x304B && base <= 0x3062 && (base - 0x304B) % 2 == 0) ||
      (base >= 0x3064 && base <= 0x3069 && base != 0x3065 && base != 0x3067 && base % 2 == 0))
    turned = base + 1;  // か..ぢ, つてと
  else if ((base >= 0x304C && base <= 0x3063 && (base - 0x304C) % 2 == 0) || base == 0x3065 ||
           base == 0x3067 || base == 0x3069)
    turned = base - 1;  // back
  else if (base >= 0x306F && base <= 0x307D && (base - 0x306F) % 3 == 0)
    turned = base + 1;  // は→ば
  else if (base >= 0x3070 && base <= 0x307E && (base - 0x3070) % 3 == 0)
    turned = base + 1;  // ば→ぱ
  else if (base >= 0x3071 && base <= 0x307F && (base - 0x3071) % 3 == 0)
    turned = base - 2;  // ぱ→は
  else if (base == 0x3046)
    turned = 0x3094;  // う→ゔ
  else if (base == 0x3094)
    turned = 0x3046;
  // Zero means the character has no other form, and it stays as it is.
  if (turned) ReplaceLastKana(turned + shift);
}

// Any column of a wide bottom key will do, since the span is searched.
void Press(int32_t row, int32_t column) {
  if (row < CharacterRows) {
    Append(Characters[e.page][row][column]);
    return;
  }
  for (const ControlSpan& c : Controls) {
    if (column < c.first || column >= c.first + c.width) continue;
    switch (c.key) {
      // An ASCII-only field goes round two pages, others round four.
      case ControlPage: e.page = (e.page + 1) % (e.asciiOnly ? PageHiragana : PageCount); break;
      case ControlSpace: Append(" "); break;
      case ControlVoice: TurnVoiced(); break;
      case ControlErase: Erase(); break;
      // Only notes the wish; TextEntryPass sees it later in the same pass and ends the entry.
      case ControlDone: e.outcome = EntryDone; break;
    }
  }
}

// A key of the bottom row is chosen at its first column.
int32_t ControlStart(int32_t column) {
  for (const ControlSpan& c : Controls) {
    if (column >= c.first && column < c.first + c.width) return c.first;
  }
  return 0;
}

void Move(int32_t rows, int32_t columns) {
  // The row count is added first because % keeps the sign in C++: up from row 0 gives (0 - 1 + 6)
  // % 6 = 5, the bottom row.
  e.row = (e.row + rows + CharacterRows + 1) % (CharacterRows + 1);
  if (e.row == CharacterRows) {
    if (columns) {
      int32_t index = 0;
      while (index < ControlCount && Controls[index].first != ControlStart(e.column)) index++;
      // Sideways on the bottom row goes key by key, not column by column: right from erase (index
      // 3, column 6) lands on done at column 8.
      index = (index + columns + ControlCount) % ControlCount;
      e.column = Controls[index].first;
    } else {
      // Coming from above, the column snaps to the key's first one, 7 to 6, and going on up
      // continues from there.
      e.column = ControlStart(e.column);
    }
  } else {
    e.column = (e.column + columns + Columns) % Columns;
  }
  // From now on DrawTextEntry highlights the chosen key.
  e.keyboardUsed = 1;
}

int KeyTop(int32_t row) { return e.top + 96 + row * (KeyHeight + KeyGap); }

// Leaves row and column untouched when no key is hit. The gap between two rows belongs to no key,
// while the gap right of a key counts as that key.
bool KeyAt(int x, int y, int32_t* row, int32_t* column) {
  for (int32_t r = 0; r <= CharacterRows; r++) {
    if (y < KeyTop(r) || y >= KeyTop(r) + KeyHeight) continue;
    const int c = (x - KeyboardLeft) / (KeyWidth + KeyGap);
    // Division rounds towards zero, so a point just left of the keyboard would give column 0
    // without the first test.
    if (x < KeyboardLeft || c >= Columns) return false;
    *row = r;
    *column = r == CharacterRows ? ControlStart(c) : c;
    return true;
  }
  return false;
}

// An arrow or a pad direction, pressed or held long enough to repeat.
bool Repeats(int32_t direction, bool down) {
  int32_t& hold = e.hold[direction];
  hold = down ? hold + 1 : 0;
  return hold == 1 || (hold > RepeatDelay && (hold - RepeatDelay) % RepeatEvery == 0);
}

}  // namespace

void BeginTextEntry(const char* label, const char* initial, int32_t maxCharacters, bool asciiOnly,
                    int32_t top) {
  // The reset comes before `initial` is read, so `initial` must not point into the entry itself,
  // as the result of EnteredText does.
  e = TextEntry{};
  snprintf(e.label, sizeof e.label, "%s", label);
  e.maxCharacters = maxCharacters < MaxEntryBytes - 1 ? maxCharacters : MaxEntryBytes - 1;
  e.asciiOnly = asciiOnly ? 1 : 0;
  e.top = top;
  e.active = 1;
  e.outcome = EntryEditing;
  // Append obeys the limits, so maxCharacters and asciiOnly have to be set before this.
  Append(initial ? initial : "");
  e.page = asciiOnly ? PageLower : PageUpper;
  SetTextTyping(1);
}

// May be called again after the entry has ended: typing is switched off only while it is active.
void EndTextEntry() {
  if (e.active) SetTextTyping(0);
  e.active = 0;
}

// Gives an ending once; a later pass finds the entry inactive and returns EntryCancelled, so the
// caller must act on EntryDone at once.
int32_t TextEntryPass(const MouseState* mouse) {
  if (!e.active) return EntryCancelled;
  char typed[MaxTypedText];
  if (TakeTypedText(typed, sizeof typed) > 0) Append(typed);
  if (Repeats(0, KeyDownNow(KeyBackspace))) Erase();
  if (Repeats(1, KeyDownNow(KeyUp) || (PadPasses(3) > 0))) Move(-1, 0);
  if (Repeats(2, KeyDownNow(KeyDown) || (PadPasses(0) > 0))) Move(1, 0);
  if (Repeats(3, KeyDownNow(KeyLeft) || (PadPasses(1) > 0))) Move(0, -1);
  if (Repeats(4, KeyDownNow(KeyRight) || (PadPasses(2) > 0))) Move(0, 1);
  // Comes after the moves, so a direction and the button in one pass press the key just reached.
  if (PadPressedNow(PadA)) Press(e.row, e.column);
  if (PadPressedNow(PadB)) Erase();
  if (PadPressedNow(PadStart) || MenuKeyPressed(KeyEnter) || MenuKeyPressed(KeyKeypadEnter))
    e.outcome = EntryDone;
  int32_t row, column;
  // Only a fresh press counts: the button is down now and was up in the pass before, which is why
  // mouseBefore is stored after this test.
  if (mouse && (mouse->buttons & MouseLeft) && !(e.mouseBefore & MouseLeft) &&
      KeyAt(mouse->x, mouse->y, &row, &column)) {
    e.row = row;
    e.column = column;
    Press(row, column);
  }
  if (mouse) e.mouseBefore = mouse->buttons;
  // Stands last, so leaving wins over a done in the same pass.
  if (MenuPressed(MenuLeave)) e.outcome = EntryCancelled;
  const int32_t outcome = e.outcome;
  if (outcome != EntryEditing) {
    KeepEscapeFromQuitting();
    EndTextEntry();
  }
  return outcome;
}

const char* EnteredText() { return e.text; }

void DrawTextEntry(int32_t font) {
  const Colour light = RgbColor(235, 235, 245), dim = RgbColor(150, 150, 175);
  DrawTextInFont(KeyboardLeft, e.top, e.label, light, font, 0, 0);
  // The field: the end of the text that fits, and the cursor.
  const int fieldWidth = ScreenWidth - 2 * KeyboardLeft - 20;
  SetBlend(BlendAlpha, 160);
  FillBox(KeyboardLeft - 6, e.top + 38, ScreenWidth - KeyboardLeft + 6, e.top + 80,
          RgbColor(20, 20, 40), 1);
  SetBlend(BlendNone, 0);
  // Halves the range of start bytes, since a later start gives a narrower text. Both ends stay on
  // character starts: in "あい" the middle of 0 and 6 is 3, the start of い, and the next middle, 1,
  // steps back to 0.
  int32_t low = 0, high = e.used;  // the first byte shown: the least that fits
  while (low < high) {
    int32_t middle = (low + high) / 2;
    while (middle > low && (static_cast<unsigned char>(e.text[middle]) & 0xC0) == 0x80) middle--;
    if (TextWidthInFont(ShownFrom(middle), font) <= fieldWidth) {
      high = middle;
    } else {
      // Going past the middle makes the range shrink, and the loop after it moves on to the next
      // character's start.
      low = middle + 1;
      while (low < high && (static_cast<unsigned char>(e.text[low]) & 0xC0) == 0x80) low++;
    }
  }
  // The buffer holds whichever start was tried last, so it is filled again for the one found.
  DrawTextInFont(KeyboardLeft, e.top + 44, ShownFrom(low), light, font, 0, 0);
  snprintf(e.count, sizeof e.count, "%d/%d", static_cast<int>(e.characters),
           static_cast<int>(e.maxCharacters));
  DrawTextInFont(ScreenWidth - KeyboardLeft - TextWidthInFont(e.count, font), e.top, e.count, dim,
                 font, 0, 0);
  // The on-screen keyboard.
  for (int32_t row = 0; row <= CharacterRows; row++) {
    for (int32_t column = 0; column < Columns; column++) {
      const char* label = nullptr;
      int32_t width = 1;
      if (row < CharacterRows) {
        label = Characters[e.page][row][column];
      } else {
        const ControlSpan* c = nullptr;
        for (const ControlSpan& span : Controls) {
          if (span.first == column) c = &span;
        }
        // A wide key is drawn once, at its first column; its other columns are skipped.
        if (!c) continue;
        width = c->width;
        // The page key shows the page it leads to, by the same count as in Press.
        label = c->key == ControlPage
                    ? PageNames[(e.page + 1) % (e.asciiOnly ? PageHiragana : PageCount)]
                : c->key == ControlSpace ? Translated("空白")
                : c->key == ControlVoice ? "゛゜"
                : c->key == ControlErase ? Translated("消す")
                                         : Translated("決定");
      }
      const int x = KeyboardLeft + column * (KeyWidth + KeyGap), y = KeyTop(row);
      // A wide key takes in the gaps it spans: two columns make 2 * 80 - 4 = 156.
      const int right = x + width * (KeyWidth + KeyGap) - KeyGap;
      const bool chosen = e.keyboardUsed && row == e.row && column == e.column;
      SetBlend(BlendAlpha, chosen ? 230 : 120);
      FillBox(x, y, right, y + KeyHeight, chosen ? RgbColor(70, 110, 230) : RgbColor(40, 40, 70),
              1);
      SetBlend(BlendNone, 0);
      // The voicing key is dimmed for ASCII-only fields, which hold no three-byte character for it
      // to turn.
      const bool usable = !(e.asciiOnly && row == CharacterRows && column == 5);
      DrawTextInFont((x + right - TextWidthInFont(label, font)) / 2, y + 6, label,
                     usable ? light : dim, font, 0, 0);
    }
  }
}

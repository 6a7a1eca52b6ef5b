// What every choice of the table does by its kind: the words it is written
// in, the values it may take, how it is shown, how it starts and changes.
#include "choices/choices.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/core.h"
#include "core/language.h"
#include "input/input.h"

// Turns words from the settings file or command line into checked values, and carries those values
// to wherever each choice lives and to the options screen. The functions look the choice up in
// playerChoices and mostly branch on its kind. ReadChoiceWord fills a ChoiceSet, OverlayChoices
// lays one set over another, and ApplyStartChoices puts startChoices into effect in two calls,
// before the window and after. From then on ChoiceNow and ChangeChoice work on the live value,
// which a variable, a getter and setter, or the input code's bindings hold. Unset stands for
// "nothing said" or "none yet", and usually falls back to ChoiceDefault.
Volumes volumes = {MaxVolume, MaxVolume};
ChoiceSet startChoices;

namespace {

constexpr int HelpColumn = 20;  // where the help starts, after the option and two spaces

// Guards the index into playerChoices and into a ChoiceSet's arrays alike, so the table may not
// grow past MaxChoices entries.
bool Valid(int32_t choice) { return choice >= 0 && choice < PlayerChoiceCount; }

bool IsBinding(const PlayerChoice& c) { return c.kind == ChoiceKey || c.kind == ChoicePadButton; }

// Steps count from `low`, not from zero: with 50 to 100 in steps of 10, 70 passes (20 % 10 is 0)
// and 75 does not (25 % 10 is 5). `step` must not be 0.
bool InRange(const PlayerChoice& c, int32_t value) {
  return value >= c.low && value <= c.high && (value - c.low) % c.step == 0;
}

const char* WordOfValue(const PlayerChoice& c, int32_t value) {
  // The range is checked before either source is asked, since `words` is indexed directly by the
  // value.
  if (value < c.low || value > c.high) return nullptr;
  if (c.wordOf) return c.wordOf(value);
  return c.words ? c.words[value] : nullptr;
}

// One word of printable bytes, at most `size` of them.
bool IsTextWord(const char* word, int32_t size) {
  int32_t length = 0;
  for (; word[length]; length++) {
    unsigned char byte = static_cast<unsigned char>(word[length]);
    // Space is refused too, because a settings line is split at blanks and a text holding one
    // would not read back. The length test comes before the byte is counted, so a word of exactly
    // `size` bytes passes and one byte more fails.
    if (byte <= ' ' || byte >= 0x7F || length >= size) return false;
  }
  return length > 0;
}

// The value as its owner holds it; Unset when it has none yet.
int32_t RawValue(const PlayerChoice& c) {
  if (c.kind == ChoiceKey) return BoundKey(c.action);
  if (c.kind == ChoicePadButton) {
    const int32_t button = BoundPadButton(c.action);
    // A negative button becomes Unset, so callers need only one test for "none yet".
    return button >= 0 ? button : Unset;
  }
  if (c.variable) return *c.variable;
  return c.get ? c.get() : Unset;
}

void Take(const PlayerChoice& c, int32_t value) {
  // The variable is written and the owner told before `changed` runs, so that hook already finds
  // the new value in place.
  if (c.variable) *c.variable = value;
  if (c.set) c.set(value);
  if (c.changed) c.changed(value);
}

}  // namespace

// Counts the texts that stand before this choice in the table: with texts at entries 3 and 7,
// choice 7 gets slot 1. The result is capped at the last slot to stay inside ChoiceSet::text, so
// texts have slots of their own only while the table holds at most MaxTextChoices of them.
int32_t TextSlot(int32_t choice) {
  int32_t slot = 0;
  for (int32_t i = 0; i < choice && i < PlayerChoiceCount; i++) {
    if (playerChoices[i].kind == ChoiceText) slot++;
  }
  return slot < MaxTextChoices ? slot : MaxTextChoices - 1;
}

int32_t ChoiceOfSetting(const char* name) {
  for (int32_t i = 0; i < PlayerChoiceCount; i++) {
    if (playerChoices[i].setting && strcmp(playerChoices[i].setting, name) == 0) return i;
  }
  return -1;
}

int32_t SaidValue(const ChoiceSet& set, int32_t choice) {
  return Valid(choice) && set.said[choice] ? set.value[choice] : Unset;
}

void SayValue(ChoiceSet* set, int32_t choice, int32_t value) {
  if (!Valid(choice)) return;
  set->said[choice] = true;
  set->value[choice] = value;
}

void OverlayChoices(ChoiceSet* into, const ChoiceSet& from) {
  for (int32_t i = 0; i < PlayerChoiceCount; i++) {
    if (!from.said[i]) continue;
    SayValue(into, i, from.value[i]);
    if (playerChoices[i].kind == ChoiceText) {
      // For a text the value is only a mark that something was said; the word itself lies in its
      // slot and has to be copied along.
      memcpy(into->text[TextSlot(i)], from.text[TextSlot(i)], sizeof into->text[0]);
    }
  }
}

bool ReadChoiceWord(int32_t choice, const char* word, ChoiceSet* set) {
  if (!Valid(choice) || !word) return false;
  const PlayerChoice& c = playerChoices[choice];
  int value = 0;
  bool taken = false;
  switch (c.kind) {
    case ChoiceSwitch:
    case ChoiceNumber: taken = WholeNumber(word, c.low, c.high, &value) && InRange(c, value); break;
    case ChoiceNamed:
      for (int32_t v = c.low; v <= c.high && !taken; v++) {
        const char* named = WordOfValue(c, v);
        // A value without a word is passed over, and the search ends at the first match.
        if (named && strcmp(named, word) == 0) value = v, taken = true;
      }
      break;
    case ChoiceText:
      taken = IsTextWord(word, c.textSize < MaxChoiceText ? c.textSize : MaxChoiceText);
      if (taken) snprintf(set->text[TextSlot(choice)], sizeof set->text[0], "%s", word);
      value = 1;
      break;
    case ChoiceKey:
      value = KeyOfName(word);
      taken = KeyCanBeBound(value);
      break;
    case ChoicePadButton:
      taken = WholeNumber(word, 0, PadButtonCount - 1, &value) && value != PadBackButton;
      break;
  }
  // The set is touched only for a word that was accepted, so a refused one leaves what was said
  // earlier standing.
  if (taken) SayValue(set, choice, value);
  return taken;
}

// The reverse of ReadChoiceWord: switches, numbers and pad buttons are written as decimal numbers.
// snprintf returns the length it wanted, so a word cut short by `outSize` also gives false.
bool ChoiceWord(int32_t choice, int32_t value, const char* text, char* out, int outSize) {
  if (!Valid(choice)) return false;
  const PlayerChoice& c = playerChoices[choice];
  const char* word = nullptr;
  switch (c.kind) {
    case ChoiceNamed: word = WordOfValue(c, value); break;
    case ChoiceKey: word = KeyName(value); break;
    case ChoiceText: word = text; break;
    default: return snprintf(out, outSize, "%d", value) < outSize;
  }
  return word && snprintf(out, outSize, "%s", word) < outSize;
}

void ChoiceTakes(int32_t choice, char* out, int outSize) {
  out[0] = '\0';
  if (!Valid(choice)) return;
  const PlayerChoice& c = playerChoices[choice];
  if (c.kind == ChoiceNumber && c.step == 1) {
    snprintf(out, outSize, "a whole number from %d to %d", c.low, c.high);
  } else if (c.kind == ChoiceNumber) {
    snprintf(out, outSize, "a whole number from %d to %d in steps of %d", c.low, c.high, c.step);
  } else if (c.kind == ChoiceText) {
    snprintf(out, outSize, "one word of at most %d printable characters", c.textSize);
  } else if (c.kind == ChoiceNamed) {
    int used = 0;
    // `used` adds up wanted lengths and may pass `outSize`; the loop condition then stops before
    // the remaining size turns negative.
    for (int32_t v = c.low; v <= c.high && used < outSize; v++) {
      const char* joint = v == c.low ? "" : v == c.high ? " or " : ", ";
      const char* word = WordOfValue(c, v);
      used += snprintf(out + used, outSize - used, "%s%s", joint, word ? word : "?");
    }
  }
}

// Bindings take their default from the input code; their defaultValue is just the `low` that
// NewChoice put there.
int32_t ChoiceDefault(int32_t choice) {
  if (!Valid(choice)) return Unset;
  const PlayerChoice& c = playerChoices[choice];
  if (c.kind == ChoiceKey) return DefaultKey(c.action);
  if (c.kind == ChoicePadButton) return DefaultPadButton(c.action);
  return c.defaultValue;
}

void CurrentChoices(ChoiceSet* out) {
  *out = ChoiceSet{};
  for (int32_t i = 0; i < PlayerChoiceCount; i++) {
    const PlayerChoice& c = playerChoices[i];
    if (c.kind == ChoiceText) {
      // Said even when the text is empty, so that a comparison sees the empty text and not the
      // default in its place.
      SayValue(out, i, 1);
      snprintf(out->text[TextSlot(i)], sizeof out->text[0], "%s", c.text);
      continue;
    }
    const int32_t value = RawValue(c);
    if (value != Unset) SayValue(out, i, value);
  }
}

int32_t ChoiceNow(int32_t choice) {
  if (!Valid(choice)) return Unset;
  const int32_t value = RawValue(playerChoices[choice]);
  return value == Unset ? ChoiceDefault(choice) : value;
}

bool ChangeChoiceText(int32_t choice, const char* text) {
  if (!Valid(choice) || playerChoices[choice].kind != ChoiceText || !playerChoices[choice].text)
    return false;
  const PlayerChoice& c = playerChoices[choice];
  const int32_t size = c.textSize < MaxChoiceText ? c.textSize : MaxChoiceText;
  // IsTextWord refuses an empty word, so "" is let through here as the way to clear the text.
  if (text[0] && !IsTextWord(text, size)) return false;
  if (strcmp(c.text, text) == 0) return false;
  snprintf(c.text, c.textSize + 1, "%s", text);
  return true;
}

const char* ChoiceTextNow(int32_t choice) {
  return Valid(choice) && playerChoices[choice].text ? playerChoices[choice].text : "";
}

bool ChangeChoice(int32_t choice, int32_t value) {
  if (!Valid(choice)) return false;
  const PlayerChoice& c = playerChoices[choice];
  // Noted before the binding is tried, whatever it returns: from here on SaveCurrentChoices saves
  // the live bindings instead of the file's.
  if (IsBinding(c)) NoteBindingsChosen();
  if (c.kind == ChoiceKey) return BindKey(c.action, value);
  if (c.kind == ChoicePadButton) return BindPadButton(c.action, value);
  // A value equal to the current one stops here, so the setter and the `changed` hook do not run
  // for nothing.
  if (c.kind == ChoiceText || !InRange(c, value) || value == ChoiceNow(choice)) return false;
  Take(c, value);
  return true;
}

void RestoreDefaultChoices(int32_t page) {
  bool keys = false, pad = false;
  for (int32_t i = 0; i < PlayerChoiceCount; i++) {
    const PlayerChoice& c = playerChoices[i];
    if (!c.label || c.page != page) continue;
    keys |= c.kind == ChoiceKey;
    pad |= c.kind == ChoicePadButton;
    // Bindings are left to the calls after the loop, which reset them together; set one by one,
    // each could displace another.
    if (!IsBinding(c)) ChangeChoice(i, ChoiceDefault(i));
  }
  if (keys || pad) NoteBindingsChosen();
  if (keys) RestoreDefaultKeys();
  if (pad) RestoreDefaultPadButtons();
}

// The choice's own `show` function comes first, then the forms for keys, pad buttons and texts,
// then the listed texts, the number format, the settings word, and last the bare number.
void ChoiceShown(int32_t choice, char* out, int outSize) {
  out[0] = '\0';
  if (!Valid(choice)) return;
  const PlayerChoice& c = playerChoices[choice];
  const int32_t value = ChoiceNow(choice);
  if (c.show) {
    c.show(value, out, outSize);
  } else if (c.kind == ChoiceKey) {
    const char* name = KeyName(value);
    snprintf(out, outSize, "%s", name ? name : "?");
  } else if (c.kind == ChoicePadButton) {
    // As the pad plugged in prints it (a pad of the common layout without one).
    const int32_t button = BoundPadButton(c.action);
    // The binding is asked directly because ChoiceNow puts the default in place of a missing
    // button, which would hide that none is bound.
    if (button >= 0) {
      PadButtonLabel(button, ReadPadKind(1), false, out, outSize);
    } else {
      snprintf(out, outSize, "—");
    }
  } else if (c.kind == ChoiceText) {
    snprintf(out, outSize, "%s", ChoiceTextNow(choice));
  } else if (c.shown && value >= c.low && value <= c.high) {
    snprintf(out, outSize, "%s", Translated(c.shown[value - c.low]));
  } else if (c.shownFormat) {
    FormatTranslated(out, outSize, c.shownFormat, value);
  } else if (const char* word = WordOfValue(c, value)) {
    snprintf(out, outSize, "%s", word);
  } else {
    snprintf(out, outSize, "%d", value);
  }
}

namespace {

// A key or button the choices give two actions cannot play both: the one
// bound later took it, and the other plays on the key it had. Said once, in
// one line, for the keys and for the pad buttons.
void SayMovedBindings() {
  // Keys and buttons are gone through separately, since a key and a button with the same number do
  // not clash.
  for (ChoiceKind kind : {ChoiceKey, ChoicePadButton}) {
    char moved[512] = "";
    int used = 0;
    for (int32_t i = 0; i < PlayerChoiceCount; i++) {
      const PlayerChoice& c = playerChoices[i];
      if (c.kind != kind) continue;
      const int32_t said = SaidValue(startChoices, i);
      const int32_t wanted = said != Unset ? said : ChoiceDefault(i);
      const int32_t now = kind == ChoiceKey ? BoundKey(c.action) : BoundPadButton(c.action);
      // Only an action that ended up somewhere other than where the settings or the default wanted
      // it is reported.
      if (now == wanted || wanted < 0) continue;
      const char* other = "?";
      for (int32_t j = 0; j < PlayerChoiceCount; j++) {
        const int32_t hers =
            SaidValue(startChoices, j) != Unset ? SaidValue(startChoices, j) : ChoiceDefault(j);
        if (j != i && playerChoices[j].kind == kind && hers == wanted)
          other = playerChoices[j].setting;
      }
      char wantedWord[32], nowWord[32];
      snprintf(wantedWord, sizeof wantedWord, "%s",
               kind == ChoiceKey && KeyName(wanted) ? KeyName(wanted) : "");
      snprintf(nowWord, sizeof nowWord, "%s",
               kind == ChoiceKey && KeyName(now) ? KeyName(now) : "");
      if (kind == ChoicePadButton) {
        snprintf(wantedWord, sizeof wantedWord, "%d", wanted);
        snprintf(nowWord, sizeof nowWord, "%d", now);
      }
      // Cut at the buffer's end however many actions clash.
      const int room = static_cast<int>(sizeof moved) - used;
      // With one byte left there is room for the terminator only.
      if (room <= 1) continue;
      const int wrote = snprintf(moved + used, room, "%s%s plays on %s (%s also names %s)",
                                 used ? "; " : "", c.setting, nowWord, other, wantedWord);
      // snprintf returns the full length even when it cuts. With `used` at 500, room is 12; a
      // 40-byte entry then advances `used` by 11 to 511, the terminator's place, and later entries
      // are skipped.
      used += wrote < room ? wrote : room - 1;
    }
    if (used > 0) {
      fprintf(stderr,
              "spellrun: the settings give one %s to two actions: %s; the file keeps what it "
              "says until you choose them on the options screen\n",
              kind == ChoiceKey ? "key" : "pad button", moved);
    }
  }
}

}  // namespace

// Meant to be called with true and later with false. Bindings belong to the second call; any other
// choice is applied in the one call that matches its beforeWindow.
void ApplyStartChoices(bool beforeWindow) {
  // The bindings first, from the defaults, so one bound over another's key
  // swaps as it would on the options screen.
  if (!beforeWindow) {
    RestoreDefaultKeys();
    RestoreDefaultPadButtons();
    for (int32_t i = 0; i < PlayerChoiceCount; i++) {
      const PlayerChoice& c = playerChoices[i];
      const int32_t value = SaidValue(startChoices, i);
      if (value == Unset) continue;
      // Bound in table order, so when two actions name one key the later entry gets it.
      if (c.kind == ChoiceKey) BindKey(c.action, value);
      if (c.kind == ChoicePadButton) BindPadButton(c.action, value);
    }
    TellPlatformPauseInputs();
    // Compares the final bindings with the wanted ones, so it has to follow the whole loop.
    SayMovedBindings();
  }
  for (int32_t i = 0; i < PlayerChoiceCount; i++) {
    const PlayerChoice& c = playerChoices[i];
    if (IsBinding(c) || c.beforeWindow != beforeWindow) continue;
    const int32_t value = SaidValue(startChoices, i);
    if (c.kind == ChoiceText) {
      if (!c.text) continue;
      const char* text = value != Unset ? startChoices.text[TextSlot(i)] : c.defaultText;
      snprintf(c.text, c.textSize + 1, "%s", text ? text : "");
      if (c.changed) c.changed(1);
    } else if (c.start) {
      // The hook gets Unset as it is, not the default, and decides for itself what that means.
      c.start(value);
    } else {
      // Unlike ChangeChoice, this runs the setter and hooks even if the value is already in place,
      // and does not check the range: startChoices must hold values as ReadChoiceWord accepts
      // them.
      Take(c, value != Unset ? value : ChoiceDefault(i));
    }
  }
}

void PrintHelpLine(FILE* to, const char* option, const char* argument, const char* help) {
  char head[64];
  snprintf(head, sizeof head, "%s%s%s", option, argument ? " " : "", argument ? argument : "");
  // A head of 19 characters is still padded to 20 and so keeps a space before the help; from 20 on
  // the padding adds nothing and one space is printed instead.
  const bool fits = static_cast<int>(strlen(head)) < HelpColumn;
  fprintf(to, "  %-*s%s", HelpColumn, head, fits ? "" : " ");
  // The loop below does not run for an empty help, so the line is ended here.
  if (!*help) fprintf(to, "\n");
  for (const char* line = help; *line;) {
    const char* end = strchr(line, '\n');
    const int length = end ? static_cast<int>(end - line) : static_cast<int>(strlen(line));
    char shown[512];  // a catalog's translation: escaped for the terminal
    EscapeForTerminal(line, length, shown, sizeof shown);
    fprintf(to, "%s\n", shown);
    line += length;
    // Steps over the newline and indents by the two leading spaces plus the column, which puts the
    // next line under the first.
    if (*line) fprintf(to, "%*s", HelpColumn + 2, ""), line++;
  }
}

void PrintChoiceHelp(FILE* to) {
  for (int32_t i = 0; i < PlayerChoiceCount; i++) {
    const PlayerChoice& c = playerChoices[i];
    if (c.option) PrintHelpLine(to, c.option, c.argument, c.help ? Translated(c.help) : "");
    if (c.offOption)
      PrintHelpLine(to, c.offOption, nullptr, c.offHelp ? Translated(c.offHelp) : "");
  }
}

// The percent grows with the square of the level: with MaxVolume at 10, level 5 gives 25, level 7
// gives 49 and level 10 gives 100. Levels outside the range are first brought to its nearer end.
int VolumePercent(int32_t level) {
  if (level < 0) level = 0;
  if (level > MaxVolume) level = MaxVolume;
  return level * level * 100 / (MaxVolume * MaxVolume);
}

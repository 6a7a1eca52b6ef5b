// What the exchange answers (docs/API.md), read into the game's fixed
// tables; and what the game sends it, written into fixed buffers. Every
// member is checked: one of the wrong kind is unknown, never trusted, and a
// text the exchange passes on from a player is cut to fit, at a whole
// character, with its control characters shown as spaces.
#include <climits>
#include <cstdio>
#include <cstring>

#include "exchange/exchange.h"
#include "world/world.h"

// Parses JSON replies into fixed-size records for stage lists, leaderboards, run states and
// verdicts, and builds JSON text for requests. Each reader parses its text into this one shared
// document, then picks members out by token index through small helpers that turn a missing or
// wrong member into an empty text, -1 or false. A token index is therefore good only until the
// next read replaces the document. The escaping and formatting functions at the end leave it alone
// and append to or fill the caller's buffer.
JsonDocument exchangeAnswer;

namespace {

// A text as far as it fits, cut before a character that does not, with an
// ellipsis when it was cut and there is room; "" when it is no text.
void TextOf(const JsonDocument& doc, int32_t object, const char* key, char* out, int32_t size) {
  const int32_t token = JsonMember(doc, object, key);
  // False covers two cases, a member that is no text and a text too long for the buffer; the type
  // check below tells them apart.
  if (JsonText(doc, token, out, size)) {
    ShowableText(out);
    return;
  }
  if (JsonTypeOf(doc, token) != JsonString) {
    out[0] = '\0';
    return;
  }
  int32_t length = static_cast<int32_t>(strlen(out));
  const char* const Ellipsis = "…";
  // The ellipsis is three bytes in UTF-8 plus the terminator, so four must be left, and size must
  // be at least 4. With size 16 and 15 bytes copied, length becomes 12 and the ellipsis fills 12
  // to 14. The loop below then backs up while the cut would fall on a continuation byte, so no
  // character is split.
  if (length + 3 >= size) length = size - 4;
  while (length > 0 && (static_cast<unsigned char>(out[length]) & 0xC0) == 0x80) length--;
  if (length < 0) length = 0;
  memcpy(out + length, Ellipsis, 4);
  ShowableText(out);
}

// Negative numbers count as unknown too, which leaves -1 free to mean just that.
int64_t IntegerOf(const JsonDocument& doc, int32_t object, const char* key) {
  int64_t value = -1;
  return JsonInteger(doc, JsonMember(doc, object, key), &value) && value >= 0 ? value : -1;
}

// Out of range is unknown, not clamped: a difficulty of 101 against 0 to 100 gives -1, not 100.
int32_t BoundedOf(const JsonDocument& doc, int32_t object, const char* key, int32_t low,
                  int32_t high) {
  const int64_t value = IntegerOf(doc, object, key);
  return value >= low && value <= high ? static_cast<int32_t>(value) : -1;
}

bool TrueOf(const JsonDocument& doc, int32_t object, const char* key) {
  return JsonTypeOf(doc, JsonMember(doc, object, key)) == JsonTrue;
}

// The items of the array `key` of the answer's object.
int32_t ItemsOf(const char* text, int32_t size, const char* key) {
  // Token 0 is the root. The index returned points into exchangeAnswer, so the caller must walk
  // the items before anything else is parsed.
  if (!ReadJson(text, size, &exchangeAnswer) || JsonTypeOf(exchangeAnswer, 0) != JsonObject)
    return -1;
  const int32_t items = JsonMember(exchangeAnswer, 0, key);
  return JsonTypeOf(exchangeAnswer, items) == JsonArray ? items : -1;
}

// One stage of a list or a stage's page; false when it has no id to be
// asked for by (the id goes into addresses and file names).
bool ReadStage(const JsonDocument& d, int32_t item, ListedStage* s) {
  if (JsonTypeOf(d, item) != JsonObject) return false;
  TextOf(d, item, "id", s->id, sizeof s->id);
  if (!IsSha256Hex(s->id)) return false;
  TextOf(d, item, "title", s->title, sizeof s->title);
  TextOf(d, item, "maker", s->maker, sizeof s->maker);
  TextOf(d, item, "description", s->description, sizeof s->description);
  s->shipped = BoundedOf(d, item, "shipped", 1, LastStage);
  // Unknown is 0 here, not -1, since shipped numbers start at 1.
  if (s->shipped < 0) s->shipped = 0;
  s->difficulty = BoundedOf(d, item, "difficulty", 0, 100);
  s->plays = IntegerOf(d, item, "plays");
  const int32_t best = JsonMember(d, item, "best");
  s->bestPasses = JsonTypeOf(d, best) == JsonObject ? IntegerOf(d, best, "passes") : -1;
  const int32_t rating = JsonMember(d, item, "rating");
  s->ratings =
      JsonTypeOf(d, rating) == JsonObject ? BoundedOf(d, rating, "count", 0, INT32_MAX) : -1;
  s->rating = -1;
  // An average is read only when there are ratings; with a count of 0 or unknown the rating stays
  // -1. The range check after it also drops an average outside 1 to 5.
  if (s->ratings > 0 && !JsonDecimal(d, JsonMember(d, rating, "average"), &s->rating))
    s->rating = -1;
  if (s->rating < 1 || s->rating > 5) s->rating = -1;
  s->clearedByMaker = TrueOf(d, item, "cleared_by_maker") ? 1 : 0;
  return true;
}

}  // namespace

// Works in place and keeps the length. Bytes from 0x80 up are untouched, so multi-byte UTF-8
// characters survive.
void ShowableText(char* text) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; p++) {
    if (*p < 0x20 || *p == 0x7F) *p = ' ';
  }
}

int32_t ReadStageList(const char* text, int32_t size, ListedStage* stages, int32_t capacity) {
  const int32_t items = ItemsOf(text, size, "stages");
  if (items < 0) return -1;
  const JsonDocument& d = exchangeAnswer;
  int32_t count = 0;
  for (int32_t item = JsonFirstItem(d, items); item >= 0 && count < capacity;
       item = JsonNextItem(d, items, item)) {
    // One bad item fails the whole list, though earlier entries are already written; use the array
    // only up to a returned count. Items past capacity are neither read nor checked, and an empty
    // array gives 0.
    if (!ReadStage(d, item, &stages[count])) return -1;
    count++;
  }
  return count;
}

int32_t ReadLeaderboard(const char* text, int32_t size, const char* playerName, BoardEntry* entries,
                        int32_t capacity) {
  const int32_t items = ItemsOf(text, size, "runs");
  if (items < 0) return -1;
  const JsonDocument& d = exchangeAnswer;
  int32_t count = 0;
  for (int32_t item = JsonFirstItem(d, items); item >= 0 && count < capacity;
       item = JsonNextItem(d, items, item)) {
    if (JsonTypeOf(d, item) != JsonObject) return -1;
    BoardEntry& e = entries[count];
    TextOf(d, item, "id", e.run, sizeof e.run);
    if (!IsSha256Hex(e.run)) return -1;
    TextOf(d, item, "player", e.player, sizeof e.player);
    e.rank = BoundedOf(d, item, "rank", 1, INT32_MAX);
    // Without a usable rank the place in the list stands in: the third item gets 3.
    if (e.rank < 0) e.rank = count + 1;
    e.passes = IntegerOf(d, item, "passes");
    e.health = BoundedOf(d, item, "health", 0, 50);
    e.speed = BoundedOf(d, item, "speed", SlowestPace, FullPace);
    // Compares with the name as stored, after cutting and blanking. An empty playerName marks no
    // entry as the player's own.
    e.mine = playerName[0] && strcmp(playerName, e.player) == 0 ? 1 : 0;
    count++;
  }
  return count;
}

bool ReadRunState(const char* text, int32_t size, RunState* run) {
  *run = RunState{};
  // Set before parsing, so a failed read reports unknown passes and not a run of zero.
  run->passes = -1;
  if (!ReadJson(text, size, &exchangeAnswer) || JsonTypeOf(exchangeAnswer, 0) != JsonObject)
    return false;
  const JsonDocument& d = exchangeAnswer;
  // A longer word is cut and gets an ellipsis, so it can't match a known state by its beginning.
  char state[16];
  TextOf(d, 0, "state", state, sizeof state);
  run->state = strcmp(state, "pending") == 0    ? RunPending
               : strcmp(state, "verified") == 0 ? RunVerified
               : strcmp(state, "refused") == 0  ? RunRefused
                                                : RunUnknown;
  run->passes = IntegerOf(d, 0, "passes");
  run->health = BoundedOf(d, 0, "health", 0, 50);
  run->assisted = TrueOf(d, 0, "assisted") ? 1 : 0;
  TextOf(d, 0, "reason", run->reason, sizeof run->reason);
  return run->state != RunUnknown;
}

bool ReadStageVerdict(const char* text, int32_t size, StageVerdict* verdict) {
  *verdict = StageVerdict{};
  // Zero is a valid difficulty, row and column, so unknown has to be -1 from the start, also when
  // there is no finding.
  verdict->difficulty = verdict->findingRow = verdict->findingColumn = verdict->findingLine = -1;
  if (!ReadJson(text, size, &exchangeAnswer) || JsonTypeOf(exchangeAnswer, 0) != JsonObject)
    return false;
  const JsonDocument& d = exchangeAnswer;
  char state[16];
  TextOf(d, 0, "state", state, sizeof state);
  verdict->state = strcmp(state, "pending") == 0     ? VerdictPending
                   : strcmp(state, "listed") == 0    ? VerdictListed
                   : strcmp(state, "refused") == 0   ? VerdictRefused
                   : strcmp(state, "withdrawn") == 0 ? VerdictWithdrawn
                                                     : VerdictUnknown;
  TextOf(d, 0, "id", verdict->id, sizeof verdict->id);
  // An absent id is accepted, a malformed one is not. The state is already filled in by then, so
  // callers must go by the return value.
  if (verdict->id[0] && !IsSha256Hex(verdict->id)) return false;
  verdict->difficulty = BoundedOf(d, 0, "difficulty", 0, 100);
  verdict->clearedByMaker = TrueOf(d, 0, "cleared_by_maker") ? 1 : 0;
  TextOf(d, 0, "reason", verdict->reason, sizeof verdict->reason);
  const int32_t finding = JsonMember(d, 0, "finding");
  if (JsonTypeOf(d, finding) == JsonObject) {
    char file[24];
    TextOf(d, finding, "file", file, sizeof file);
    verdict->findingFile = strcmp(file, "stage.txt") == 0      ? FindingTiles
                           : strcmp(file, "enemypos.txt") == 0 ? FindingPlacement
                                                               : FindingNone;
    // Lines count from 1, rows and columns from 0.
    verdict->findingLine = BoundedOf(d, finding, "line", 1, INT32_MAX);
    verdict->findingRow = BoundedOf(d, finding, "row", 0, StageRows - 1);
    verdict->findingColumn = BoundedOf(d, finding, "column", 0, GridColumns - 1);
  }
  return verdict->state != VerdictUnknown;
}

bool ReadReason(const char* text, int32_t size, char* out, int32_t outSize) {
  out[0] = '\0';
  if (!ReadJson(text, size, &exchangeAnswer) || JsonTypeOf(exchangeAnswer, 0) != JsonObject)
    return false;
  TextOf(exchangeAnswer, 0, "reason", out, outSize);
  // The "error" member is only a fallback for a missing or empty "reason".
  if (!out[0]) TextOf(exchangeAnswer, 0, "error", out, outSize);
  return out[0] != '\0';
}

void FormatPasses(int64_t passes, char* out, int outSize) {
  if (passes < 0) {
    snprintf(out, outSize, "-:--.--");
    return;
  }
  // Sixty passes make a second. Multiplying first keeps the fraction, and the rest is cut off, not
  // rounded: 3725 passes give 6208 hundredths, shown as 1:02.08. Minutes run on past 59, as there
  // is no hours field.
  const int64_t hundredths = passes * 100 / 60;
  snprintf(out, outSize, "%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
           static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
}

// Appends at *used and moves it on, so calls can be chained on one buffer. The input length is
// size, so text needs no terminator.
bool JsonEscape(const char* text, int32_t size, char* out, int32_t outSize, int32_t* used) {
  for (int32_t i = 0; i < size; i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char escaped[8];
    int n = 0;
    if (c == '"' || c == '\\') {
      escaped[n++] = '\\';
      escaped[n++] = static_cast<char>(c);
    } else if (c == '\n') {
      escaped[n++] = '\\';
      escaped[n++] = 'n';
    } else if (c < 0x20 || c == 0x7f) {
      // Six characters and a terminator, which fit the eight bytes of escaped.
      n = snprintf(escaped, sizeof escaped, "\\u%04x", c);
    } else {
      escaped[n++] = static_cast<char>(c);
    }
    // Checked before copying, so an escape is never written in part and a byte remains for the
    // terminator. On false, out holds the characters that fitted but has not been terminated
    // again.
    if (*used + n >= outSize) return false;
    memcpy(out + *used, escaped, n);
    *used += n;
  }
  out[*used] = '\0';
  return true;
}

// The first member opens the object and later ones start with a comma; the closing brace is left
// to the caller. The value is escaped but name is written as it is, so it must need no escaping.
bool JsonMemberText(const char* name, const char* value, int32_t size, bool first, char* out,
                    int32_t outSize, int32_t* used) {
  const int n = snprintf(out + *used, outSize - *used, "%s\"%s\":\"", first ? "{" : ",", name);
  if (n < 0 || *used + n >= outSize) return false;
  *used += n;
  if (!JsonEscape(value, size, out, outSize - 1, used)) return false;
  out[(*used)++] = '"';
  out[*used] = '\0';
  return true;
}

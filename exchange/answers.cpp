// What the exchange answers, read into the game's fixed tables; and what
// the game sends it, written into fixed buffers. Every field is checked:
// a field of the wrong kind is unknown, never trusted.
#include <climits>
#include <cstdio>
#include <cstring>

#include "exchange/exchange.h"
#include "world/world.h"

JsonDocument exchangeAnswer;

namespace {

void TextOf(const JsonDocument& doc, int32_t object, const char* key, char* out, int32_t size) {
  if (!JsonText(doc, JsonMember(doc, object, key), out, size)) out[0] = '\0';
}

int64_t IntegerOf(const JsonDocument& doc, int32_t object, const char* key) {
  int64_t value = -1;
  return JsonInteger(doc, JsonMember(doc, object, key), &value) && value >= 0 ? value : -1;
}

double DecimalOf(const JsonDocument& doc, int32_t object, const char* key, double low,
                 double high) {
  double value = -1;
  return JsonDecimal(doc, JsonMember(doc, object, key), &value) && value >= low && value <= high
             ? value
             : -1;
}

// Ids of runs go into addresses: letters, digits, '-' and '_' only.
bool IsRunId(const char* id) {
  if (!id[0]) return false;
  for (const char* p = id; *p; p++) {
    const char c = *p;
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
          c == '_'))
      return false;
  }
  return true;
}

// The items of the array `key` of the answer's object.
int32_t ItemsOf(const char* text, int32_t size, const char* key) {
  if (!ReadJson(text, size, &exchangeAnswer)) return -1;
  const int32_t items = JsonMember(exchangeAnswer, 0, key);
  return JsonTypeOf(exchangeAnswer, items) == JsonArray ? items : -1;
}

}  // namespace

int32_t ReadStageList(const char* text, int32_t size, ListedStage* stages, int32_t capacity) {
  const int32_t items = ItemsOf(text, size, "stages");
  if (items < 0) return -1;
  const JsonDocument& d = exchangeAnswer;
  int32_t count = 0;
  for (int32_t item = JsonFirstItem(d, items); item >= 0 && count < capacity;
       item = JsonNextItem(d, items, item)) {
    if (JsonTypeOf(d, item) != JsonObject) return -1;
    ListedStage& s = stages[count];
    TextOf(d, item, "id", s.id, sizeof s.id);
    if (!IsSha256Hex(s.id)) return -1;  // it goes into addresses and file names
    TextOf(d, item, "title", s.title, sizeof s.title);
    TextOf(d, item, "maker", s.maker, sizeof s.maker);
    const int64_t shipped = IntegerOf(d, item, "shipped");
    s.shipped = shipped >= 1 && shipped <= LastStage ? static_cast<int32_t>(shipped) : 0;
    s.difficulty = DecimalOf(d, item, "difficulty", 0, 1);
    s.plays = IntegerOf(d, item, "plays");
    s.bestPasses = IntegerOf(d, item, "best_passes");
    s.rating = DecimalOf(d, item, "rating", 1, 5);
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
    if (!IsRunId(e.run)) return -1;
    TextOf(d, item, "player", e.player, sizeof e.player);
    e.passes = IntegerOf(d, item, "passes");
    const int64_t health = IntegerOf(d, item, "health");
    e.health = health >= 0 && health <= 50 ? static_cast<int32_t>(health) : -1;
    e.mine = playerName[0] && strcmp(playerName, e.player) == 0 ? 1 : 0;
    count++;
  }
  return count;
}

void FormatPasses(int64_t passes, char* out, int outSize) {
  if (passes < 0) {
    snprintf(out, outSize, "-:--.--");
    return;
  }
  const int64_t hundredths = passes * 100 / 60;
  snprintf(out, outSize, "%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
           static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
}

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
      n = snprintf(escaped, sizeof escaped, "\\u%04x", c);
    } else {
      escaped[n++] = static_cast<char>(c);
    }
    if (*used + n >= outSize) return false;
    memcpy(out + *used, escaped, n);
    *used += n;
  }
  out[*used] = '\0';
  return true;
}

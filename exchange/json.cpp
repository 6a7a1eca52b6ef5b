// The exchange's answers are JSON: read in place into a fixed table of
// tokens (nothing is copied or allocated), strictly by the grammar, with a
// bound on the depth and on the tokens, so a hostile answer is refused as
// malformed rather than read past or recursed into without end.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "exchange/exchange.h"

namespace {

// Parses in one recursive descent: ReadJson starts ReadValue, which picks a reader by the first
// character, and containers call it again for what they hold. Tokens land in document order, a
// container before its contents, and each token's "after" gives the index just past its whole
// subtree. The lookups step from sibling to sibling by it, and the getters decode a token's span
// when asked. Tokens hold offsets into the caller's text, so that text must stay alive and
// unchanged while the document is used.
struct JsonReader {
  const char* text;
  int32_t size, at;
  JsonDocument* doc;
};

void SkipSpace(JsonReader* r) {
  while (r->at < r->size) {
    const char c = r->text[r->at];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    r->at++;
  }
}

// Returns -1 once the table is full. "after" begins as index + 1, which is already right for a
// scalar; ReadContainer overwrites it, and each reader sets "end" when it finishes.
int32_t NewToken(JsonReader* r, JsonType type, int32_t start) {
  if (r->doc->count >= MaxJsonTokens) return -1;
  const int32_t index = r->doc->count++;
  r->doc->tokens[index] = JsonToken{type, start, start, index + 1};
  return index;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool ReadString(JsonReader* r, JsonType type) {
  // The span starts past the opening quote and ends before the closing one; escapes stay raw in it
  // until JsonText decodes them.
  const int32_t token = NewToken(r, type, r->at + 1);
  if (token < 0) return false;
  r->at++;  // the opening quote
  while (r->at < r->size) {
    // Unsigned, so UTF-8 bytes from 0x80 up are not taken for negative values and refused as
    // control characters below.
    const unsigned char c = static_cast<unsigned char>(r->text[r->at]);
    if (c == '"') {
      r->doc->tokens[token].end = r->at++;
      return true;
    }
    if (c < 0x20) return false;
    if (c == '\\') {
      if (++r->at >= r->size) return false;
      const char e = r->text[r->at];
      if (e == 'u') {
        // Here "at" is on the u, so the last hex digit sits at at + 4 and must lie inside the
        // text.
        if (r->at + 4 >= r->size) return false;
        for (int i = 1; i <= 4; i++)
          if (!IsHex(r->text[r->at + i])) return false;
        // Stops on the last hex digit; the shared step below moves past it.
        r->at += 4;
      } else if (!strchr("\"\\/bfnrt", e)) {
        return false;
      }
    }
    r->at++;
  }
  return false;
}

bool ReadNumber(JsonReader* r) {
  const int32_t start = r->at;
  const int32_t token = NewToken(r, JsonNumber, start);
  if (token < 0) return false;
  auto digit = [r] { return r->at < r->size && r->text[r->at] >= '0' && r->text[r->at] <= '9'; };
  if (r->at < r->size && r->text[r->at] == '-') r->at++;
  if (!digit()) return false;
  // A leading zero stands alone: "012" ends as 0, and the caller then refuses the 1 where it wants
  // a comma, a bracket or the end.
  if (r->text[r->at] == '0') {
    r->at++;
  } else {
    while (digit()) r->at++;
  }
  if (r->at < r->size && r->text[r->at] == '.') {
    r->at++;
    if (!digit()) return false;
    while (digit()) r->at++;
  }
  if (r->at < r->size && (r->text[r->at] == 'e' || r->text[r->at] == 'E')) {
    r->at++;
    if (r->at < r->size && (r->text[r->at] == '+' || r->text[r->at] == '-')) r->at++;
    if (!digit()) return false;
    while (digit()) r->at++;
  }
  r->doc->tokens[token].end = r->at;
  return true;
}

bool ReadWord(JsonReader* r, const char* word, JsonType type) {
  const int32_t length = static_cast<int32_t>(strlen(word));
  if (r->size - r->at < length || memcmp(r->text + r->at, word, length) != 0) return false;
  const int32_t token = NewToken(r, type, r->at);
  if (token < 0) return false;
  r->at += length;
  r->doc->tokens[token].end = r->at;
  return true;
}

bool ReadValue(JsonReader* r, int depth);

// An object's members or an array's items, up to the closing bracket.
bool ReadContainer(JsonReader* r, int depth, bool object) {
  const int32_t token = NewToken(r, object ? JsonObject : JsonArray, r->at);
  // The outermost container has depth 0, so at most MaxJsonDepth of them nest, which bounds the
  // recursion.
  if (token < 0 || depth >= MaxJsonDepth) return false;
  const char close = object ? '}' : ']';
  r->at++;
  SkipSpace(r);
  // Empty containers are settled here, so the loop can demand a value after every comma: "[1,]"
  // fails because ReadValue meets the bracket.
  if (r->at < r->size && r->text[r->at] == close) {
    r->at++;
  } else {
    for (;;) {
      SkipSpace(r);
      if (object) {
        if (r->at >= r->size || r->text[r->at] != '"' || !ReadString(r, JsonString)) return false;
        SkipSpace(r);
        if (r->at >= r->size || r->text[r->at] != ':') return false;
        r->at++;
      }
      if (!ReadValue(r, depth + 1)) return false;
      SkipSpace(r);
      if (r->at >= r->size) return false;
      const char c = r->text[r->at++];
      if (c == close) break;
      if (c != ',') return false;
    }
  }
  r->doc->tokens[token].end = r->at;
  // For {"a":1} the object is token 0, the key 1 and the number 2, so "after" becomes 3.
  r->doc->tokens[token].after = r->doc->count;
  return true;
}

bool ReadValue(JsonReader* r, int depth) {
  SkipSpace(r);
  if (r->at >= r->size) return false;
  switch (r->text[r->at]) {
    case '{': return ReadContainer(r, depth, true);
    case '[': return ReadContainer(r, depth, false);
    case '"': return ReadString(r, JsonString);
    case 't': return ReadWord(r, "true", JsonTrue);
    case 'f': return ReadWord(r, "false", JsonFalse);
    case 'n': return ReadWord(r, "null", JsonNull);
    // Any other character lands here too, and is refused for want of a digit.
    default: return ReadNumber(r);
  }
}

// Needs a character IsHex accepted. Setting 0x20 lowers a capital: 'B' becomes 'b', giving 11.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

uint32_t FourHex(const char* p) {
  return static_cast<uint32_t>(HexValue(p[0]) << 12 | HexValue(p[1]) << 8 | HexValue(p[2]) << 4 |
                               HexValue(p[3]));
}

// Appends a code point as UTF-8; false when it does not fit.
bool PutCodePoint(uint32_t code, char* out, int32_t outSize, int32_t* used) {
  char bytes[4];
  int n = 0;
  if (code < 0x80) {
    bytes[n++] = static_cast<char>(code);
  } else if (code < 0x800) {
    // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    bytes[n++] = static_cast<char>(0xC0 | code >> 6);
    bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | code >> 12);
    bytes[n++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | code >> 18);
    bytes[n++] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
  }
  // Using >= keeps a byte free for the terminator, and checking before the copy means a character
  // goes in whole or not at all.
  if (*used + n >= outSize) return false;
  memcpy(out + *used, bytes, n);
  *used += n;
  return true;
}

}  // namespace

bool ReadJson(const char* text, int32_t size, JsonDocument* doc) {
  doc->text = text;
  doc->count = 0;
  JsonReader r = {text, size, 0, doc};
  // A failed read leaves no tokens, so every later lookup finds JsonNone instead of a half-built
  // tree.
  if (!text || size <= 0 || !ReadValue(&r, 0)) return doc->count = 0, false;
  SkipSpace(&r);
  if (r.at != size) return doc->count = 0, false;
  return true;
}

// Accepts any index, so the -1 of a failed lookup can be passed straight on to another lookup or
// getter.
JsonType JsonTypeOf(const JsonDocument& doc, int32_t token) {
  return token >= 0 && token < doc.count ? static_cast<JsonType>(doc.tokens[token].type) : JsonNone;
}

int32_t JsonMember(const JsonDocument& doc, int32_t object, const char* key) {
  if (JsonTypeOf(doc, object) != JsonObject) return -1;
  const int32_t length = static_cast<int32_t>(strlen(key));
  // k is a key and k + 1 its value, whose "after" is the next key, so keys of nested objects are
  // never compared. Of duplicate keys the first wins.
  for (int32_t k = object + 1; k < doc.tokens[object].after; k = doc.tokens[k + 1].after) {
    const JsonToken& name = doc.tokens[k];
    // Keys the game looks for need no escapes, so a key with one is another key.
    if (name.end - name.start == length && memcmp(doc.text + name.start, key, length) == 0)
      return k + 1;
  }
  return -1;
}

int32_t JsonFirstItem(const JsonDocument& doc, int32_t array) {
  if (JsonTypeOf(doc, array) != JsonArray) return -1;
  // An empty array's "after" is array + 1, which gives -1.
  return array + 1 < doc.tokens[array].after ? array + 1 : -1;
}

// The item must come from JsonFirstItem or an earlier call on the same array. In [1,[2,3],4] the
// inner array is token 2 with "after" 5, so the next item is token 5, the 4.
int32_t JsonNextItem(const JsonDocument& doc, int32_t array, int32_t item) {
  if (JsonTypeOf(doc, array) != JsonArray || item <= array) return -1;
  const int32_t next = doc.tokens[item].after;
  return next < doc.tokens[array].after ? next : -1;
}

// When it returns false with room in the buffer, out still holds a terminated string: whatever was
// decoded before the trouble.
bool JsonText(const JsonDocument& doc, int32_t token, char* out, int32_t outSize) {
  if (outSize <= 0) return false;
  out[0] = '\0';
  if (JsonTypeOf(doc, token) != JsonString) return false;
  const char* p = doc.text + doc.tokens[token].start;
  const char* end = doc.text + doc.tokens[token].end;
  int32_t used = 0;
  while (p < end) {
    if (*p != '\\') {
      if (used + 1 >= outSize) return out[used] = '\0', false;
      out[used++] = *p++;
      continue;
    }
    // ReadString has already checked the escapes, so the letter and any four hex digits are read
    // without testing against the end.
    const char e = p[1];
    p += 2;
    uint32_t code = 0;
    switch (e) {
      case 'b': code = '\b'; break;
      case 'f': code = '\f'; break;
      case 'n': code = '\n'; break;
      case 'r': code = '\r'; break;
      case 't': code = '\t'; break;
      case 'u':
        code = FourHex(p);
        p += 4;
        if (code >= 0xD800 && code < 0xDC00) {  // a pair's first half needs its second
          if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return out[used] = '\0', false;
          const uint32_t low = FourHex(p + 2);
          if (low < 0xDC00 || low >= 0xE000) return out[used] = '\0', false;
          // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          p += 6;
        } else if (code >= 0xDC00 && code < 0xE000) {
          return out[used] = '\0', false;
        }
        break;
      default: code = static_cast<unsigned char>(e);  // " \ /
    }
    // An escaped zero is refused, as it would end the C string early.
    if (code == 0 || !PutCodePoint(code, out, outSize, &used)) return out[used] = '\0', false;
  }
  out[used] = '\0';
  return true;
}

bool JsonInteger(const JsonDocument& doc, int32_t token, int64_t* value) {
  if (JsonTypeOf(doc, token) != JsonNumber) return false;
  const JsonToken& t = doc.tokens[token];
  char digits[24];
  const int32_t length = t.end - t.start;
  if (length >= static_cast<int32_t>(sizeof digits)) return false;
  // Copied out because strtoll needs a terminator, which the text in place does not have after a
  // number.
  memcpy(digits, doc.text + t.start, length);
  digits[length] = '\0';
  // Refuses by spelling, not by value: 1.0 and 1e3 are no integers here.
  if (strpbrk(digits, ".eE")) return false;
  char* rest = nullptr;
  const long long n = strtoll(digits, &rest, 10);
  // strtoll clamps to a limit on overflow, so a limit from 19 or more characters counts as
  // overflow; the limits themselves are refused with it.
  if (*rest != '\0' || (length >= 19 && (n == LLONG_MAX || n == LLONG_MIN))) return false;
  *value = n;
  return true;
}

bool JsonDecimal(const JsonDocument& doc, int32_t token, double* value) {
  if (JsonTypeOf(doc, token) != JsonNumber) return false;
  const JsonToken& t = doc.tokens[token];
  char digits[40];
  const int32_t length = t.end - t.start;
  // At most 39 characters fit beside the terminator; a longer number is refused rather than cut,
  // which could change its value.
  if (length >= static_cast<int32_t>(sizeof digits)) return false;
  memcpy(digits, doc.text + t.start, length);
  digits[length] = '\0';
  *value = strtod(digits, nullptr);
  return true;
}

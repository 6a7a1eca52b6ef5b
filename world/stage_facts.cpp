// A stage's facts (title, author, look) in the comment lines at the top of
// its tile file: read without touching anything else, and rewritten line by
// line so every other comment stays where it stood.
#include <cstdio>
#include <cstring>

#include "world/world.h"

namespace {

const char* const FactKeys[] = {"title", "author", "look"};
enum Fact : int32_t { FactTitle, FactAuthor, FactLook, FactCount };

// One line of the header: [start, end), the line feed not included.
struct Span {
  int32_t start, end;
};

// The fact a comment line states, with its value's span; -1 for none.
int32_t FactOfLine(const char* text, Span line, Span* value) {
  int32_t at = line.start;
  if (at >= line.end || text[at] != '/') return -1;
  at++;
  while (at < line.end && text[at] == ' ') at++;
  for (int32_t fact = 0; fact < FactCount; fact++) {
    const int32_t length = static_cast<int32_t>(strlen(FactKeys[fact]));
    if (line.end - at <= length || memcmp(text + at, FactKeys[fact], length) != 0 ||
        text[at + length] != ':') {
      continue;
    }
    int32_t from = at + length + 1, to = line.end;
    while (from < to && text[from] == ' ') from++;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\r')) to--;
    *value = Span{from, to};
    return fact;
  }
  return -1;
}

// Calls `each` for every line of the comment lines at the top of `text`
// (a UTF-8 byte-order mark before them skipped); returns where they end.
template <typename Each>
int32_t EachHeaderLine(const char* text, int32_t size, Each each) {
  int32_t at = size >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  while (at < size && text[at] == '/') {
    Span line = {at, at};
    while (line.end < size && text[line.end] != '\n') line.end++;
    each(line);
    at = line.end < size ? line.end + 1 : line.end;
  }
  return at;
}

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool LookFromText(const char* text, int32_t length, int32_t* look) {
  if (length < 1 || length > 2) return false;
  int32_t n = 0;
  for (int32_t i = 0; i < length; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  if (n < 1 || n > LastStage) return false;
  *look = n;
  return true;
}

// The line a fact is written as, into out; its length, or -1.
int32_t FactLine(int32_t fact, const StageFacts& facts, char* out, int32_t outSize) {
  int written = 0;
  if (fact == FactLook) {
    written = snprintf(out, outSize, "/ look: %d\n", facts.look);
  } else {
    written = snprintf(out, outSize, "/ %s: %s\n", FactKeys[fact],
                       fact == FactTitle ? facts.title : facts.author);
  }
  return written >= 0 && written < outSize ? written : -1;
}

bool Said(int32_t fact, const StageFacts& facts) {
  return fact == FactLook ? facts.look >= 1 && facts.look <= LastStage
                          : (fact == FactTitle ? facts.title : facts.author)[0] != '\0';
}

}  // namespace

bool StageFactFit(const char* text, char* why, int32_t whySize) {
  const int32_t length = static_cast<int32_t>(strlen(text));
  if (length >= StageFactBytes) {
    snprintf(why, whySize, "longer than %d bytes", StageFactBytes - 1);
    return false;
  }
  for (int32_t i = 0; i < length;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      snprintf(why, whySize, "a control character (byte %d)", i + 1);
      return false;
    }
    // UTF-8: the sequence's length from its first byte, every other byte a
    // continuation; no overlong two-byte forms, nothing past U+10FFFF.
    const int32_t count = c < 0x80                ? 1
                          : c >= 0xC2 && c < 0xE0 ? 2
                          : c >= 0xE0 && c < 0xF0 ? 3
                          : c >= 0xF0 && c < 0xF5 ? 4
                                                  : 0;
    bool whole = count > 0 && i + count <= length;
    for (int32_t k = 1; whole && k < count; k++) whole = Continuation(text[i + k]);
    if (whole && count == 3) {
      const unsigned char d = static_cast<unsigned char>(text[i + 1]);
      whole = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
    }
    if (whole && count == 4) {
      const unsigned char d = static_cast<unsigned char>(text[i + 1]);
      whole = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
    }
    if (!whole) {
      snprintf(why, whySize, "not UTF-8 text (byte %d)", i + 1);
      return false;
    }
    i += count;
  }
  return true;
}

void ReadStageFacts(const char* text, int32_t size, StageFacts* facts) {
  memset(facts, 0, sizeof *facts);
  if (!text || size <= 0) return;
  EachHeaderLine(text, size, [&](Span line) {
    Span value;
    const int32_t fact = FactOfLine(text, line, &value);
    if (fact < 0) return;
    const int32_t length = value.end - value.start;
    if (fact == FactLook) {
      LookFromText(text + value.start, length, &facts->look);
      return;
    }
    char* out = fact == FactTitle ? facts->title : facts->author;
    if (length >= StageFactBytes) return;
    char candidate[StageFactBytes];
    memcpy(candidate, text + value.start, static_cast<size_t>(length));
    candidate[length] = '\0';
    char why[64];
    if (StageFactFit(candidate, why, sizeof why)) memcpy(out, candidate, length + 1);
  });
}

int32_t SetStageFacts(const char* header, int32_t length, const StageFacts& facts, char* out,
                      int32_t outSize) {
  int32_t used = 0;
  bool failed = false;
  bool written[FactCount] = {};
  auto put = [&](const char* bytes, int32_t count) {
    if (count < 0 || used + count > outSize) {
      failed = true;
      return;
    }
    memcpy(out + used, bytes, static_cast<size_t>(count));
    used += count;
  };
  auto putFact = [&](int32_t fact) {
    char line[StageFactBytes + 32];
    written[fact] = true;
    if (Said(fact, facts)) put(line, FactLine(fact, facts, line, sizeof line));
  };
  const int32_t end = EachHeaderLine(header, length, [&](Span line) {
    Span value;
    const int32_t fact = FactOfLine(header, line, &value);
    const int32_t next = line.end < length ? line.end + 1 : line.end;
    if (fact < 0 || written[fact]) {
      // Another comment stays as it is; a second line of one fact goes.
      if (fact < 0) put(header + line.start, next - line.start);
      return;
    }
    putFact(fact);
  });
  // A header whose last line has no line feed gets one before what is added.
  if (used > 0 && out[used - 1] != '\n' && !failed) {
    bool adding = false;
    for (int32_t fact = 0; fact < FactCount; fact++) adding |= !written[fact] && Said(fact, facts);
    if (adding) put("\n", 1);
  }
  for (int32_t fact = 0; fact < FactCount; fact++) {
    if (!written[fact]) putFact(fact);
  }
  put(header + end, length - end);  // whatever followed the comment lines
  return failed ? -1 : used;
}

int32_t StageLookOf(const StageFacts& facts, int32_t numberInName) {
  if (facts.look >= 1 && facts.look <= LastStage) return facts.look;
  return numberInName >= 1 && numberInName <= LastStage ? numberInName : 1;
}

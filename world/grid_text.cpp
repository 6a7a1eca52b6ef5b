// The grid files' reader, shared by the stage and placement files and the
// stage checker: comma- and line-separated whole numbers read as the game
// has always read them, with an observer that hears of every token.
#include "world/world.h"

namespace {

bool IsEnd(int byte) { return static_cast<signed char>(byte) == -1; }

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Text to integer the way the standard conversion reads it: leading white
// space, an optional sign, then decimal digits up to the first other
// character. Values beyond 32 bits saturate instead of overflowing.
int32_t TokenValue(const char* text, bool* hasDigits) {
  while (IsSpace(*text)) text++;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') text++;
  int64_t magnitude = 0;
  *hasDigits = false;
  for (; *text >= '0' && *text <= '9'; text++) {
    *hasDigits = true;
    magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) magnitude = int64_t{INT32_MAX} + 1;
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// The token being built, and who hears about every token.
struct Tokenizer {
  char text[GridTokenLength + 1];
  int length;
  bool cut;
  int32_t line;
  GridTokenObserver observer;
  void* context;
};

void AppendChar(Tokenizer& token, char c) {
  if (token.length < GridTokenLength) {
    token.text[token.length++] = c;
  } else {
    token.cut = true;
  }
}

void ClearToken(Tokenizer& token) { token.length = 0, token.cut = false; }

// Sends the pending token to the observer and starts a new one.
void ReportToken(Tokenizer& token, char separator, int32_t value, int32_t cell, bool hasDigits,
                 bool endedByFF) {
  if (token.observer) {
    GridToken seen;
    seen.value = value;
    seen.cell = cell;
    seen.line = token.line;
    seen.separator = separator;
    seen.empty = token.length == 0;
    seen.hasDigits = hasDigits;
    seen.cut = token.cut;
    seen.endedByFF = endedByFF;
    seen.text = token.text;
    token.observer(seen, token.context);
  }
  ClearToken(token);
}

void DropToken(Tokenizer& token, char separator, bool endedByFF) {
  token.text[token.length] = '\0';
  bool hasDigits = false;
  int32_t value = token.observer ? TokenValue(token.text, &hasDigits) : 0;
  ReportToken(token, separator, value, -1, hasDigits, endedByFF);
}

// Where the tokenizer's bytes come from: a data file, or text in memory.
struct ByteSource {
  int file;  // 0 for text in memory
  const char* text;
  int32_t size, at;
};

int NextByte(ByteSource& source) {
  if (source.file != 0) return ReadDataChar(source.file);
  return source.at < source.size ? static_cast<unsigned char>(source.text[source.at++]) : -1;
}

void ReadGrid(ByteSource& source, int32_t* grid, int32_t cellCount, GridTokenObserver observer,
              void* context) {
  if (!grid || cellCount < 0) cellCount = 0;

  Tokenizer token;
  ClearToken(token);
  token.line = 1;
  token.observer = observer;
  token.context = context;
  int32_t nextCell = 0;
  bool endedByFF = false;

  for (;;) {
    // Read as a signed 8-bit character: the end (-1) and a 0xFF byte look alike.
    int byte = NextByte(source);
    char c = static_cast<char>(static_cast<signed char>(byte));
    if (IsEnd(byte)) {
      endedByFF = byte != -1;
      break;
    }
    if (c == '/') {
      // A comment drops the token begun before it and runs to its line feed,
      // which ends nothing: a comment line yields no value.
      if (token.length > 0) DropToken(token, '/', false);
      ClearToken(token);
      do {
        byte = NextByte(source);
      } while (byte != '\n' && !IsEnd(byte));
      if (byte != '\n') {
        endedByFF = byte != -1;
        break;
      }
      token.line++;
      continue;
    }
    if (c == ',' || c == '\n') {
      token.text[token.length] = '\0';
      bool hasDigits;
      int32_t value = TokenValue(token.text, &hasDigits);
      int32_t cell = -1;
      if (nextCell < cellCount) {
        cell = nextCell++;
        grid[cell] = value;
      }
      ReportToken(token, c, value, cell, hasDigits, false);
      if (c == '\n') token.line++;
      continue;
    }
    AppendChar(token, c);
  }
  DropToken(token, '\0', endedByFF);  // the token being built at the end is lost
}

}  // namespace

bool ReadGridFile(const char* path, int32_t* grid, int32_t cellCount, GridTokenObserver observer,
                  void* context) {
  ByteSource source = {OpenDataFile(path, 0), nullptr, 0, 0};
  if (source.file == 0) return false;
  ReadGrid(source, grid, cellCount, observer, context);
  CloseDataFile(source.file);
  return true;
}

void ReadGridText(const char* text, int32_t size, int32_t* grid, int32_t cellCount,
                  GridTokenObserver observer, void* context) {
  ByteSource source = {0, text, text && size > 0 ? size : 0, 0};
  ReadGrid(source, grid, cellCount, observer, context);
}

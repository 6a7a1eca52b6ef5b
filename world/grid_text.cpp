// The grid files' reader, shared by the stage and placement files and the
// stage checker: comma- and line-separated whole numbers read as the game
// has always read them, with an observer that hears of every token.
#include <cstdio>
#include <cstring>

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
  int32_t start;     // where the token began in the source
  int32_t position;  // bytes of the source read so far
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
    seen.offset = token.start;
    // Up to its separator (which is the byte just read), or to the end.
    seen.rawLength = token.position - token.start - (separator ? 1 : 0);
    token.observer(seen, token.context);
  }
  ClearToken(token);
  token.start = token.position;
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
  token.start = token.position = 0;
  token.observer = observer;
  token.context = context;
  int32_t nextCell = 0;
  bool endedByFF = false;

  for (;;) {
    // Read as a signed 8-bit character: the end (-1) and a 0xFF byte look alike.
    int byte = NextByte(source);
    char c = static_cast<char>(static_cast<signed char>(byte));
    if (!IsEnd(byte)) token.position++;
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
        if (!IsEnd(byte)) token.position++;
      } while (byte != '\n' && !IsEnd(byte));
      if (byte != '\n') {
        endedByFF = byte != -1;
        break;
      }
      token.line++;
      token.start = token.position;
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

// ---- the stage files' form ----

namespace {

constexpr int32_t MostPerValue = 12;  // "-2147483648" and its separator

// The number and its separator.
int32_t PutNumber(int32_t value, char separator, char* out) {
  char digits[12];
  int32_t n = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  int32_t used = 0;
  if (value < 0) out[used++] = '-';
  while (n > 0) out[used++] = digits[--n];
  out[used++] = separator;
  return used;
}

// A line feed after every 129th value and the last, a comma after the rest.
char SeparatorAfter(int32_t cell, int32_t cellCount) {
  return (cell + 1) % GridColumns == 0 || cell + 1 == cellCount ? '\n' : ',';
}

}  // namespace

int32_t StageFileHeaderLength(const char* text, int32_t size) {
  int32_t at = 0;
  while (at < size && text[at] == '/') {
    while (at < size && text[at] != '\n') at++;
    if (at < size) at++;
  }
  return at;
}

int32_t WriteGridValues(const int32_t* values, int32_t count, char* out) {
  int32_t used = 0;
  for (int32_t i = 0; i < count; i++)
    used += PutNumber(values[i], SeparatorAfter(i, count), out + used);
  return used;
}

int32_t StageFileTextMost(const StageFileParts& parts) {
  const int32_t after = parts.after && parts.afterCount > 0 ? parts.afterCount : 0;
  return (parts.header ? parts.headerLength : 0) + (StageCells + after) * MostPerValue;
}

int32_t WriteStageFile(const StageFileParts& parts, const int32_t* grid, char* out,
                       int32_t outSize) {
  if (!grid || !out || outSize < StageFileTextMost(parts)) return 0;
  int32_t used = 0;
  if (parts.header && parts.headerLength > 0) {
    memcpy(out, parts.header, static_cast<size_t>(parts.headerLength));
    used = parts.headerLength;
  }
  used += WriteGridValues(grid, StageCells, out + used);
  if (parts.after && parts.afterCount > 0) {
    used += WriteGridValues(parts.after, parts.afterCount, out + used);
  }
  return used;
}

int32_t WriteStageRows(const int32_t* grid, char* out, int32_t outSize) {
  return WriteStageFile(StageFileParts{nullptr, 0, nullptr, 0}, grid, out, outSize);
}

// ---- writing a stage-format text back ----

namespace {

// A token of the text that went into a cell of the stage.
struct CellSpan {
  int32_t offset, length, value;
};

// What a text holds, as the reader sees it: the spans of the first
// cellCount values, the pending token at its end, and the comments between.
struct TextPieces {
  CellSpan cells[StageCells];
  int32_t found;      // cells the text gives
  int32_t pendingAt;  // where a token cut off by the end begins; -1 for none
  int32_t lastEnd;    // just past the last separator of a value
  int32_t cellCount;
};

void CollectPieces(const GridToken& token, void* context) {
  TextPieces& pieces = *static_cast<TextPieces*>(context);
  if (token.cell >= 0 && token.cell < pieces.cellCount) {
    pieces.cells[token.cell] = {token.offset, token.rawLength, token.value};
    pieces.found = token.cell + 1;
  }
  if (token.separator == ',' || token.separator == '\n') {
    pieces.lastEnd = token.offset + token.rawLength + 1;
  }
  if (token.separator == 0 && token.rawLength > 0) pieces.pendingAt = token.offset;
}

void FindPieces(const char* text, int32_t size, int32_t cellCount, TextPieces* pieces) {
  pieces->found = 0;
  pieces->pendingAt = -1;
  pieces->lastEnd = 0;
  pieces->cellCount = cellCount;
  int32_t scratch[StageCells];
  ReadGridText(text, size, scratch, cellCount, CollectPieces, pieces);
}

// Bytes into a buffer that counts what did not fit.
struct Out {
  char* bytes;
  int32_t size, used;
  bool full;
  void Put(const char* from, int32_t n) {
    if (n <= 0) return;
    if (used + n > size) {
      full = true;
      return;
    }
    memcpy(bytes + used, from, static_cast<size_t>(n));
    used += n;
  }
  // A value and its separator, as the stage writer writes them.
  void PutValue(int32_t value, char separator) {
    char number[MostPerValue];
    Put(number, PutNumber(value, separator, number));
  }
};

}  // namespace

int32_t WriteGridKeeping(const char* text, int32_t size, const int32_t* values, int32_t cellCount,
                         char* out, int32_t outSize) {
  if (cellCount < 0 || cellCount > StageCells || size < 0) return -1;
  static_assert(sizeof(TextPieces) < 64 * 1024, "on the stack");
  TextPieces pieces;
  FindPieces(text, size, cellCount, &pieces);
  Out o = {out, outSize, 0, false};
  int32_t at = 0;
  for (int32_t cell = 0; cell < pieces.found; cell++) {
    const CellSpan& span = pieces.cells[cell];
    o.Put(text + at, span.offset - at);
    if (values[cell] == span.value) {
      o.Put(text + span.offset, span.length);
    } else {
      // The new number where the old one stood, the spaces about it kept.
      int32_t lead = 0, trail = 0;
      while (lead < span.length && IsSpace(text[span.offset + lead])) lead++;
      while (trail < span.length - lead && IsSpace(text[span.offset + span.length - 1 - trail]))
        trail++;
      o.Put(text + span.offset, lead);
      char number[MostPerValue];
      o.Put(number, PutNumber(values[cell], ',', number) - 1);  // the number alone
      o.Put(text + span.offset + span.length - trail, trail);
    }
    at = span.offset + span.length;
  }
  // Cells the text lacks: added after it only when one of them is not empty.
  int32_t last = cellCount - 1;
  while (last >= pieces.found && values[last] == 0) last--;
  if (last < pieces.found) {
    o.Put(text + at, size - at);
    return o.full ? -1 : o.used;
  }
  // A token cut off by the end would become a value: the new one takes it.
  const int32_t end = pieces.pendingAt >= 0 ? pieces.pendingAt : size;
  o.Put(text + at, end - at);
  if (pieces.pendingAt < 0 && end > 0 && text[end - 1] != '\n' && text[end - 1] != ',') {
    o.Put("\n", 1);  // the end of a comment, or of a value the reader dropped
  }
  for (int32_t cell = pieces.found; cell < cellCount; cell++) {
    o.PutValue(values[cell], SeparatorAfter(cell, cellCount));
  }
  return o.full ? -1 : o.used;
}

int32_t WriteGridRowsKeepingComments(const char* text, int32_t size, const int32_t* values,
                                     int32_t cellCount, const int32_t* extra, int32_t extraCount,
                                     char* out, int32_t outSize) {
  if (cellCount < 0 || cellCount > StageCells || size < 0 || extraCount < 0) return -1;
  TextPieces pieces;
  FindPieces(text, size, cellCount, &pieces);
  Out o = {out, outSize, 0, false};
  int32_t row = 0;  // rows written so far
  auto putRowsUpTo = [&](int32_t rowEnd) {
    for (; row < rowEnd && row * GridColumns < cellCount; row++) {
      for (int32_t c = row * GridColumns; c < (row + 1) * GridColumns && c < cellCount; c++) {
        o.PutValue(values[c], SeparatorAfter(c, cellCount));
      }
    }
  };
  // Each comment, from its '/' to the end of its line, becomes a line of its
  // own before the row that follows the values read before it.
  int32_t cell = 0;  // cells whose token begins before the place looked at
  for (int32_t lineStart = 0; lineStart < size;) {
    const char* newline = static_cast<const char*>(
        memchr(text + lineStart, '\n', static_cast<size_t>(size - lineStart)));
    const int32_t lineEnd = newline ? static_cast<int32_t>(newline - text) : size;
    const char* slash = static_cast<const char*>(
        memchr(text + lineStart, '/', static_cast<size_t>(lineEnd - lineStart)));
    if (slash) {
      const int32_t from = static_cast<int32_t>(slash - text);
      while (cell < pieces.found && pieces.cells[cell].offset < from) cell++;
      putRowsUpTo((cell + GridColumns - 1) / GridColumns);
      o.Put(text + from, lineEnd - from);
      o.Put("\n", 1);
    }
    while (cell < pieces.found && pieces.cells[cell].offset <= lineEnd) cell++;
    lineStart = lineEnd + 1;
  }
  putRowsUpTo(GridRows);
  for (int32_t i = 0; i < extraCount; i++) o.PutValue(extra[i], SeparatorAfter(i, extraCount));
  return o.full ? -1 : o.used;
}

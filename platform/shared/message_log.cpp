// The on-screen message log's lines (see message_log.h).
#include "platform/shared/message_log.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/shared/stderr_lines.h"

namespace {

// Gathers printed text into lines kept in a ring that reuses its oldest row when full.
// LogScreenMessage formats the text, Append collects it in partial until a newline makes
// CommitLine copy it into the ring, and MessageLogLine reads the ring first and partial last. This
// state is shared without a lock.
char lines[MessageLogLines][MessageLogLineLength];
int oldest;
int count;
char partial[MessageLogLineLength];
int partialLength;

// `length` shortened so that the text does not end inside a UTF-8 character
// (as it may after being cut to fit a buffer).
int WholeUtf8Length(const char* text, int length) {
  int start = length;
  while (start > 0 && (static_cast<uint8_t>(text[start - 1]) & 0xC0) == 0x80) start--;
  if (start == 0) return length;
  uint8_t lead = static_cast<uint8_t>(text[start - 1]);
  // If the text ends in E2 82, the lead byte needs 3 bytes and only 2 are there, so both are
  // dropped.
  int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length - (start - 1) < need ? start - 1 : length;
}

void CommitLine() {
  int length = WholeUtf8Length(partial, partialLength);
  int slot = (oldest + count) % MessageLogLines;
  if (count == MessageLogLines) {
    // With oldest at 23, the new line takes row 23 and oldest wraps to 0.
    slot = oldest;
    oldest = (oldest + 1) % MessageLogLines;
  } else {
    count++;
  }
  memcpy(lines[slot], partial, length);
  lines[slot][length] = '\0';
  partialLength = 0;
}

void Append(const char* text) {
  for (const char* c = text; *c; c++) {
    if (*c == '\n') {
      CommitLine();
    } else if (*c != '\r' && partialLength < MessageLogLineLength - 1) {
      partial[partialLength++] = *c;
    }
  }
  // partialLength is left alone, so a character split between two calls can still be completed.
  partial[WholeUtf8Length(partial, partialLength)] = '\0';
}

}  // namespace

int LogScreenMessage(const char* format, va_list args) {
  if (!format) return -1;
  char text[512];
  int length = vsnprintf(text, sizeof text, format, args);
  if (length < 0) return -1;
  if (length >= static_cast<int>(sizeof text)) {
    text[WholeUtf8Length(text, sizeof text - 1)] = '\0';
  }
  Append(text);
  StderrLine("%s", text);
  return 0;
}

int MessageLogShown() { return count + (partialLength > 0 ? 1 : 0); }

const char* MessageLogLine(int index) {
  if (index < 0 || index >= MessageLogShown()) return "";
  return index < count ? lines[(oldest + index) % MessageLogLines] : partial;
}

void ClearMessageLog() { count = oldest = partialLength = 0; }

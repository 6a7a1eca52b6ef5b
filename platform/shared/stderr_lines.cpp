// The platform's stderr: every line whole in one write, repeats counted
// instead of printed. Fixed tables only, so a line can be written while the
// game plays without allocating.
#include "platform/shared/stderr_lines.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr int LineLength = 512;
constexpr int LibraryTextLength = 200;
constexpr int LibraryTextsShown = 16;  // distinct library messages; later ones are only counted

struct LibraryText {
  char library[24];
  char text[LibraryTextLength];
  int repeats;
};

// Recursive: the thread that captures a decoder's complaint holds the lock
// for the whole capture and may still say lines of its own meanwhile.
pthread_mutex_t lock;
pthread_once_t lockMade = PTHREAD_ONCE_INIT;
char lastLine[LineLength];
int lastLineRepeats;
LibraryText libraryTexts[LibraryTextsShown];
int libraryTextCount;
int unshownLibraryTexts;

int captureFile = -1;
int savedStderr = -1;

void MakeLock() {
  pthread_mutexattr_t kind;
  pthread_mutexattr_init(&kind);
  pthread_mutexattr_settype(&kind, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&lock, &kind);
  pthread_mutexattr_destroy(&kind);
}

void Lock() {
  pthread_once(&lockMade, MakeLock);
  pthread_mutex_lock(&lock);
}

void Unlock() { pthread_mutex_unlock(&lock); }

// Our own lines always reach the real stderr, a capture or not.
void WriteAll(const char* text, int length) {
  WriteWhole(savedStderr >= 0 ? savedStderr : STDERR_FILENO, text, length);
}

void PrintLine(const char* text) {
  char line[LineLength + 16];
  int length = snprintf(line, sizeof line, "spellrun: %s\n", text);
  if (length >= static_cast<int>(sizeof line)) {
    length = static_cast<int>(sizeof line) - 1;
    line[length - 1] = '\n';
  }
  if (length > 0) WriteAll(line, length);
}

// The caller holds the lock.
void FlushRepeats() {
  if (lastLineRepeats > 0) {
    char text[64];
    snprintf(text, sizeof text, "(the last message came %d more times)", lastLineRepeats);
    PrintLine(text);
  }
  lastLineRepeats = 0;
}

// Drops trailing line breaks and escapes what is left, so no byte of a
// path, a file or a library can act on the terminal; the caller holds the
// lock.
void WriteLine(const char* raw) {
  int length = static_cast<int>(strlen(raw));
  while (length > 0 && (raw[length - 1] == '\n' || raw[length - 1] == '\r')) length--;
  char text[LineLength];
  EscapeForTerminal(raw, length, text, sizeof text);
  if (strcmp(text, lastLine) == 0) {
    lastLineRepeats++;
    return;
  }
  FlushRepeats();
  snprintf(lastLine, sizeof lastLine, "%s", text);
  PrintLine(text);
}

}  // namespace

void StderrLine(const char* format, ...) {
  char text[LineLength];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Lock();
  WriteLine(text);
  Unlock();
}

void LibraryLine(const char* library, const char* text) {
  if (!library || !text) return;
  char trimmed[LibraryTextLength];
  snprintf(trimmed, sizeof trimmed, "%s", text);
  for (int i = static_cast<int>(strlen(trimmed)) - 1;
       i >= 0 && (trimmed[i] == '\n' || trimmed[i] == '\r'); i--) {
    trimmed[i] = '\0';
  }
  Lock();
  for (int i = 0; i < libraryTextCount; i++) {
    LibraryText& seen = libraryTexts[i];
    if (strcmp(seen.text, trimmed) == 0 && strcmp(seen.library, library) == 0) {
      seen.repeats++;
      Unlock();
      return;
    }
  }
  char line[LineLength];
  if (libraryTextCount < LibraryTextsShown) {
    LibraryText& entry = libraryTexts[libraryTextCount++];
    snprintf(entry.library, sizeof entry.library, "%s", library);
    snprintf(entry.text, sizeof entry.text, "%s", trimmed);
    entry.repeats = 0;
    snprintf(line, sizeof line, "%s: %s", library, trimmed);
    WriteLine(line);
  } else if (unshownLibraryTexts++ == 0) {
    snprintf(line, sizeof line, "(more library messages follow; they are counted, not shown)");
    WriteLine(line);
  }
  Unlock();
}

void FlushStderrLines() {
  Lock();
  FlushRepeats();
  char text[LineLength];
  for (int i = 0; i < libraryTextCount; i++) {
    LibraryText& seen = libraryTexts[i];
    if (seen.repeats == 0) continue;
    char shown[LineLength - 112];  // room for the rest of the line
    EscapeForTerminal(seen.text, static_cast<int>(strnlen(seen.text, sizeof seen.text)), shown,
                      sizeof shown);
    snprintf(text, sizeof text, "(the %.*s message \"%s\" came %d more times)",
             static_cast<int>(sizeof seen.library), seen.library, shown, seen.repeats);
    PrintLine(text);
    seen.repeats = 0;
  }
  if (unshownLibraryTexts > 0) {
    snprintf(text, sizeof text, "(%d library messages were not shown)", unshownLibraryTexts);
    PrintLine(text);
    unshownLibraryTexts = 0;
  }
  lastLine[0] = '\0';
  Unlock();
}

// The lock is held from the start of a capture to its end, so no other
// thread's line lands in it, or is lost with it.
void BeginStderrCapture() {
  Lock();
  if (savedStderr >= 0) return;
  if (captureFile < 0) captureFile = memfd_create("spellrun-stderr", MFD_CLOEXEC);
  if (captureFile < 0 || ftruncate(captureFile, 0) != 0 || lseek(captureFile, 0, SEEK_SET) != 0) {
    return;
  }
  savedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (savedStderr < 0) return;
  if (dup2(captureFile, STDERR_FILENO) < 0) {
    close(savedStderr);
    savedStderr = -1;
  }
}

void EndStderrCapture(char* out, int outSize) {
  if (out && outSize > 0) out[0] = '\0';
  if (savedStderr < 0) {
    Unlock();
    return;
  }
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  savedStderr = -1;
  Unlock();
  if (!out || outSize <= 1) return;
  char raw[LineLength];
  ssize_t got = pread(captureFile, raw, sizeof raw - 1, 0);
  int length = got > 0 ? static_cast<int>(got) : 0;
  // Its lines become one, separated by "; ".
  int used = 0;
  bool pendingBreak = false;
  for (int i = 0; i < length && used < outSize - 3; i++) {
    char c = raw[i];
    if (c == '\n' || c == '\r') {
      pendingBreak = used > 0;
      continue;
    }
    if (pendingBreak) out[used++] = ';', out[used++] = ' ';
    pendingBreak = false;
    out[used++] = c;
  }
  out[used] = '\0';
}

void EscapeForTerminal(const char* text, int length, char* out, int outSize, bool keepLineFeeds) {
  if (outSize <= 0) return;
  int used = 0;
  auto put = [&](const char* piece, int n) {
    if (used + n >= outSize) return false;
    memcpy(out + used, piece, n);
    used += n;
    return true;
  };
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < length;) {
    unsigned char c = bytes[i];
    // A whole UTF-8 sequence of a printable character passes as it is.
    int extra = c >= 0xC2 && c <= 0xDF   ? 1
                : c >= 0xE0 && c <= 0xEF ? 2
                : c >= 0xF0 && c <= 0xF4 ? 3
                                         : 0;
    bool sequence = extra > 0;
    for (int k = 1; sequence && k <= extra; k++)
      sequence = i + k < length && (bytes[i + k] & 0xC0) == 0x80;
    if (sequence && c == 0xC2 && bytes[i + 1] < 0xA0) sequence = false;  // C1 controls
    if ((c >= 0x20 && c < 0x7F) || (keepLineFeeds && c == '\n')) {
      if (!put(text + i, 1)) break;
      i++;
    } else if (sequence) {
      if (!put(text + i, extra + 1)) break;
      i += extra + 1;
    } else {
      char escaped[5];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      if (!put(escaped, 4)) break;
      i++;
    }
  }
  out[used] = '\0';
}

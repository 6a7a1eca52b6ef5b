// Data files: the folder the game reads from, and reading by byte or by a
// small scanf. Shared by the real and the headless platform.
//
// Files are read with plain POSIX calls into fixed buffers, so opening a
// stage file at a stage start allocates nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

// Keeps a fixed table of open files and reads them through one byte of lookahead. OpenDataFile
// resolves a path against the data root and returns a slot number plus one, so 0 can mean failure;
// the other calls turn that handle back into a slot with FileFor. Peek refills a slot's buffer and
// Next consumes from it, and the scanners use only these two, so ReadDataChar and ScanDataFile can
// be mixed on one handle.
constexpr int MaxOpenFiles = 8;
constexpr int FileBufferSize = 4096;

struct DataFile {
  int fd;  // -1 when the slot is free
  int position;
  int length;
  unsigned char buffer[FileBufferSize];
};

char dataRoot[PATH_MAX];
DataFile files[MaxOpenFiles] = {};
bool filesInitialised = false;

// A zeroed slot would pass for an open file with descriptor 0, so free slots are marked once,
// before first use. Doing it again would lose open files.
void InitialiseFiles() {
  if (filesInitialised) return;
  for (DataFile& f : files) f.fd = -1;
  filesInitialised = true;
}

DataFile* FileFor(int handle) {
  InitialiseFiles();
  if (handle < 1 || handle > MaxOpenFiles) return nullptr;
  DataFile* f = &files[handle - 1];
  return f->fd < 0 ? nullptr : f;
}

// Shows the next byte as 0 to 255 without consuming it, or -1 at the end of the file or on a read
// error.
int Peek(DataFile& f) {
  if (f.position >= f.length) {
    ssize_t got;
    do {
      got = read(f.fd, f.buffer, FileBufferSize);
    } while (got < 0 && errno == EINTR);
    f.position = 0;
    f.length = got > 0 ? static_cast<int>(got) : 0;
    if (f.length == 0) return -1;
  }
  return f.buffer[f.position];
}

int Next(DataFile& f) {
  int c = Peek(f);
  if (c >= 0) f.position++;
  return c;
}

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

void SkipBlanks(DataFile& f) {
  while (IsBlank(Peek(f))) Next(f);
}

bool ScanInt(DataFile& f, int* out) {
  bool negative = false;
  int c = Peek(f);
  if (c == '+' || c == '-') {
    negative = c == '-';
    Next(f);
  }
  if (!IsDigit(Peek(f))) return false;
  int64_t value = 0;
  while (IsDigit(Peek(f))) {
    value = value * 10 + (Next(f) - '0');
    // Stopping at 2147483648 keeps the next multiplication within 64 bits and still lets
    // -2147483648 through exactly. A positive value is cut to 2147483647 below.
    if (value > int64_t{INT_MAX} + 1) value = int64_t{INT_MAX} + 1;  // saturate
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  *out = static_cast<int>(value);
  return true;
}

// Decimal numbers only: no "inf" or "nan", so a table can never hold one.
bool ScanFloat(DataFile& f, float* out) {
  char text[64];
  int length = 0;
  bool digits = false;
  auto take = [&]() {
    int c = Next(f);
    // Characters past the 63rd are consumed but not stored, so the stream still ends up behind the
    // number.
    if (length < static_cast<int>(sizeof text) - 1) text[length++] = static_cast<char>(c);
  };
  if (Peek(f) == '+' || Peek(f) == '-') take();
  while (IsDigit(Peek(f))) digits = true, take();
  if (Peek(f) == '.') {
    take();
    while (IsDigit(Peek(f))) digits = true, take();
  }
  if (!digits) return false;
  // An exponent without digits is consumed too, but strtof ignores it: "2e+" gives 2.
  if (Peek(f) == 'e' || Peek(f) == 'E') {
    take();
    if (Peek(f) == '+' || Peek(f) == '-') take();
    while (IsDigit(Peek(f))) take();
  }
  text[length] = '\0';
  *out = strtof(text, nullptr);
  return true;
}

// Parses "[...]" at format; returns the character after the closing bracket.
const char* ParseScanSet(const char* format, bool set[256]) {
  // A bracket right after the opening or the caret is a member, not the end. Ranges are not
  // expanded: "a-z" means the three characters a, - and z.
  bool negate = false;
  if (*format == '^') negate = true, format++;
  bool members[256] = {};
  if (*format == ']') members[static_cast<unsigned char>(*format++)] = true;
  while (*format && *format != ']') members[static_cast<unsigned char>(*format++)] = true;
  if (*format == ']') format++;
  for (int c = 0; c < 256; c++) set[c] = members[c] != negate;
  return format;
}

// Stores at most width characters and drops the rest of the match, so out needs width + 1 bytes.
// It is terminated even when nothing matched.
bool ScanSet(DataFile& f, const bool set[256], int width, char* out) {
  int stored = 0;
  bool matched = false;
  for (int c = Peek(f); c >= 0 && set[c]; c = Peek(f)) {
    Next(f);
    matched = true;
    if (stored < width) out[stored++] = static_cast<char>(c);
  }
  out[stored] = '\0';
  return matched;
}

}  // namespace

void SetDataRoot(const char* folder) {
  size_t length = folder ? strlen(folder) : 0;
  if (length >= sizeof dataRoot) length = 0;
  memcpy(dataRoot, folder, length);
  dataRoot[length] = '\0';
}

const char* DataRoot() { return dataRoot; }

// length goes on counting past the end of out, which is how a path that does not fit returns
// false. With root "data", "maps\one.txt" becomes "data/maps/one.txt"; a path starting with a
// slash skips the root.
bool ResolveDataPath(const char* path, char* out, int outSize) {
  if (!path || !out || outSize <= 0) return false;
  int length = 0;
  auto put = [&](char c) {
    if (length < outSize - 1) out[length] = c;
    length++;
  };
  if (dataRoot[0] && path[0] != '/') {
    for (const char* c = dataRoot; *c; c++) put(*c);
    if (dataRoot[strlen(dataRoot) - 1] != '/') put('/');
  }
  for (const char* c = path; *c; c++) put(*c == '\\' ? '/' : *c);
  out[length < outSize ? length : outSize - 1] = '\0';
  return length < outSize;
}

int OpenDataFile(const char* path, int) {
  InitialiseFiles();
  char resolved[PATH_MAX];
  if (!ResolveDataPath(path, resolved, sizeof resolved)) return 0;
  for (int i = 0; i < MaxOpenFiles; i++) {
    if (files[i].fd >= 0) continue;
    int fd = open(resolved, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    files[i].fd = fd;
    files[i].position = 0;
    files[i].length = 0;
    return i + 1;
  }
  return 0;
}

int ReadDataChar(int file) {
  DataFile* f = FileFor(file);
  return f ? Next(*f) : -1;
}

// Returns how many values were stored, stopping at the first mismatch: "12 x" read with "%d %d"
// gives 1. The result is -1 for a bad handle or when the input ends before the first value.
int ScanDataFile(int file, const char* format, ...) {
  DataFile* f = FileFor(file);
  if (!f || !format) return -1;
  va_list args;
  va_start(args, format);
  int stored = 0;
  bool ended = false;
  for (const char* p = format; *p;) {
    if (*p != '%') {
      if (IsBlank(*p)) {
        SkipBlanks(*f);
        p++;
        continue;
      }
      if (Peek(*f) != static_cast<unsigned char>(*p)) break;
      Next(*f);
      p++;
      continue;
    }
    p++;
    int width = 0;
    while (IsDigit(*p)) width = width * 10 + (*p++ - '0');
    // Blanks are skipped before a scan set as well, so a set never receives leading blanks.
    SkipBlanks(*f);
    if (Peek(*f) < 0) {
      ended = true;
      break;
    }
    bool ok = false;
    if (*p == 'd') {
      ok = ScanInt(*f, va_arg(args, int*));
      p++;
    } else if (*p == 'f') {
      ok = ScanFloat(*f, va_arg(args, float*));
      p++;
    } else if (*p == '[') {
      bool set[256];
      p = ParseScanSet(p + 1, set);
      char* out = va_arg(args, char*);
      // A scan set without a width has no bound to stop at: refuse it.
      ok = width > 0 && ScanSet(*f, set, width, out);
    }
    if (!ok) break;
    stored++;
  }
  va_end(args);
  return stored == 0 && ended ? -1 : stored;
}

int CloseDataFile(int file) {
  DataFile* f = FileFor(file);
  if (!f) return -1;
  close(f->fd);
  // Frees the slot for OpenDataFile and makes a second close of the handle return -1.
  f->fd = -1;
  return 0;
}

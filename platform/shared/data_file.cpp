// Data files: the folder the game reads from, the guarded open every data
// file goes through, reading by byte or by a small scanf, and whole files in
// memory for the decoders. Shared by every backend.
//
// Text files are read with plain POSIX calls into fixed buffers, so opening a
// stage file at a stage start allocates nothing.
#include "platform/shared/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/shared/media_check.h"
#include "platform/shared/stderr_lines.h"

namespace {

constexpr int MaxOpenFiles = 8;
constexpr int FileBufferSize = 4096;

struct DataFile {
  int fd;  // -1 when the slot is free
  int position;
  int length;
  int64_t unread;  // bytes still to read: the size when opened, at most the cap
  unsigned char buffer[FileBufferSize];
};

char dataRoot[PATH_MAX];
DataFile files[MaxOpenFiles] = {};
bool filesInitialised = false;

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

int Peek(DataFile& f) {
  if (f.position >= f.length) {
    // A file that grows while it is read ends where it ended when opened.
    size_t wanted = f.unread < FileBufferSize ? static_cast<size_t>(f.unread) : FileBufferSize;
    ssize_t got = 0;
    if (wanted > 0) {
      do {
        got = read(f.fd, f.buffer, wanted);
      } while (got < 0 && errno == EINTR);
    }
    f.position = 0;
    f.length = got > 0 ? static_cast<int>(got) : 0;
    f.unread -= f.length;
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
    if (length < static_cast<int>(sizeof text) - 1) text[length++] = static_cast<char>(c);
  };
  if (Peek(f) == '+' || Peek(f) == '-') take();
  while (IsDigit(Peek(f))) digits = true, take();
  if (Peek(f) == '.') {
    take();
    while (IsDigit(Peek(f))) digits = true, take();
  }
  if (!digits) return false;
  if (Peek(f) == 'e' || Peek(f) == 'E') {
    take();
    if (Peek(f) == '+' || Peek(f) == '-') take();
    while (IsDigit(Peek(f))) take();
  }
  text[length] = '\0';
  // A number beyond the float range fails like any other bad value.
  float value = strtof(text, nullptr);
  if (std::isinf(value)) return false;
  *out = value;
  return true;
}

// Some editors begin a UTF-8 text with a byte-order mark; it is no data.
void SkipByteOrderMark(DataFile& f) {
  if (Peek(f) == 0xEF && f.length >= 3 && f.buffer[1] == 0xBB && f.buffer[2] == 0xBF) {
    f.position = 3;
  }
}

const char* const KindNames[DataKindCount] = {"text data file", "picture", "sound",
                                              "piece of music"};

// Which kind of thing a file is, for a refusal.
const char* FileType(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

bool ParentFolderExists(const char* resolved) {
  char folder[PATH_MAX];
  snprintf(folder, sizeof folder, "%s", resolved);
  char* slash = strrchr(folder, '/');
  if (!slash) return true;  // the working folder
  if (slash == folder) slash++;
  *slash = '\0';
  struct stat info;
  return stat(folder, &info) == 0 && S_ISDIR(info.st_mode);
}

// Files already reported, by a hash of their name, so each is named once.
// Once the table is full, further files are not named at all (one line says
// so), so no file is ever named twice.
constexpr int MaxReportedFiles = 4096;
uint64_t reportedFiles[MaxReportedFiles];
int reportedFileCount;
bool reportedFilesFull;

}  // namespace

void ForgetReportedDataFiles() {
  reportedFileCount = 0;
  reportedFilesFull = false;
}

namespace {

uint64_t HashPath(const char* path) {
  uint64_t hash = 14695981039346656037ull;
  for (const char* c = path; *c; c++) hash = (hash ^ static_cast<uint8_t>(*c)) * 1099511628211ull;
  return hash;
}

// Whether the file was named before (or can no longer be told apart).
bool AlreadyReported(const char* path) {
  uint64_t hash = HashPath(path);
  for (int i = 0; i < reportedFileCount; i++) {
    if (reportedFiles[i] == hash) return true;
  }
  if (reportedFileCount < MaxReportedFiles) {
    reportedFiles[reportedFileCount++] = hash;
    return false;
  }
  if (!reportedFilesFull) {
    StderrLine("more data files could not be used; they are not named");
    reportedFilesFull = true;
  }
  return true;
}

// Parses "[...]" at format; returns the character after the closing bracket.
const char* ParseScanSet(const char* format, bool set[256]) {
  bool negate = false;
  if (*format == '^') negate = true, format++;
  bool members[256] = {};
  if (*format == ']') members[static_cast<unsigned char>(*format++)] = true;
  while (*format && *format != ']') members[static_cast<unsigned char>(*format++)] = true;
  if (*format == ']') format++;
  for (int c = 0; c < 256; c++) set[c] = members[c] != negate;
  return format;
}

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

int OpenGuarded(const char* path, DataKind kind, int64_t* size) {
  *size = 0;
  char resolved[PATH_MAX];
  // An empty name (a table row past the end of its file) names no file.
  if (!path || !path[0] || !ResolveDataPath(path, resolved, sizeof resolved)) return -1;
  // Non-blocking, so opening a FIFO returns at once instead of waiting for a
  // writer; nothing is read before fstat has said it is a regular file.
  int fd = open(resolved, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) {
      ReportDataFile(path, "cannot open: %s", strerror(errno));
    } else if (kind == DataText && ParentFolderExists(resolved)) {
      struct stat link;
      const bool dangling = lstat(resolved, &link) == 0 && S_ISLNK(link.st_mode);
      ReportDataFile(path, "%s", dangling ? "not loaded: a symbolic link to nothing" : "not found");
    }
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) info.st_mode = 0;
  if (!S_ISREG(info.st_mode)) {
    ReportDataFile(path, "not loaded: %s", FileType(info.st_mode));
    close(fd);
    return -1;
  }
  if (info.st_size > DataSizeCaps[kind]) {
    ReportDataFile(path, "not loaded: %lld bytes (a %s may have at most %lld)",
                   static_cast<long long>(info.st_size), KindNames[kind],
                   static_cast<long long>(DataSizeCaps[kind]));
    close(fd);
    return -1;
  }
  *size = info.st_size;
  return fd;
}

bool ReadDataBytes(const char* path, DataKind kind, DataBytes* out) {
  *out = DataBytes{nullptr, 0};
  int64_t size;
  int fd = OpenGuarded(path, kind, &size);
  if (fd < 0) return false;
  uint8_t* bytes = static_cast<uint8_t*>(malloc(static_cast<size_t>(size) + 1));
  int64_t got = 0;
  while (bytes && got < size) {
    ssize_t n = read(fd, bytes + got, static_cast<size_t>(size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ReportDataFile(path, "not loaded: read error: %s", strerror(errno));
      free(bytes);
      bytes = nullptr;
    }
    if (n <= 0) break;  // a file that shrank ends where it ends
    got += n;
  }
  close(fd);
  if (!bytes) return false;
  *out = DataBytes{bytes, got};
  return true;
}

void FreeDataBytes(DataBytes* data) {
  if (!data) return;
  free(data->bytes);
  *data = DataBytes{nullptr, 0};
}

bool ReadImageBytes(const char* path, DataBytes* out, ImageHeader* header) {
  if (!ReadDataBytes(path, DataImage, out)) return false;
  char reason[160];
  if (CheckImageHeader(out->bytes, out->size, header, reason, sizeof reason)) return true;
  ReportDataFile(path, "not loaded: %s", reason);
  FreeDataBytes(out);
  return false;
}

bool ReadMusicBytes(const char* path, DataBytes* out) {
  if (!ReadDataBytes(path, DataMusic, out)) return false;
  char reason[160];
  if (CheckMidiFile(out->bytes, out->size, reason, sizeof reason)) return true;
  ReportDataFile(path, "not loaded: %s", reason);
  FreeDataBytes(out);
  return false;
}

void ReportDataFile(const char* path, const char* format, ...) {
  if (!path || AlreadyReported(path)) return;
  char name[256];
  snprintf(name, sizeof name, "%s", path);
  for (char* c = name; *c; c++) {
    if (*c == '\\') *c = '/';
  }
  char reason[256];
  va_list args;
  va_start(args, format);
  vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  StderrLine("%s: %s", name, reason);
}

namespace {
DataLineListener dataLineListener;
}  // namespace

void SetDataLineListener(DataLineListener listener) { dataLineListener = listener; }

void ReportDataFileLine(const char* path, int line, const char* text) {
  if (!path || !text) return;
  char said[512];
  int length = snprintf(said, sizeof said, "%s:%d: %s", path, line, text);
  if (length < 0) return;
  for (char* c = said; *c && c < said + strlen(path); c++) {
    if (*c == '\\') *c = '/';
  }
  if (dataLineListener) dataLineListener(said);
  if (AlreadyReported(path)) return;
  StderrLine("%s", said);
}

void ReportMissingDataFolders(const char* const* folders, int count) {
  char missing[256] = "";
  int missingCount = 0;
  for (int i = 0; i < count; i++) {
    char resolved[PATH_MAX];
    struct stat info;
    if (ResolveDataPath(folders[i], resolved, sizeof resolved) && stat(resolved, &info) == 0 &&
        S_ISDIR(info.st_mode)) {
      continue;
    }
    size_t used = strlen(missing);
    snprintf(missing + used, sizeof missing - used, "%s%s", missingCount ? ", " : "", folders[i]);
    missingCount++;
  }
  if (missingCount == 0) return;
  const char* root = dataRoot[0] ? dataRoot : "the working folder";
  if (missingCount == count) {
    StderrLine("no game data in %s: its folders %s are missing", root, missing);
  } else {
    StderrLine("game data incomplete in %s: no folder %s", root, missing);
  }
}

int OpenDataFile(const char* path, int) {
  InitialiseFiles();
  for (int i = 0; i < MaxOpenFiles; i++) {
    if (files[i].fd >= 0) continue;
    int64_t size;
    int fd = OpenGuarded(path, DataText, &size);
    if (fd < 0) return 0;
    files[i].fd = fd;
    files[i].position = 0;
    files[i].length = 0;
    files[i].unread = size;
    SkipByteOrderMark(files[i]);
    return i + 1;
  }
  return 0;
}

int ReadDataChar(int file) {
  DataFile* f = FileFor(file);
  return f ? Next(*f) : -1;
}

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
  f->fd = -1;
  return 0;
}

// The player's own files, read guarded and written beside their target.
#include "core/player_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Say(char* why, int whySize, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Say(char* why, int whySize, const char* format, ...) {
  if (!why || whySize <= 0) return;
  va_list args;
  va_start(args, format);
  vsnprintf(why, whySize, format, args);
  va_end(args);
}

// Opens a regular file for reading without ever blocking on it.
int OpenGuarded(const char* path, int64_t maxBytes, int64_t* size, bool* missing, char* why,
                int whySize) {
  *missing = false;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *missing = errno == ENOENT;
    Say(why, whySize, "%s", strerror(errno));
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    Say(why, whySize, "not a regular file");
  } else if (info.st_size > maxBytes) {
    Say(why, whySize, "larger than %lld bytes", static_cast<long long>(maxBytes));
  } else {
    *size = info.st_size;
    return fd;
  }
  close(fd);
  return -1;
}

// The file a path names, through any symbolic links; false for a link to
// nothing. A path that does not exist names itself.
bool ResolveTarget(const char* path, char* target, int targetSize, char* why, int whySize) {
  struct stat link;
  if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) {
    if (snprintf(target, targetSize, "%s", path) >= targetSize) {
      Say(why, whySize, "the name is too long");
      return false;
    }
    return true;
  }
  char resolved[PATH_MAX];
  if (!realpath(path, resolved)) {
    Say(why, whySize, "a symbolic link to nothing");
    return false;
  }
  if (snprintf(target, targetSize, "%s", resolved) >= targetSize) {
    Say(why, whySize, "the name is too long");
    return false;
  }
  return true;
}

bool WriteAll(int fd, const char* bytes, int size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<int>(n);
  }
  return true;
}

// The folder that holds a path's last name ("." for a bare name).
void FolderOf(const char* path, char* folder, int size) {
  snprintf(folder, size, "%s", path);
  char* slash = strrchr(folder, '/');
  if (!slash) {
    snprintf(folder, size, ".");
  } else if (slash == folder) {
    slash[1] = '\0';
  } else {
    *slash = '\0';
  }
}

// A rename is only lasting once the folder that holds the name is written.
void SyncFolderOf(const char* path) {
  char folder[PlayerPathLength];
  FolderOf(path, folder, sizeof folder);
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

PlayerFileStatus ReadPlayerFile(const char* path, char* buffer, int capacity, int* length,
                                char* why, int whySize) {
  *length = 0;
  if (capacity > 0) buffer[0] = '\0';
  if (capacity <= 0) return PlayerFileRefused;
  int64_t size = 0;
  bool missing = false;
  int fd = OpenGuarded(path, capacity - 1, &size, &missing, why, whySize);
  if (fd < 0) return missing ? PlayerFileMissing : PlayerFileRefused;
  int64_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buffer + got, static_cast<size_t>(size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  close(fd);
  buffer[got] = '\0';
  *length = static_cast<int>(got);
  if (got != size) {
    Say(why, whySize, "could not be read whole");
    return PlayerFileRefused;
  }
  return PlayerFileRead;
}

int OpenPlayerFile(const char* path, int64_t maxBytes, char* why, int whySize) {
  int64_t size = 0;
  bool missing = false;
  return OpenGuarded(path, maxBytes, &size, &missing, why, whySize);
}

namespace {

// Whether a file or folder may be written. One its owner made read-only is
// left alone even where the system would let us (as root).
bool MayWrite(const char* path, const struct stat& info) {
  return (info.st_mode & S_IWUSR) != 0 && access(path, W_OK) == 0;
}

// What a write of `path` would replace, and whether it may: false, with the
// reason, for a special file, a link to nothing or a file or folder that may
// not be written.
bool CheckTarget(PlayerFileWriter* w, const char* path, char* why, int whySize) {
  w->file = -1;
  w->failed = false;
  w->mode = 0644;
  if (!ResolveTarget(path, w->target, sizeof w->target, why, whySize)) return false;
  snprintf(w->partial, sizeof w->partial, "%s.partial", w->target);
  struct stat info;
  if (stat(w->target, &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      Say(why, whySize, "not a regular file");
      return false;
    }
    if (!MayWrite(w->target, info)) {
      Say(why, whySize, "the file may not be written");
      return false;
    }
    w->mode = info.st_mode & 07777;
  }
  char folder[PlayerPathLength];
  FolderOf(w->target, folder, sizeof folder);
  struct stat folderInfo;
  if (stat(folder, &folderInfo) != 0 || !MayWrite(folder, folderInfo)) {
    Say(why, whySize, "its folder %s may not be written", folder);
    return false;
  }
  return true;
}

}  // namespace

bool PlayerFileWritable(const char* path, char* why, int whySize) {
  PlayerFileWriter probe;
  return CheckTarget(&probe, path, why, whySize);
}

bool BeginPlayerFile(PlayerFileWriter* w, const char* path, char* why, int whySize) {
  if (!CheckTarget(w, path, why, whySize)) return false;
  // Whatever a crash left under the partial name is replaced; anything but a
  // plain file there (a link someone planted, a FIFO) is left alone.
  struct stat partial;
  if (lstat(w->partial, &partial) == 0 && !S_ISREG(partial.st_mode)) {
    Say(why, whySize, "%s is not a regular file", w->partial);
    return false;
  }
  w->file =
      open(w->partial, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (w->file < 0) {
    Say(why, whySize, "%s", strerror(errno));
    return false;
  }
  if (fchmod(w->file, w->mode) != 0) w->failed = true;
  return true;
}

bool MakePlayerFolder(const char* folder) {
  char path[PlayerPathLength];
  if (snprintf(path, sizeof path, "%s", folder) >= static_cast<int>(sizeof path)) return false;
  for (char* slash = strchr(path + 1, '/'); slash; slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    mkdir(path, 0755);
    *slash = '/';
  }
  mkdir(path, 0755);
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void MakePlayerFilePrivate(PlayerFileWriter* w) {
  w->mode = 0600;
  if (w->file >= 0 && fchmod(w->file, w->mode) != 0) w->failed = true;
}

bool WritePlayerFile(PlayerFileWriter* w, const char* bytes, int size) {
  if (w->file < 0 || w->failed) return false;
  off_t before = lseek(w->file, 0, SEEK_CUR);
  if (!WriteAll(w->file, bytes, size)) {
    // What was written before stays whole: a write cut short is taken back.
    if (before >= 0 && ftruncate(w->file, before) == 0) lseek(w->file, before, SEEK_SET);
    w->failed = true;
  }
  return !w->failed;
}

bool CommitPlayerFile(PlayerFileWriter* w) {
  if (w->file < 0) return false;
  bool whole = !w->failed && fsync(w->file) == 0;
  whole = close(w->file) == 0 && whole;
  w->file = -1;
  if (!whole || rename(w->partial, w->target) != 0) {
    w->failed = true;
    return false;
  }
  SyncFolderOf(w->target);
  return true;
}

void AbandonPlayerFile(PlayerFileWriter* w, bool keepPartial) {
  if (w->file >= 0) close(w->file);
  if (w->file >= 0 && !keepPartial) unlink(w->partial);
  w->file = -1;
}

bool RemovePlayerFile(const char* path) {
  struct stat info;
  if (lstat(path, &info) != 0) return errno == ENOENT;
  if (!S_ISREG(info.st_mode)) return false;
  return unlink(path) == 0;
}

void EscapeForTerminal(const char* text, int length, char* out, int outSize) {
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
    if (c >= 0x20 && c < 0x7F) {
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

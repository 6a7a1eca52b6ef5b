// The player's folders: where the player's own data lives, making it, and
// listing a folder with the kernel's directory reads into a fixed buffer, so
// that a list can be made while the game runs without allocating.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/player_file.h"

bool DesktopPath(const char* variable, const char* homeFolder, const char* rest, char* out,
                 int outSize) {
  const char* folder = getenv(variable);
  int length;
  if (folder && folder[0] == '/') {
    length = snprintf(out, outSize, "%s/%s", folder, rest);
  } else {
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') return false;
    length = snprintf(out, outSize, "%s/%s/%s", home, homeFolder, rest);
  }
  return length > 0 && length < outSize;
}

bool PlayerDataFolder(char* out, int outSize) {
  return DesktopPath("XDG_DATA_HOME", ".local/share", "spellrun", out, outSize);
}

bool MakePlayerFolders(const char* path, char* why, int whySize) {
  char folder[PlayerPathLength];
  const int length = snprintf(folder, sizeof folder, "%s", path);
  if (length <= 0 || length >= static_cast<int>(sizeof folder)) {
    snprintf(why, whySize, "the name is too long");
    return false;
  }
  // Each folder on the way down, the last one included.
  for (int at = 1; at <= length; at++) {
    if (folder[at] != '/' && folder[at] != '\0') continue;
    const char kept = folder[at];
    folder[at] = '\0';
    struct stat info;
    if (stat(folder, &info) != 0) {
      if (mkdir(folder, 0755) != 0 && errno != EEXIST) {
        snprintf(why, whySize, "%s cannot be made: %s", folder, strerror(errno));
        return false;
      }
    } else if (!S_ISDIR(info.st_mode)) {
      snprintf(why, whySize, "%s is not a folder", folder);
      return false;
    }
    folder[at] = kept;
  }
  return true;
}

bool ListPlayerFolder(const char* path, FolderEntryVisitor each, void* context) {
  const int folder = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (folder < 0) return false;
  alignas(dirent64) char buffer[8192];
  bool going = true;
  while (going) {
    const long got = getdents64(folder, reinterpret_cast<dirent64*>(buffer), sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (long at = 0; at < got && going;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (entry->d_name[0] == '.') continue;
      bool isFolder = entry->d_type == DT_DIR;
      bool isFile = entry->d_type == DT_REG;
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat info;
        if (fstatat(folder, entry->d_name, &info, 0) != 0) continue;
        isFolder = S_ISDIR(info.st_mode);
        isFile = S_ISREG(info.st_mode);
      }
      if (isFolder || isFile) going = each(entry->d_name, isFolder, context);
    }
  }
  close(folder);
  return true;
}

namespace {

struct FilesMove {
  const char* from;
  const char* to;
  int moved, left;
  char* why;
  int whySize;
};

// The reason of the first file that stayed behind.
void Left(FilesMove* move, const char* name, const char* reason) {
  if (move->left++ == 0)
    snprintf(move->why, move->whySize, "%s stays in %s: %s", name, move->from, reason);
}

// A copy of `from` put at `to` only where nothing stands; false, with errno,
// when it is not there whole.
bool CopyBeside(const char* from, const char* to) {
  const int source = open(from, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (source < 0) return false;
  struct stat info;
  char partial[PlayerPathLength + 16];
  if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode) ||
      snprintf(partial, sizeof partial, "%s.moving", to) >= static_cast<int>(sizeof partial)) {
    const int error = errno;
    close(source);
    errno = error ? error : EINVAL;
    return false;
  }
  unlink(partial);  // a copy cut short before, never the player's file
  const int target =
      open(partial, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777);
  bool whole = target >= 0;
  char buffer[16384];
  while (whole) {
    const ssize_t got = read(source, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      whole = got == 0;
      break;
    }
    for (ssize_t at = 0; at < got && whole;) {
      const ssize_t put = write(target, buffer + at, static_cast<size_t>(got - at));
      if (put < 0 && errno == EINTR) continue;
      whole = put > 0;
      at += put > 0 ? put : 0;
    }
  }
  whole = whole && fsync(target) == 0;
  int error = errno;
  if (target >= 0 && close(target) != 0 && whole) whole = false, error = errno;
  close(source);
  // link() puts it in place only where nothing stands.
  if (whole && link(partial, to) != 0) whole = false, error = errno;
  if (target >= 0) unlink(partial);
  errno = error;
  return whole;
}

bool MoveOne(const char* name, bool isFolder, void* context) {
  FilesMove* move = static_cast<FilesMove*>(context);
  char from[PlayerPathLength], to[PlayerPathLength];
  if (isFolder) return Left(move, name, "a folder is not moved"), true;
  if (snprintf(from, sizeof from, "%s/%s", move->from, name) >= static_cast<int>(sizeof from) ||
      snprintf(to, sizeof to, "%s/%s", move->to, name) >= static_cast<int>(sizeof to))
    return Left(move, name, "the name is too long"), true;
  struct stat there;
  if (lstat(to, &there) == 0) return Left(move, name, "the new folder has one of that name"), true;
  if (link(from, to) != 0) {
    const bool otherDisk = errno == EXDEV || errno == EPERM || errno == EMLINK || errno == ENOTSUP;
    if (!otherDisk || !CopyBeside(from, to)) return Left(move, name, strerror(errno)), true;
  }
  if (unlink(from) != 0) {
    // Both stand: the new one is whole, the old one stays as it was.
    return Left(move, name, strerror(errno)), true;
  }
  move->moved++;
  return true;
}

}  // namespace

int MovePlayerFiles(const char* from, const char* to, char* why, int whySize) {
  struct stat info;
  if (stat(from, &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
  if (!MakePlayerFolders(to, why, whySize)) return -1;
  FilesMove move = {from, to, 0, 0, why, whySize};
  if (!ListPlayerFolder(from, MoveOne, &move)) {
    snprintf(why, whySize, "%s cannot be read: %s", from, strerror(errno));
    return -1;
  }
  if (move.left > 0) return -1;
  rmdir(from);  // only when empty: a file beginning with a dot keeps it
  return move.moved;
}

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

bool PlayerDataFolder(char* out, int outSize) {
  const char* data = getenv("XDG_DATA_HOME");
  int length;
  if (data && data[0] == '/') {
    length = snprintf(out, outSize, "%s/spellrun", data);
  } else {
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') return false;
    length = snprintf(out, outSize, "%s/.local/share/spellrun", home);
  }
  return length > 0 && length < outSize;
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

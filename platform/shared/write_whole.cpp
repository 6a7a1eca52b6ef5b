// The one loop that writes bytes whole, for every backend and the game: the
// player's files (core/player_file.cpp), the helper programs' pipes and the
// platform's stderr lines write through it.
#include <errno.h>
#include <unistd.h>

#include "platform/platform.h"

bool WriteWhole(int fd, const char* bytes, int size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<int>(n);
  }
  return true;
}

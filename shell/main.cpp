// The program's entry point: finds the data beside the executable and runs
// the game on the real platform.
#include <unistd.h>

#include <climits>
#include <cstring>

#include "shell/game.h"

int main() {
  // The data folders sit beside the executable, whatever the working folder.
  char exe[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length > 0) {
    exe[length] = '\0';
    if (char* slash = strrchr(exe, '/')) {
      *slash = '\0';
      SetDataRoot(exe);
    }
  }
  return GameMain();
}

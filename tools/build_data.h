// The data a tool run from the build tree plays with: the build folder,
// where the game keeps it, two folders above the tool's own program
// (tools/NAME/spellrun_NAME), whatever the working folder.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/platform.h"

inline void UseDataAboveTool() {
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return;
  exe[length] = '\0';
  for (int up = 0; up < 3; up++)
    if (char* slash = strrchr(exe, '/')) *slash = '\0';
  SetDataRoot(exe);
}

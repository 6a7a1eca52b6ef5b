// The SDL2 backend's renderer choice: the pure tests it is made from.
#include "platform/sdl/renderer_choice.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

bool IsSoftwareRasterizer(const char* glRenderer) {
  if (!glRenderer) return false;
  // Mesa's three, Google's SwiftShader, and Windows' WARP as WSL shows it.
  static const char* const softwareNames[] = {"llvmpipe",    "softpipe",
                                              "swrast",      "software rasterizer",
                                              "swiftshader", "basic render driver"};
  for (const char* name : softwareNames) {
    if (strcasestr(glRenderer, name)) return true;
  }
  return false;
}

bool HasGpuDevice(const char* deviceFolder) {
  if (!deviceFolder) return false;
  char path[512];
  snprintf(path, sizeof path, "%s/nvidiactl", deviceFolder);
  if (access(path, F_OK) == 0) return true;
  snprintf(path, sizeof path, "%s/dri", deviceFolder);
  DIR* dri = opendir(path);
  if (!dri) return false;
  bool found = false;
  while (dirent* entry = readdir(dri)) {
    if (strncmp(entry->d_name, "card", 4) == 0 || strncmp(entry->d_name, "renderD", 7) == 0) {
      found = true;
      break;
    }
  }
  closedir(dri);
  return found;
}

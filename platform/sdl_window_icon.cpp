// The window's icon: the application icon that ships beside the game
// (graph/icon.png, the picture the desktop entry shows), so window lists and
// task bars show the game's own picture. Without the file, or with a file that
// is not a small PNG, the window keeps the system's generic icon.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl_internal.h"

namespace {

constexpr const char* IconPath = "graph\\icon.png";
constexpr off_t MaxIconBytes = 1 << 20;
constexpr uint32_t MaxIconSide = 1024;

uint32_t BigEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// A PNG whose header gives a sensible size: a file of that name that is
// something else, or a picture that would unpack to gigabytes, is left alone.
bool IsSmallPng(int fd) {
  static const unsigned char Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char header[24];  // signature, then the IHDR chunk's length, type, width, height
  if (pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
  for (size_t i = 0; i < sizeof Signature; i++) {
    if (header[i] != Signature[i]) return false;
  }
  if (memcmp(header + 12, "IHDR", 4) != 0) return false;
  uint32_t width = BigEndian32(header + 16), height = BigEndian32(header + 20);
  return width > 0 && height > 0 && width <= MaxIconSide && height <= MaxIconSide;
}

// Opened without waiting, and read only when it is a plain file: a pipe or a
// device of that name must not hold up the start.
SDL_Surface* LoadIcon() {
  char resolved[PATH_MAX];
  if (!ResolveDataPath(IconPath, resolved, sizeof resolved)) return nullptr;
  int fd = open(resolved, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MaxIconBytes ||
      !IsSmallPng(fd)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    close(fd);
    return nullptr;
  }
  SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
  if (!stream) {
    fclose(file);
    return nullptr;
  }
  SDL_Surface* icon = IMG_LoadPNG_RW(stream);
  SDL_RWclose(stream);
  return icon;
}

}  // namespace

void SetWindowIconFromFile() {
  if (!sdlWindow) return;
  SDL_Surface* icon = LoadIcon();
  if (!icon) return;
  SDL_SetWindowIcon(sdlWindow, icon);
  SDL_FreeSurface(icon);
}

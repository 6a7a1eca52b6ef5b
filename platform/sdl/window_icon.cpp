// The window's icon: the application icon that ships beside the game
// (graph/icon.png, the picture the desktop entry shows), so window lists and
// task bars show the game's own picture. Without the file, or with a file that
// is not a PNG or BMP of at most 1024 pixels a side, the window keeps the
// system's generic icon.
#include <SDL.h>

#include "platform/sdl/internal.h"

namespace {

constexpr const char* IconPath = "graph\\icon.png";
constexpr int64_t MaxIconSide = 1024;

}  // namespace

void SetWindowIconFromFile() {
  if (!sdlWindow) return;
  // Read like every picture of the game: a pipe or a device of that name is
  // refused at once, a header is checked before anything is unpacked.
  SDL_Surface* icon = LoadPicture(IconPath, MaxIconSide);
  if (!icon) return;
  SDL_SetWindowIcon(sdlWindow, icon);
  SDL_FreeSurface(icon);
}

// What every backend answers alike (see platform_rules.h): colours, blend
// modes, cells of a sheet, the random source and the picture's place.
#include "platform/shared/platform_rules.h"

#include <cmath>
#include <cstring>

namespace {

// Small rules worked out by arithmetic and checks on the arguments. The state kept here is the
// random state, which SeedRandomSource sets and DrawRandom advances, and the flag that HoldOutput
// sets for OutputHeld. LoadPictureCells runs through LoadSheetCells, which asks CellOfSheet about
// each index before a cell gets a handle. MakeHandle and HandleIndex are inverses and must change
// together, and WindowPointToPicture undoes the placement that PlacePicture computes.
uint32_t randomState = DefaultRandomSeed;
bool outputHeld = false;

int ClampByte(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// A state of zero would stay zero through every shift and xor; SeedRandomSource keeps it out, and
// no other state leads to it.
uint32_t NextRandom() {
  uint32_t s = randomState;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return randomState = s;
}

}  // namespace

Colour ClampedRgb(int red, int green, int blue) {
  return (static_cast<Colour>(ClampByte(red)) << 16) |
         (static_cast<Colour>(ClampByte(green)) << 8) | static_cast<Colour>(ClampByte(blue));
}

int ClampedStrength(int strength) { return ClampByte(strength); }

int ClampedVolume(int percent) { return percent < 0 ? 0 : percent > 100 ? 100 : percent; }

int KnownBlendMode(int mode) { return mode == BlendAlpha || mode == BlendAdd ? mode : BlendNone; }

bool CellOfSheet(int index, int columns, int rows, int cellWidth, int cellHeight, int pictureWidth,
                 int pictureHeight, CellRect* cell) {
  if (index < 0 || columns <= 0 || rows <= 0 || cellWidth <= 0 || cellHeight <= 0) return false;
  // Dividing the index avoids columns * rows, which could overflow an int.
  if (index / columns >= rows) return false;
  // Cell 5 of a sheet with 4 columns of 32 x 32 cells is column 1, row 1, so it starts at 32, 32.
  // 64 bits keep the products and the sums below from overflowing.
  int64_t x = static_cast<int64_t>(index % columns) * cellWidth;
  int64_t y = static_cast<int64_t>(index / columns) * cellHeight;
  if (x + cellWidth > pictureWidth || y + cellHeight > pictureHeight) return false;
  *cell = {static_cast<int>(x), static_cast<int>(y), cellWidth, cellHeight};
  return true;
}

int LoadSheetCells(const char* path, int count, int columns, int rows, int cellWidth,
                   int cellHeight, int* handles, LoadSheetPicture loadPicture, AddSheetCell addCell,
                   void* context) {
  if (!handles || count <= 0) return -1;
  // Done before the other refusals, so a failed load leaves no old handle in the table.
  for (int i = 0; i < count; i++) handles[i] = -1;
  if (columns <= 0 || rows <= 0 || cellWidth <= 0 || cellHeight <= 0) return -1;
  int width = 0, height = 0;
  int picture = loadPicture(path, &width, &height);
  if (picture < 0) return -1;
  for (int i = 0; i < count; i++) {
    CellRect cell;
    // A cell that does not fit keeps its -1, and the call still returns 0; callers have to look at
    // each handle.
    if (CellOfSheet(i, columns, rows, cellWidth, cellHeight, width, height, &cell)) {
      handles[i] = addCell(context, picture, path, cell);
    }
  }
  return 0;
}

int LoadWholePicture(const char* path, const PictureLoader& loader) {
  int width = 0, height = 0;
  const int picture = loader.load(path, &width, &height);
  return picture < 0 ? -1 : loader.add(picture, 0, 0, width, height);
}

int LoadPictureCells(const char* path, int count, int columns, int rows, int cellWidth,
                     int cellHeight, int* handles, const PictureLoader& loader) {
  // The lambda captures nothing, so it can be passed as a plain function pointer; the loader
  // reaches it through context. The const cast away in the call below is put back here before use.
  auto addCell = [](void* context, int picture, const char*, const CellRect& cell) {
    return static_cast<const PictureLoader*>(context)->add(picture, cell.x, cell.y, cell.width,
                                                           cell.height);
  };
  return LoadSheetCells(path, count, columns, rows, cellWidth, cellHeight, handles, loader.load,
                        addCell, const_cast<PictureLoader*>(&loader));
}

bool RotationDrawable(double x, double y, double scale, double angle) {
  constexpr double Far = 1e6;
  // A comparison with NaN is false, so NaN in any argument refuses the drawing too.
  return std::fabs(x) < Far && std::fabs(y) < Far && scale > 0 && scale < 1000 &&
         std::fabs(angle) < Far;
}

void WishForWindow(DisplayChoices* display, int windowed) {
  display->windowedWish = windowed ? 1 : 0;
}

bool StartFullScreen(DisplayChoices* display) {
  PlayerChoices& player = display->player;
  // A negative fullScreen is unset, and only then does the game's wish decide. The outcome is
  // stored below, so a later call follows it and ignores the wish.
  const bool full = player.fullScreen >= 0 ? player.fullScreen == 1 : !display->windowedWish;
  player.fullScreen = full ? 1 : 0;
  return full;
}

void SwitchScaling(DisplayChoices* display) {
  // Anything but 1, the unset -1 included, becomes 1.
  display->player.fitScaling = display->player.fitScaling == 1 ? 0 : 1;
}

bool ClipBox(int* x1, int* y1, int* x2, int* y2) {
  if (*x2 <= *x1 || *y2 <= *y1) return false;
  constexpr int Limit = 1 << 20;
  auto clip = [](int v) { return v < -Limit ? -Limit : v > Limit ? Limit : v; };
  *x1 = clip(*x1), *y1 = clip(*y1), *x2 = clip(*x2), *y2 = clip(*y2);
  // Tested again because clipping can flatten a box: one from 2000000 to 3000000 has both edges
  // moved to 1048576.
  return *x2 > *x1 && *y2 > *y1;
}

// Seeds 0 and 1 therefore give the same sequence.
void SeedRandomSource(uint32_t seed) { randomState = seed ? seed : 1u; }
uint32_t RandomSourceState() { return randomState; }

int DrawRandom(int n) {
  if (n <= 0) return 0;
  // Draws past the last whole multiple of n + 1 would favour the low numbers.
  uint64_t range = static_cast<uint64_t>(n) + 1;
  // The largest multiple of range within 2^32. For n = 9 the range is 10 and the limit 4294967290,
  // so the six draws from there up are thrown away and each digit is equally likely. 64 bits are
  // needed because 2^32 itself can be the limit.
  uint64_t limit = (uint64_t{1} << 32) - (uint64_t{1} << 32) % range;
  uint32_t draw;
  do {
    draw = NextRandom();
  } while (draw >= limit);
  return static_cast<int>(draw % range);
}

int32_t MakeHandle(HandleKind kind, int index) {
  // The third helper has index 2: 4 * 16777216 + 1 + 2 = 67108867.
  return static_cast<int32_t>(kind) * HandleKindSpan + FirstHandle + index;
}

int HandleIndex(HandleKind kind, int32_t handle, int count) {
  // Worked out in 64 bits, so no handle, however negative, overflows the subtraction. A handle of
  // a lower kind gives a negative index, one of a higher kind an index beyond the span.
  const int64_t index = int64_t{handle} - int64_t{kind} * HandleKindSpan - FirstHandle;
  return index >= 0 && index < count && index < HandleKindSpan ? static_cast<int>(index) : -1;
}

PicturePlacement PlacePicture(int windowWidth, int windowHeight, int pictureWidth,
                              int pictureHeight, bool sharp) {
  PicturePlacement p = {1.0, 0, 0, pictureWidth, pictureHeight};
  // A size of zero or less would divide by zero below; the picture is then left unscaled at the
  // corner.
  if (windowWidth <= 0 || windowHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return p;
  const bool whole = sharp && windowWidth >= pictureWidth && windowHeight >= pictureHeight;
  // Compares the two shapes by cross multiplication, in 64 bits, so nothing is rounded.
  const bool wider = static_cast<int64_t>(windowWidth) * pictureHeight >
                     static_cast<int64_t>(windowHeight) * pictureWidth;
  if (whole) {
    // The tighter direction sets the scale. A 640 x 480 picture in a 1920 x 1080 window gets 1080
    // / 480 = 2, so it is 1280 x 960 at 320, 60. With fit scaling it gets 2.25 and is 1440 x 1080
    // at 240, 0.
    const int steps = wider ? windowHeight / pictureHeight : windowWidth / pictureWidth;
    p.scale = steps < 1 ? 1 : steps;
    p.width = pictureWidth * static_cast<int>(p.scale);
    p.height = pictureHeight * static_cast<int>(p.scale);
  } else if (wider) {
    // Bars left and right.
    p.scale = static_cast<double>(static_cast<float>(windowHeight) / pictureHeight);
    p.height = windowHeight;
    p.width = static_cast<int>(std::floor(pictureWidth * p.scale));
  } else {
    // Bars above and below (or none, when the shapes agree).
    p.scale = static_cast<double>(static_cast<float>(windowWidth) / pictureWidth);
    p.width = windowWidth;
    p.height = static_cast<int>(std::floor(pictureHeight * p.scale));
  }
  p.left = (windowWidth - p.width) / 2;
  p.top = (windowHeight - p.height) / 2;
  return p;
}

bool WindowPointToPicture(const PicturePlacement& placement, double windowX, double windowY, int* x,
                          int* y) {
  const double scale = placement.scale > 0 ? placement.scale : 1.0;
  // Rounded down, not towards zero: with left at 320 and scale 2, window x 319 gives -0.5 and so
  // pixel -1, not pixel 0 inside the picture.
  const double pictureX = std::floor((windowX - placement.left) / scale);
  const double pictureY = std::floor((windowY - placement.top) / scale);
  auto clampInt = [](double v) {
    // Clamped before the cast, since converting a double outside the range of int is undefined.
    return v < -1e9 ? -1000000000 : v > 1e9 ? 1000000000 : static_cast<int>(v);
  };
  *x = clampInt(pictureX);
  *y = clampInt(pictureY);
  // Decided on the window's coordinates, with the right and bottom edges left out.
  return windowX >= placement.left && windowY >= placement.top &&
         windowX < placement.left + placement.width && windowY < placement.top + placement.height;
}

namespace {

bool PrintableWithoutSpaces(const char* text, int maxLength) {
  int length = 0;
  for (; text[length]; length++) {
    const unsigned char c = static_cast<unsigned char>(text[length]);
    // The length is tested on a byte that exists, so a text of exactly maxLength passes and a
    // longer one is refused without reading to its end.
    if (c <= ' ' || c >= 0x7f || length >= maxLength) return false;
  }
  return length > 0;
}

}  // namespace

bool NetRequestAcceptable(const char* method, const char* url, const char* bearerKey,
                          const char* body, int bodySize) {
  if (!method || !url) return false;
  const bool get = strcmp(method, "GET") == 0;
  if (!get && strcmp(method, "POST") != 0 && strcmp(method, "PUT") != 0 &&
      strcmp(method, "DELETE") != 0)
    return false;
  if (strncmp(url, "http://", 7) != 0 && strncmp(url, "https://", 8) != 0) return false;
  if (!PrintableWithoutSpaces(url, MaxNetUrl)) return false;
  // A null key is accepted: the request simply has none.
  if (bearerKey) {
    int length = 0;
    for (; bearerKey[length]; length++) {
      const char c = bearerKey[length];
      const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
      if (!allowed || length >= MaxNetKey) return false;
    }
  }
  // A null body is fine as long as the size is 0.
  if (bodySize < 0 || bodySize > MaxNetRequestBody || (bodySize > 0 && !body)) return false;
  return !(get && bodySize > 0);
}

int NetDeadlineMs(int timeoutMs) {
  return timeoutMs < 100 ? 100 : timeoutMs > 120000 ? 120000 : timeoutMs;
}

void HoldOutput(int held) { outputHeld = held != 0; }
bool OutputHeld() { return outputHeld; }

// What every backend answers alike: colours, blend modes, cutting a sheet
// into cells, handle numbers, the random source, and where the picture lies
// in a window; and the lines the desktop and the browser share, for loading
// pictures, drawing nothing that cannot be drawn and the display choices.
// The desktop's, the browser's and the headless platform all call these, so
// tests on the headless one see the rules the real game follows.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Handles count from 1: a zeroed table of handles holds no valid one.
constexpr int FirstHandle = 1;

// Each kind of handle has numbers of its own, so a handle of one kind given
// where another is asked for (an image to StartMusic, a sound to BlitImage)
// is an unknown handle there. Images are 1, 2, 3...; each other kind counts
// from a base of its own.
enum HandleKind : int32_t {
  HandleImage,
  HandleSound,
  HandleMusic,
  HandleFont,
  HandleHelper,
  HandleNet,
  HandleKindCount
};
constexpr int32_t HandleKindSpan = 1 << 24;
int32_t MakeHandle(HandleKind kind, int index);  // index from 0
// The index of a handle of that kind below `count`, or -1.
int HandleIndex(HandleKind kind, int32_t handle, int count);

// A network request every backend makes or refuses alike: GET, POST, PUT or
// DELETE; an http:// or https:// address of printable characters without
// spaces, at most MaxNetUrl bytes; a key of letters, digits, '-' and '_'; a
// body of 0..MaxNetRequestBody bytes (none for a GET).
constexpr int MaxNetUrl = 1024;
constexpr int MaxNetKey = 128;
bool NetRequestAcceptable(const char* method, const char* url, const char* bearerKey,
                          const char* body, int bodySize);
// The deadline a request gets: timeoutMs within 100 ms..120 s.
int NetDeadlineMs(int timeoutMs);

// Whether the game holds its sounds, music and messages (HoldOutput): every
// backend's StartSound, StartMusic, HaltMusic and ScreenMessage do nothing
// then.
bool OutputHeld();

// Each channel clamped to 0..255.
Colour ClampedRgb(int red, int green, int blue);
int ClampedStrength(int strength);
// A volume clamped to 0..100.
int ClampedVolume(int percent);
// BlendAlpha and BlendAdd as they are; any other mode draws as BlendNone.
int KnownBlendMode(int mode);

// Cell `index` of a sheet cut row by row into `columns` x `rows` cells. False
// when the cell lies beyond columns x rows or not wholly inside the picture;
// such a cell gets no handle.
struct CellRect {
  int x, y, width, height;
};
bool CellOfSheet(int index, int columns, int rows, int cellWidth, int cellHeight, int pictureWidth,
                 int pictureHeight, CellRect* cell);

// LoadImageCells as every backend does it: the handles cleared, a sheet that
// cannot be cut refused, the picture loaded once (loadPicture gives its size
// and the backend's number for it, or -1) and each cell that fits given a
// handle by addCell (which gets `context`).
using LoadSheetPicture = int (*)(const char* path, int* width, int* height);
using AddSheetCell = int (*)(void* context, int picture, const char* path, const CellRect& cell);
int LoadSheetCells(const char* path, int count, int columns, int rows, int cellWidth,
                   int cellHeight, int* handles, LoadSheetPicture loadPicture, AddSheetCell addCell,
                   void* context = nullptr);

// A backend that draws pictures (the desktop's, the browser's): how it loads
// one (its number for it and its size, or -1) and gives a part of it a
// handle. LoadImageFile and LoadImageCells are then the same for both: the
// whole picture one image, each cell of a sheet one.
struct PictureLoader {
  LoadSheetPicture load;
  int (*add)(int picture, int x, int y, int width, int height);
};
int LoadWholePicture(const char* path, const PictureLoader& loader);
int LoadPictureCells(const char* path, int count, int columns, int rows, int cellWidth,
                     int cellHeight, int* handles, const PictureLoader& loader);
// What every backend draws nothing for: a rotated picture far off the
// screen, at a scale that is no size, or with an angle beyond reason (not
// finite values included). A box is clipped well beyond the screen, so its
// sizes cannot overflow; false when nothing of it is left.
bool RotationDrawable(double x, double y, double scale, double angle);
bool ClipBox(int* x1, int* y1, int* x2, int* y2);

// The display choices as the desktop and the browser keep them: the
// player's (unset at first) and the game's wish for a window
// (ChangeWindowMode). At the start the game is in full screen when the
// player chose it, else when it did not ask for a window, and from then on
// the player's choice says which; F10 puts sharp and fit scaling in each
// other's place.
struct DisplayChoices {
  PlayerChoices player = {-1, -1, -1, -1, -1, -1};
  int windowedWish = 1;
};
void WishForWindow(DisplayChoices* display, int windowed);
bool StartFullScreen(DisplayChoices* display);
void SwitchScaling(DisplayChoices* display);

// The random source: xorshift32 drawn without modulo bias. A seed names the
// whole state, so a run started from the same seed draws the same numbers.
constexpr uint32_t DefaultRandomSeed = 2463534242u;
int DrawRandom(int n);  // uniform over 0..n inclusive; 0 when n <= 0

// Where the picture lies in a window (both in pixels): scaled by the largest
// whole number that fits when `sharp` and the window has room for it at
// least once, otherwise as large as fits (fit scaling, or a window smaller
// than the picture); centred, with black bars on the two sides left over.
// The rule of SDL's logical size with integer scaling, which the desktop
// draws with, so a pointer maps onto the picture the player sees.
struct PicturePlacement {
  double scale;       // window pixels per picture pixel
  int left, top;      // the picture's top-left corner in the window
  int width, height;  // the picture's size in the window
};
PicturePlacement PlacePicture(int windowWidth, int windowHeight, int pictureWidth,
                              int pictureHeight, bool sharp);
// The picture pixel under a window pixel; false over a bar or outside the
// window (the point is still given, beyond the picture's edges).
bool WindowPointToPicture(const PicturePlacement& placement, double windowX, double windowY, int* x,
                          int* y);

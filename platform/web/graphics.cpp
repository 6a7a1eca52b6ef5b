// Pictures, drawing, fonts, text and the on-screen message log on the
// page's 2D canvas, drawn by the rules of the desktop's renderer: the same
// cells, colour key, alpha and additive blends, rotation and mirroring.
//
// Pictures go through the same guarded read and header check as on the
// desktop (ReadImageBytes) and are decoded with stb_image; each file is one
// texture (a canvas of its own in the page) and a sheet's cells are
// rectangles of it. PNG alpha is used as is; pictures without alpha treat
// magenta (255, 0, 255) as transparent. With no blend mode set, the
// transparent flag of a draw chooses between the picture's alpha and an
// opaque copy; the alpha and additive modes always use the picture's alpha
// times the blend strength.
//
// Text is drawn by the canvas in VL Gothic, the face the desktop falls back
// on for the game's Japanese texts, shipped with the page and loaded before
// the game starts; its top-left is at the given point, as SDL_ttf places it.
#include <stb_image.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/shared/data_file.h"
#include "platform/shared/media_check.h"
#include "platform/shared/message_log.h"
#include "platform/shared/platform_rules.h"
#include "platform/shared/stderr_lines.h"
#include "platform/web/internal.h"

namespace {

constexpr int MaxImages = 4096;

struct ImageEntry {
  int32_t texture;  // the page's texture, -1 for none
  int32_t x, y, width, height;
};

ImageEntry images[MaxImages];
int imageCount = FirstHandle;

int blendMode = BlendNone;
int blendStrength = 255;

constexpr int MaxFonts = 32;
int32_t fonts[MaxFonts];  // the page's font of each font handle's index
int fontCount;

constexpr int LogFontSize = 16;

int logFont = -1;

bool ValidImage(ImageHandle image) {
  return image >= FirstHandle && image < imageCount && images[image].texture >= 0;
}

ImageHandle AddImage(int texture, int x, int y, int w, int h) {
  if (imageCount >= MaxImages) return -1;
  images[imageCount] = {texture, x, y, w, h};
  return imageCount++;
}

// Decodes a checked PNG or BMP into a texture of the page; -1 when it
// cannot be used (said once on stderr).
int LoadTexture(const char* path, int* width, int* height) {
  if (!path) return -1;
  DataBytes bytes;
  ImageHeader header;
  if (!ReadImageBytes(path, &bytes, &header)) return -1;
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(bytes.bytes, static_cast<int>(bytes.size), &w, &h, &channels, 4);
  FreeDataBytes(&bytes);
  if (!pixels) {
    ReportDataFile(path, "not loaded: cannot decode: %s", stbi_failure_reason());
    return -1;
  }
  size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  bool transparency = false;
  for (size_t i = 0; i < count; i++) {
    uint8_t* p = pixels + 4 * i;
    // Without an alpha channel of its own, magenta is the transparent colour.
    if (channels != 2 && channels != 4 && p[0] == 255 && p[1] == 0 && p[2] == 255) p[3] = 0;
    if (p[3] != 255) transparency = true;
  }
  int texture = web_make_texture(pixels, w, h, transparency ? 1 : 0);
  stbi_image_free(pixels);
  *width = w;
  *height = h;
  return texture;
}

}  // namespace

void GraphicsInit() {
  logFont = HandleIndex(
      HandleFont, CreateFontToHandle("monospace", LogFontSize, -1, 2, -1, -1, 0, -1), fontCount);
}

void GraphicsEnd() {
  FlushStderrLines();
  imageCount = FirstHandle;
  fontCount = 0;
  logFont = -1;
  ClearMessageLog();
  blendMode = BlendNone;
  blendStrength = 255;
}

ImageHandle LoadImageFile(const char* path, int) {
  int width = 0, height = 0;
  int texture = LoadTexture(path, &width, &height);
  if (texture < 0) return -1;
  return AddImage(texture, 0, 0, width, height);
}

int LoadImageCells(const char* path, int count, int columns, int rows, int cellWidth,
                   int cellHeight, ImageHandle* handles, int) {
  return LoadSheetCells(path, count, columns, rows, cellWidth, cellHeight, handles, LoadTexture,
                        [](int texture, const char*, const CellRect& cell) {
                          return AddImage(texture, cell.x, cell.y, cell.width, cell.height);
                        });
}

int BlitImage(int x, int y, ImageHandle image, int transparent) {
  if (!ValidImage(image)) return -1;
  const ImageEntry& e = images[image];
  bool opaque = blendMode == BlendNone && !transparent;
  web_draw_image(e.texture, e.x, e.y, e.width, e.height, x, y, e.width, e.height, 0, 0, blendMode,
                 blendStrength, opaque ? 1 : 0);
  return 0;
}

int BlitImageRotated(float x, float y, double scale, double angle, ImageHandle image,
                     int transparent, int mirror) {
  if (!ValidImage(image)) return -1;
  // Far off-screen, non-finite or absurd values draw nothing.
  constexpr double Far = 1e6;
  if (!(std::fabs(x) < Far && std::fabs(y) < Far && scale > 0 && scale < 1000 &&
        std::fabs(angle) < Far)) {
    return -1;
  }
  const ImageEntry& e = images[image];
  // As the desktop places it: the scaled size in floats, centred at (x, y).
  float width = static_cast<float>(e.width * scale);
  float height = static_cast<float>(e.height * scale);
  bool opaque = blendMode == BlendNone && !transparent;
  web_draw_image(e.texture, e.x, e.y, e.width, e.height, x - width / 2, y - height / 2, width,
                 height, angle, mirror ? 1 : 0, blendMode, blendStrength, opaque ? 1 : 0);
  return 0;
}

int FillBox(int x1, int y1, int x2, int y2, Colour colour, int filled) {
  if (x2 <= x1 || y2 <= y1) return 0;
  // Clip to well beyond the screen so the sizes cannot overflow.
  constexpr int Limit = 1 << 20;
  auto clip = [](int v) { return v < -Limit ? -Limit : v > Limit ? Limit : v; };
  x1 = clip(x1), y1 = clip(y1), x2 = clip(x2), y2 = clip(y2);
  if (x2 <= x1 || y2 <= y1) return 0;
  web_fill_box(x1, y1, x2 - x1, y2 - y1, colour & 0xFFFFFF, blendMode, blendStrength, filled);
  return 0;
}

Colour RgbColor(int red, int green, int blue) { return ClampedRgb(red, green, blue); }

int SetBlend(int mode, int strength) {
  blendMode = KnownBlendMode(mode);
  blendStrength = ClampedStrength(strength);
  return 0;
}

// Every face is VL Gothic, as the desktop's fontconfig look-up gives for
// the game's "FixdSys" with Japanese asked for.
int CreateFontToHandle(const char*, int size, int thickness, int, int, int, int italic, int) {
  if (fontCount >= MaxFonts) return -1;
  if (size <= 0) size = 16;
  if (size > 400) size = 400;
  int font = web_make_font(size, thickness >= 7 ? 1 : 0, italic ? 1 : 0);
  if (font < 0) return -1;
  fonts[fontCount] = font;
  return MakeHandle(HandleFont, fontCount++);
}

int TextWidthInFont(const char* text, int fontHandle) {
  const int font = HandleIndex(HandleFont, fontHandle, fontCount);
  if (!text || font < 0) return 0;
  return web_text_width(fonts[font], text);
}

int DrawTextInFont(int x, int y, const char* text, Colour colour, int fontHandle, Colour, int) {
  const int font = HandleIndex(HandleFont, fontHandle, fontCount);
  if (!text || font < 0) return -1;
  if (!text[0]) return 0;
  web_draw_text(fonts[font], x, y, text, colour & 0xFFFFFF, blendMode, blendStrength);
  return 0;
}

int ScreenMessage(const char* format, ...) {
  if (OutputHeld()) return 0;
  va_list args;
  va_start(args, format);
  int result = LogScreenMessage(format, args);
  va_end(args);
  return result;
}

void DrawMessageLog() {
  const int shown = MessageLogShown();
  if (logFont < 0 || shown == 0) return;
  int lineHeight = web_font_line_skip(fonts[logFont]);
  for (int i = 0; i < shown; i++) {
    const char* line = MessageLogLine(i);
    if (!line[0]) continue;
    // A dark shadow keeps white text readable on a bright backdrop.
    web_draw_text(fonts[logFont], 5, 3 + i * lineHeight, line, 0x000000, BlendNone, 255);
    web_draw_text(fonts[logFont], 4, 2 + i * lineHeight, line, 0xFFFFFF, BlendNone, 255);
  }
}

// Pictures, drawing, fonts, text and the on-screen message log, drawn by
// the rules of the desktop's renderer: the same cells, colour key, alpha
// and additive blends, rotation and mirroring.
//
// Pictures go through the same guarded read and header check as on the
// desktop (ReadImageBytes) and are decoded with stb_image; each file is one
// texture and a sheet's cells are rectangles of it. PNG alpha is used as
// is; pictures without alpha treat magenta (255, 0, 255) as transparent.
// With no blend mode set, the transparent flag of a draw chooses between
// the picture's alpha and an opaque copy; the alpha and additive modes
// always use the picture's alpha times the blend strength.
//
// The page chooses how the frame is drawn (js/graphics.js): by default in
// the program's own memory (frame.h), the textures kept there, and put on
// the canvas once when it is shown; else one canvas call a picture (?draw=2d)
// or WebGL (?draw=webgl), the textures made in the page.
//
// Text is rasterized by the page's canvas in VL Gothic, the face the
// desktop falls back on for the game's Japanese texts, shipped with the
// page and loaded before the game starts; its top-left is at the given
// point, as SDL_ttf places it. Drawn in memory, a text's coverage is
// rasterized once and kept, as the desktop keeps its texts' textures.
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
#include "platform/web/frame.h"
#include "platform/web/internal.h"

namespace {

constexpr int MaxImages = 4096;
constexpr int MaxTextures = 1024;

enum Drawing : int32_t { DrawInMemory, DrawCanvasCalls, DrawWebGl };
int drawing = DrawInMemory;

// A picture file: its pixels, kept when the frame is drawn in memory, or
// the page's texture of it.
struct Texture {
  uint32_t* pixels;
  int32_t width, height;
  int32_t page;  // -1 for none
  bool opaque;   // every pixel's alpha is 255
};
Texture textures[MaxTextures];
int textureCount;

struct ImageEntry {
  int32_t texture;  // in `textures`, -1 for none
  int32_t x, y, width, height;
  // Drawn in memory: whether the rectangle is opaque, else its runs (null
  // when they could not be had: drawn pixel by pixel).
  bool opaque;
  FrameRun* runs;
  int32_t* rowStarts;
};

ImageEntry images[MaxImages];
int imageCount = FirstHandle;

// The frame drawn in memory, the canvas's size, and its rows still to be
// made black.
FramePixels frame;

// Texts drawn in memory: each one's coverage, rasterized once by the page,
// kept in one arena; the least recently drawn is forgotten first, and all of
// them when the arena is full. A key holds the text's first bytes, its
// length and a hash of the whole.
constexpr int TextSlots = 96;
constexpr int TextKeyBytes = 128;
constexpr int TextArenaBytes = 4 << 20;
struct KeptText {
  int32_t font;  // -1: an empty slot
  int32_t length;
  uint64_t hash;
  char key[TextKeyBytes];
  int32_t offset, width, height, pad;
  uint32_t lastDrawn;
};
KeptText keptTexts[TextSlots];
uint8_t textArena[TextArenaBytes];
int textArenaUsed;
uint32_t textDraws;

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

// The ink of a draw under SetBlend's mode and strength; with no mode set,
// `transparent` keeps the picture's own alpha.
FrameInk InkOf(int mode, int strength, bool transparent) {
  if (mode == BlendAlpha) return {FrameOver, strength};
  if (mode == BlendAdd) return {FrameAdd, strength};
  return {transparent ? FrameOver : FrameCopy, 255};
}

FramePicture PictureOf(const ImageEntry& e) {
  const Texture& t = textures[e.texture];
  return {t.pixels + static_cast<int64_t>(e.y) * t.width + e.x,
          t.width,
          e.width,
          e.height,
          e.opaque,
          e.runs,
          e.rowStarts};
}

// Drawn in memory, a rectangle's pixels are looked at once: opaque, or the
// runs of its rows that draw.
void FindRuns(ImageEntry* e) {
  const Texture& t = textures[e->texture];
  if (!t.pixels) return;
  const uint32_t* pixels = t.pixels + static_cast<int64_t>(e->y) * t.width + e->x;
  e->opaque = true;
  for (int row = 0; row < e->height && e->opaque; row++) {
    for (int i = 0; i < e->width; i++) {
      if (pixels[static_cast<int64_t>(row) * t.width + i] >> 24 != 255) {
        e->opaque = false;
        break;
      }
    }
  }
  if (e->opaque) return;
  const int64_t count = CountFrameRuns(pixels, t.width, e->width, e->height);
  e->runs =
      static_cast<FrameRun*>(malloc(static_cast<size_t>(count > 0 ? count : 1) * sizeof(FrameRun)));
  e->rowStarts =
      static_cast<int32_t*>(malloc((static_cast<size_t>(e->height) + 1) * sizeof(int32_t)));
  if (!e->runs || !e->rowStarts || count > INT32_MAX) {
    free(e->runs);
    free(e->rowStarts);
    e->runs = nullptr;
    e->rowStarts = nullptr;
    return;
  }
  FindFrameRuns(pixels, t.width, e->width, e->height, e->runs, e->rowStarts);
}

void ForgetTexts() {
  for (KeptText& kept : keptTexts) kept.font = -1;
  textArenaUsed = 0;
}

uint64_t TextHash(const char* text, int length) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (int i = 0; i < length; i++) {
    hash = (hash ^ static_cast<uint8_t>(text[i])) * 1099511628211ull;
  }
  return hash;
}

// The text's coverage in font, rasterized now if it is not kept; null when
// the page cannot draw it.
const KeptText* KeptTextOf(int font, const char* text) {
  const size_t size = strlen(text);
  if (size > 1 << 20) return nullptr;
  const int length = static_cast<int>(size);
  const uint64_t hash = TextHash(text, length);
  const int keyBytes = length < TextKeyBytes ? length : TextKeyBytes;
  KeptText* slot = &keptTexts[0];
  for (KeptText& kept : keptTexts) {
    if (kept.font == font && kept.length == length && kept.hash == hash &&
        memcmp(kept.key, text, static_cast<size_t>(keyBytes)) == 0) {
      kept.lastDrawn = ++textDraws;
      return &kept;
    }
    if (slot->font >= 0 && (kept.font < 0 || kept.lastDrawn < slot->lastDrawn)) slot = &kept;
  }
  int measured[3] = {0, 0, 0};  // width, height, pad
  web_text_size(font, text, measured);
  const int width = measured[0], height = measured[1];
  if (width <= 0 || height <= 0 || width > TextArenaBytes / height) return nullptr;
  const int bytes = width * height;
  if (bytes > TextArenaBytes - textArenaUsed) {
    ForgetTexts();
    slot = &keptTexts[0];
  }
  *slot = KeptText{font, length, hash, {}, textArenaUsed, width, height, measured[2], ++textDraws};
  memcpy(slot->key, text, static_cast<size_t>(keyBytes));
  web_text_coverage(font, text, textArena + textArenaUsed, width, height);
  textArenaUsed += bytes;
  return slot;
}

void DrawText(int font, int x, int y, const char* text, uint32_t rgb, int mode, int strength) {
  if (drawing != DrawInMemory) {
    web_draw_text(font, x, y, text, rgb, mode, strength);
    return;
  }
  const KeptText* kept = KeptTextOf(font, text);
  if (!kept) return;
  DrawFrameCoverage(&frame, textArena + kept->offset, kept->width, kept->width, kept->height,
                    x - kept->pad, y, rgb, InkOf(mode, strength, true));
}

ImageHandle AddImage(int texture, int x, int y, int w, int h) {
  if (imageCount >= MaxImages) return -1;
  images[imageCount] = {texture, x, y, w, h, false, nullptr, nullptr};
  if (drawing == DrawInMemory) FindRuns(&images[imageCount]);
  return imageCount++;
}

// Decodes a checked PNG or BMP into a texture; -1 when it cannot be used
// (said once on stderr).
int LoadTexture(const char* path, int* width, int* height) {
  if (!path) return -1;
  if (textureCount >= MaxTextures) {
    ReportDataFile(path, "not loaded: more than %d pictures", MaxTextures);
    return -1;
  }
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
  Texture& texture = textures[textureCount];
  texture = {nullptr, w, h, -1, !transparency};
  if (drawing == DrawInMemory) {
    texture.pixels = reinterpret_cast<uint32_t*>(pixels);
  } else {
    texture.page = web_make_texture(pixels, w, h, transparency ? 1 : 0);
    stbi_image_free(pixels);
  }
  *width = w;
  *height = h;
  return textureCount++;
}

// The frame's memory, the canvas's size, had once.
bool StartFrame() {
  if (frame.pixels) return true;
  int width = 0, height = 0;
  web_canvas_size(&width, &height);
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  frame.pixels = static_cast<uint32_t*>(malloc(static_cast<size_t>(width) * height * 4));
  frame.cleared = static_cast<uint8_t*>(malloc(static_cast<size_t>(height)));
  if (!frame.pixels || !frame.cleared) {
    free(frame.pixels);
    free(frame.cleared);
    frame = FramePixels{};
    return false;
  }
  frame.width = width;
  frame.height = height;
  ClearFrame(&frame);
  return true;
}

}  // namespace

void ClearFrameDrawing() {
  if (drawing == DrawInMemory) {
    ClearFrame(&frame);
  } else {
    web_clear();
  }
}

void GraphicsInit() {
  drawing = web_drawing();
  // Without the frame's memory, one canvas call a picture.
  if (drawing == DrawInMemory && !StartFrame()) drawing = DrawCanvasCalls;
  web_set_frame(drawing == DrawInMemory ? frame.pixels : nullptr, frame.width, frame.height,
                frame.cleared);
  ForgetTexts();
  logFont = HandleIndex(
      HandleFont, CreateFontToHandle("monospace", LogFontSize, -1, 2, -1, -1, 0, -1), fontCount);
}

void GraphicsEnd() {
  FlushStderrLines();
  for (int i = 0; i < textureCount; i++) {
    if (textures[i].pixels) stbi_image_free(textures[i].pixels);
    textures[i] = Texture{};
  }
  textureCount = 0;
  ForgetTexts();
  web_set_frame(nullptr, 0, 0, nullptr);
  free(frame.pixels);
  free(frame.cleared);
  frame = FramePixels{};
  for (int i = FirstHandle; i < imageCount; i++) {
    free(images[i].runs);
    free(images[i].rowStarts);
  }
  imageCount = FirstHandle;
  fontCount = 0;
  logFont = -1;
  ClearMessageLog();
  blendMode = BlendNone;
  blendStrength = 255;
}

ImageHandle LoadImageFile(const char* path, int) {
  return LoadWholePicture(path, {LoadTexture, AddImage});
}

int LoadImageCells(const char* path, int count, int columns, int rows, int cellWidth,
                   int cellHeight, ImageHandle* handles, int) {
  return LoadPictureCells(path, count, columns, rows, cellWidth, cellHeight, handles,
                          {LoadTexture, AddImage});
}

int BlitImage(int x, int y, ImageHandle image, int transparent) {
  if (!ValidImage(image)) return -1;
  const ImageEntry& e = images[image];
  if (drawing == DrawInMemory) {
    DrawFramePicture(&frame, PictureOf(e), x, y, InkOf(blendMode, blendStrength, transparent != 0));
    return 0;
  }
  bool opaque = blendMode == BlendNone && !transparent;
  web_draw_image(textures[e.texture].page, e.x, e.y, e.width, e.height, x, y, e.width, e.height, 0,
                 0, blendMode, blendStrength, opaque ? 1 : 0);
  return 0;
}

int BlitImageRotated(float x, float y, double scale, double angle, ImageHandle image,
                     int transparent, int mirror) {
  if (!ValidImage(image)) return -1;
  if (!RotationDrawable(x, y, scale, angle)) return -1;
  const ImageEntry& e = images[image];
  // As the desktop places it: the scaled size in floats, centred at (x, y).
  float width = static_cast<float>(e.width * scale);
  float height = static_cast<float>(e.height * scale);
  if (drawing == DrawInMemory) {
    DrawFramePictureTurned(&frame, PictureOf(e), x - width / 2, y - height / 2, width, height,
                           angle, mirror != 0, InkOf(blendMode, blendStrength, transparent != 0));
    return 0;
  }
  bool opaque = blendMode == BlendNone && !transparent;
  web_draw_image(textures[e.texture].page, e.x, e.y, e.width, e.height, x - width / 2,
                 y - height / 2, width, height, angle, mirror ? 1 : 0, blendMode, blendStrength,
                 opaque ? 1 : 0);
  return 0;
}

int FillBox(int x1, int y1, int x2, int y2, Colour colour, int filled) {
  if (!ClipBox(&x1, &y1, &x2, &y2)) return 0;
  if (drawing == DrawInMemory) {
    FillFrameBox(&frame, x1, y1, x2 - x1, y2 - y1, colour & 0xFFFFFF,
                 InkOf(blendMode, blendStrength, false), filled != 0);
    return 0;
  }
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
  DrawText(fonts[font], x, y, text, colour & 0xFFFFFF, blendMode, blendStrength);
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
    DrawText(fonts[logFont], 5, 3 + i * lineHeight, line, 0x000000, BlendNone, 255);
    DrawText(fonts[logFont], 4, 2 + i * lineHeight, line, 0xFFFFFF, BlendNone, 255);
  }
}

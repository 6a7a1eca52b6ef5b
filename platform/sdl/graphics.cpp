// Images, drawing, fonts, text and the on-screen message log on the SDL
// renderer. Every table is fixed; SDL allocates only while loading and when
// a text not yet in the text cache is rendered.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "platform/shared/data_file.h"
#include "platform/shared/media_check.h"
#include "platform/shared/message_log.h"
#include "platform/shared/platform_rules.h"
#include "platform/shared/stderr_lines.h"

namespace {

// A loaded file is one texture; an image handle is a texture and a source
// rectangle within it, so the cells of a sheet share their texture.
constexpr int MaxTextures = 1024;
constexpr int MaxImages = 4096;

struct ImageEntry {
  int32_t texture;
  SDL_Rect source;
};

SDL_Texture* textures[MaxTextures];
// On the software renderer, a full-window picture with no transparent pixel
// (a backdrop) also gets a copy in the window's own pixel format: an opaque
// draw of it is then a plain copy of rows instead of a conversion of every
// pixel, with the same result.
SDL_Texture* opaqueTwins[MaxTextures];
int textureCount;
ImageEntry images[MaxImages];
int imageCount = FirstHandle;

int blendMode = BlendNone;
int blendStrength = 255;
SDL_ScaleMode textureScaling = SDL_ScaleModeNearest;

constexpr int MaxFonts = 32;
TTF_Font* fonts[MaxFonts];
int fontCount;
bool ttfStarted;
bool fontconfigStarted;

// Rendered texts by font, colour and content, evicted least recently used,
// so a text drawn every frame is rendered once.
constexpr int TextCacheSize = 96;
constexpr int MaxCachedText = 256;  // longer texts are cut to this many bytes

struct CachedText {
  SDL_Texture* texture;
  int font;
  Colour colour;
  uint32_t hash;
  uint32_t lastUsed;
  int width, height;
  char text[MaxCachedText];
};

CachedText textCache[TextCacheSize];
uint32_t textCacheClock;

constexpr int LogFontSize = 16;

// The frame's clear, while it waits: the picture's columns left of
// clearCoveredRight are already drawn over by opaque copies.
bool clearPending;
int clearCoveredRight;
int clearWidth, clearHeight;  // the picture's logical size

int logFont = -1;
bool noFontReported;

bool ValidImage(ImageHandle image) {
  return image >= FirstHandle && image < imageCount && images[image].texture >= 0 &&
         textures[images[image].texture];
}

int AddTexture(SDL_Texture* texture, SDL_Texture* opaqueTwin) {
  if (textureCount >= MaxTextures) {
    SDL_DestroyTexture(texture);
    if (opaqueTwin) SDL_DestroyTexture(opaqueTwin);
    return -1;
  }
  SDL_SetTextureScaleMode(texture, textureScaling);
  if (opaqueTwin) SDL_SetTextureScaleMode(opaqueTwin, textureScaling);
  textures[textureCount] = texture;
  opaqueTwins[textureCount] = opaqueTwin;
  return textureCount++;
}

// The opaque twin of a picture (see opaqueTwins), or null where it has none.
SDL_Texture* MakeOpaqueTwin(SDL_Surface* surface) {
  if (surface->w < ScreenWidth || surface->h < ScreenHeight) return nullptr;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(sdlRenderer, &info) != 0 || strcmp(info.name, "software") != 0) {
    return nullptr;
  }
  const Uint32 windowFormat = SDL_GetWindowPixelFormat(sdlWindow);
  if (windowFormat != SDL_PIXELFORMAT_RGB888) return nullptr;
  // As the texture sees it: the colour key turned into alpha.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!argb) return nullptr;
  bool opaque = true;
  for (int y = 0; y < argb->h && opaque; y++) {
    const Uint32* row =
        reinterpret_cast<const Uint32*>(static_cast<Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < argb->w; x++) {
      if ((row[x] >> 24) != 0xFF) {
        opaque = false;
        break;
      }
    }
  }
  SDL_Surface* native = opaque ? SDL_ConvertSurfaceFormat(argb, windowFormat, 0) : nullptr;
  SDL_FreeSurface(argb);
  if (!native) return nullptr;
  SDL_SetColorKey(native, SDL_FALSE, 0);
  SDL_Texture* twin = SDL_CreateTextureFromSurface(sdlRenderer, native);
  SDL_FreeSurface(native);
  Uint32 twinFormat = 0;
  if (twin && (SDL_QueryTexture(twin, &twinFormat, nullptr, nullptr, nullptr) != 0 ||
               twinFormat != windowFormat)) {
    SDL_DestroyTexture(twin);
    twin = nullptr;
  }
  if (twin) SDL_SetTextureBlendMode(twin, SDL_BLENDMODE_NONE);
  return twin;
}

ImageHandle AddImage(int texture, int x, int y, int w, int h) {
  if (imageCount >= MaxImages) return -1;
  images[imageCount] = {texture, {x, y, w, h}};
  return imageCount++;
}

void SetMagentaKey(SDL_Surface* surface) {
  if (const SDL_Palette* palette = surface->format->palette) {
    // MapRGB would give the nearest colour; only a true magenta is the key.
    for (int i = 0; i < palette->ncolors; i++) {
      const SDL_Color& c = palette->colors[i];
      if (c.r == 255 && c.g == 0 && c.b == 255) {
        SDL_SetColorKey(surface, SDL_TRUE, static_cast<Uint32>(i));
        return;
      }
    }
    return;
  }
  SDL_SetColorKey(surface, SDL_TRUE, SDL_MapRGB(surface->format, 255, 0, 255));
}

// Decodes a picture whose header has been checked, from memory, with the
// decoder of its own kind only.
SDL_Surface* DecodeImage(const char* path, const DataBytes& bytes, ImageFormat format) {
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.bytes, static_cast<int>(bytes.size));
  if (!rw) return nullptr;
  char said[256];
  BeginStderrCapture();  // libpng prints its complaints itself
  SDL_Surface* surface = format == ImagePng ? IMG_LoadPNG_RW(rw) : IMG_LoadBMP_RW(rw);
  EndStderrCapture(said, sizeof said);
  SDL_RWclose(rw);
  if (!surface) {
    ReportDataFile(path, "not loaded: cannot decode: %s%s%s%s", IMG_GetError(), said[0] ? " (" : "",
                   said, said[0] ? ")" : "");
  } else if (said[0]) {
    ReportDataFile(path, "%s", said);
  }
  return surface;
}

// Loads a PNG or BMP into a texture. Pictures without an alpha channel (BMP)
// take magenta (255, 0, 255) as their transparent colour.
int LoadTexture(const char* path, int* width, int* height) {
  if (!sdlRenderer || !path) return -1;
  SDL_Surface* surface = LoadPicture(path, MaxImageSide);
  if (!surface) return -1;
  if (!surface->format->Amask && !SDL_HasColorKey(surface)) SetMagentaKey(surface);
  SDL_Texture* texture = SDL_CreateTextureFromSurface(sdlRenderer, surface);
  SDL_Texture* opaqueTwin = texture ? MakeOpaqueTwin(surface) : nullptr;
  *width = surface->w;
  *height = surface->h;
  SDL_FreeSurface(surface);
  if (!texture) return -1;
  return AddTexture(texture, opaqueTwin);
}

bool FindFontFile(const char* family, char* path, int pathSize, int* index) {
  if (!fontconfigStarted) fontconfigStarted = FcInit();
  if (!fontconfigStarted) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  // Asking for Japanese makes the fallback for an unknown face one that can
  // draw the game's Japanese texts.
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  bool found = false;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
    int length = snprintf(path, pathSize, "%s", reinterpret_cast<const char*>(file));
    found = length > 0 && length < pathSize;
    if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
  }
  FcPatternDestroy(match);
  return found;
}

TTF_Font* OpenFont(const char* face, int size) {
  char path[1024];
  int index = 0;
  if (face && FindFontFile(face, path, sizeof path, &index)) {
    if (TTF_Font* font = TTF_OpenFontIndex(path, size, index)) return font;
  }
  // Without fontconfig's answer, the Japanese face the game installs.
  return TTF_OpenFont("/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", size);
}

uint32_t HashText(const char* text, int length) {
  uint32_t hash = 2166136261u;
  for (int i = 0; i < length; i++) hash = (hash ^ static_cast<uint8_t>(text[i])) * 16777619u;
  return hash;
}

// How many bytes of `text` the cache keeps: at most MaxCachedText - 1, never
// cutting a UTF-8 character in two.
int CachedLength(const char* text) {
  int length = 0;
  while (length < MaxCachedText - 1 && text[length]) length++;
  if (text[length]) {
    while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) length--;
  }
  return length;
}

CachedText* RenderedText(const char* text, Colour colour, int font) {
  int length = CachedLength(text);
  if (length == 0) return nullptr;
  uint32_t hash = HashText(text, length);
  textCacheClock++;
  CachedText* oldest = &textCache[0];
  for (CachedText& entry : textCache) {
    if (entry.texture && entry.hash == hash && entry.font == font && entry.colour == colour &&
        memcmp(entry.text, text, length) == 0 && entry.text[length] == '\0') {
      entry.lastUsed = textCacheClock;
      return &entry;
    }
    if (!entry.texture || (oldest->texture && entry.lastUsed < oldest->lastUsed)) oldest = &entry;
  }
  CachedText& entry = *oldest;
  if (entry.texture) SDL_DestroyTexture(entry.texture);
  entry.texture = nullptr;
  memcpy(entry.text, text, length);
  entry.text[length] = '\0';
  SDL_Color sdlColour = {static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                         static_cast<Uint8>(colour), 255};
  SDL_Surface* surface = TTF_RenderUTF8_Blended(fonts[font], entry.text, sdlColour);
  if (!surface) return nullptr;
  entry.texture = SDL_CreateTextureFromSurface(sdlRenderer, surface);
  entry.width = surface->w;
  entry.height = surface->h;
  SDL_FreeSurface(surface);
  if (!entry.texture) return nullptr;
  SDL_SetTextureScaleMode(entry.texture, textureScaling);
  entry.font = font;
  entry.colour = colour;
  entry.hash = hash;
  entry.lastUsed = textCacheClock;
  return &entry;
}

void CopyText(CachedText* text, int x, int y) {
  FinishFrameClear();
  SDL_Rect target = {x, y, text->width, text->height};
  SDL_RenderCopy(sdlRenderer, text->texture, nullptr, &target);
}

// An image's or a text's blend under SetBlend's mode and strength; with no
// mode set, `transparent` keeps the image's own alpha.
void ApplyTextureBlend(SDL_Texture* texture, int mode, int strength, bool transparent) {
  switch (mode) {
    case BlendAlpha:
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(strength));
      break;
    case BlendAdd:
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_ADD);
      SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(strength));
      break;
    default:
      SDL_SetTextureBlendMode(texture, transparent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      SDL_SetTextureAlphaMod(texture, 255);
      break;
  }
}

// A box's blend and colour under SetBlend's mode and strength.
void ApplyBoxBlend(int mode, int strength, Colour colour) {
  Uint8 alpha = 255;
  switch (mode) {
    case BlendAlpha:
      SDL_SetRenderDrawBlendMode(sdlRenderer, SDL_BLENDMODE_BLEND);
      alpha = static_cast<Uint8>(strength);
      break;
    case BlendAdd:
      SDL_SetRenderDrawBlendMode(sdlRenderer, SDL_BLENDMODE_ADD);
      alpha = static_cast<Uint8>(strength);
      break;
    default: SDL_SetRenderDrawBlendMode(sdlRenderer, SDL_BLENDMODE_NONE); break;
  }
  SDL_SetRenderDrawColor(sdlRenderer, static_cast<Uint8>(colour >> 16),
                         static_cast<Uint8>(colour >> 8), static_cast<Uint8>(colour), alpha);
}

// Where a rotated draw centred at (x, y) goes, and its angle in degrees.
void RotatedPlacement(float x, float y, double scale, double angle, const SDL_Rect& source,
                      SDL_FRect* target, double* degrees) {
  float width = static_cast<float>(source.w * scale);
  float height = static_cast<float>(source.h * scale);
  *target = {x - width / 2, y - height / 2, width, height};
  *degrees = angle * 180.0 / M_PI;
}

// Whether the picture fills the whole output at a whole-number scale, so
// that covering its logical pixels covers every pixel of the window.
bool PictureFillsOutput(int* width, int* height) {
  int logicalWidth = 0, logicalHeight = 0, outputWidth = 0, outputHeight = 0;
  SDL_RenderGetLogicalSize(sdlRenderer, &logicalWidth, &logicalHeight);
  if (SDL_GetRendererOutputSize(sdlRenderer, &outputWidth, &outputHeight) != 0) return false;
  if (logicalWidth <= 0 || logicalHeight <= 0) return false;
  float scaleX = 0, scaleY = 0;
  SDL_RenderGetScale(sdlRenderer, &scaleX, &scaleY);
  SDL_Rect viewport;
  SDL_RenderGetViewport(sdlRenderer, &viewport);
  const int scale = static_cast<int>(scaleX);
  if (scaleX != scaleY || scale < 1 || static_cast<float>(scale) != scaleX) return false;
  if (viewport.x != 0 || viewport.y != 0 || viewport.w != logicalWidth ||
      viewport.h != logicalHeight) {
    return false;
  }
  if (logicalWidth * scale != outputWidth || logicalHeight * scale != outputHeight) return false;
  *width = logicalWidth;
  *height = logicalHeight;
  return true;
}

// An opaque copy to `target` while the clear waits: true when it continues
// the covered columns, full height (then nothing under it needs clearing).
bool CoversWaitingClear(const SDL_Rect& target) {
  if (target.y > 0 || target.y + target.h < clearHeight) return false;
  if (target.x > clearCoveredRight || target.x + target.w <= clearCoveredRight) return false;
  clearCoveredRight = target.x + target.w;
  return true;
}

}  // namespace

bool ClearFrameLater() {
  clearPending = PictureFillsOutput(&clearWidth, &clearHeight);
  clearCoveredRight = 0;
  if (clearPending) return true;
  SDL_SetRenderDrawBlendMode(sdlRenderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(sdlRenderer, 0, 0, 0, 255);
  return SDL_RenderClear(sdlRenderer) == 0;
}

void FinishFrameClear() {
  if (!clearPending) return;
  clearPending = false;
  if (clearCoveredRight >= clearWidth) return;
  SDL_SetRenderDrawBlendMode(sdlRenderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(sdlRenderer, 0, 0, 0, 255);
  if (clearCoveredRight <= 0) {
    SDL_RenderClear(sdlRenderer);
  } else {
    SDL_Rect uncovered = {clearCoveredRight, 0, clearWidth - clearCoveredRight, clearHeight};
    SDL_RenderFillRect(sdlRenderer, &uncovered);
  }
}

SDL_Surface* LoadPicture(const char* path, int64_t maxSide) {
  DataBytes bytes;
  ImageHeader header;
  if (!ReadImageBytes(path, &bytes, &header)) return nullptr;
  SDL_Surface* surface = nullptr;
  if (header.width > maxSide || header.height > maxSide) {
    ReportDataFile(path, "not loaded: a picture of %lld x %lld pixels (at most %lld a side here)",
                   static_cast<long long>(header.width), static_cast<long long>(header.height),
                   static_cast<long long>(maxSide));
  } else {
    surface = DecodeImage(path, bytes, header.format);
  }
  FreeDataBytes(&bytes);
  return surface;
}

bool GraphicsInit() {
  if (!ttfStarted) ttfStarted = TTF_Init() == 0;
  if (!ttfStarted) {
    StderrLine("no text: %s", TTF_GetError());
    return false;
  }
  IMG_Init(IMG_INIT_PNG);
  logFont = HandleIndex(
      HandleFont, CreateFontToHandle("monospace", LogFontSize, -1, 2, -1, -1, 0, -1), fontCount);
  return true;
}

void GraphicsEnd() {
  FlushStderrLines();
  for (CachedText& entry : textCache) {
    if (entry.texture) SDL_DestroyTexture(entry.texture);
    entry = CachedText{};
  }
  for (int i = 0; i < textureCount; i++) {
    if (textures[i]) SDL_DestroyTexture(textures[i]);
    if (opaqueTwins[i]) SDL_DestroyTexture(opaqueTwins[i]);
    textures[i] = nullptr;
    opaqueTwins[i] = nullptr;
  }
  textureCount = 0;
  imageCount = FirstHandle;
  for (int i = 0; i < fontCount; i++) {
    if (fonts[i]) TTF_CloseFont(fonts[i]);
    fonts[i] = nullptr;
  }
  fontCount = 0;
  logFont = -1;
  ClearMessageLog();
  if (ttfStarted) TTF_Quit();
  ttfStarted = false;
  IMG_Quit();
  if (fontconfigStarted) FcFini();
  fontconfigStarted = false;
  blendMode = BlendNone;
  blendStrength = 255;
}

void UpdateTextureScaling() {
  if (!sdlRenderer) return;
  // At whole-number scales (1:1, a HiDPI screen, a doubled window) nearest
  // sampling keeps the pixel art crisp, sprites at fractional positions and
  // rotated ones included. Other scales use linear, so no picture pixel is
  // drawn wider than its neighbours.
  float scaleX = 1, scaleY = 1;
  SDL_RenderGetScale(sdlRenderer, &scaleX, &scaleY);
  float scale = scaleX < scaleY ? scaleX : scaleY;
  bool whole = scale >= 1 && std::fabs(scale - std::round(scale)) < 0.001f;
  SDL_ScaleMode wanted = whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
  if (wanted == textureScaling) return;
  SDL_RenderFlush(sdlRenderer);
  textureScaling = wanted;
  for (int i = 0; i < textureCount; i++) {
    if (textures[i]) SDL_SetTextureScaleMode(textures[i], wanted);
    if (opaqueTwins[i]) SDL_SetTextureScaleMode(opaqueTwins[i], wanted);
  }
  for (CachedText& entry : textCache) {
    if (entry.texture) SDL_SetTextureScaleMode(entry.texture, wanted);
  }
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
  if (!sdlRenderer || !ValidImage(image)) return -1;
  const ImageEntry& entry = images[image];
  SDL_Texture* texture = textures[entry.texture];
  // Drawn without blending, the opaque twin's pixels are the picture's own.
  if (blendMode == BlendNone && opaqueTwins[entry.texture]) {
    texture = opaqueTwins[entry.texture];
  } else {
    ApplyTextureBlend(texture, blendMode, blendStrength, transparent != 0);
  }
  SDL_Rect target = {x, y, entry.source.w, entry.source.h};
  if (!(clearPending && blendMode == BlendNone && !transparent && CoversWaitingClear(target))) {
    FinishFrameClear();
  }
  return SDL_RenderCopy(sdlRenderer, texture, &entry.source, &target) == 0 ? 0 : -1;
}

int BlitImageRotated(float x, float y, double scale, double angle, ImageHandle image,
                     int transparent, int mirror) {
  if (!sdlRenderer || !ValidImage(image)) return -1;
  if (!RotationDrawable(x, y, scale, angle)) return -1;
  FinishFrameClear();
  const ImageEntry& entry = images[image];
  SDL_Texture* texture = textures[entry.texture];
  ApplyTextureBlend(texture, blendMode, blendStrength, transparent != 0);
  SDL_FRect target;
  double degrees;
  RotatedPlacement(x, y, scale, angle, entry.source, &target, &degrees);
  SDL_RendererFlip flip = mirror ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
  return SDL_RenderCopyExF(sdlRenderer, texture, &entry.source, &target, degrees, nullptr, flip) ==
                 0
             ? 0
             : -1;
}

int FillBox(int x1, int y1, int x2, int y2, Colour colour, int filled) {
  if (!sdlRenderer) return -1;
  if (!ClipBox(&x1, &y1, &x2, &y2)) return 0;
  FinishFrameClear();
  ApplyBoxBlend(blendMode, blendStrength, colour);
  SDL_Rect box = {x1, y1, x2 - x1, y2 - y1};
  int result =
      filled ? SDL_RenderFillRect(sdlRenderer, &box) : SDL_RenderDrawRect(sdlRenderer, &box);
  return result == 0 ? 0 : -1;
}

Colour RgbColor(int red, int green, int blue) { return ClampedRgb(red, green, blue); }

int SetBlend(int mode, int strength) {
  blendMode = KnownBlendMode(mode);
  blendStrength = ClampedStrength(strength);
  return 0;
}

int CreateFontToHandle(const char* face, int size, int thickness, int, int, int, int italic, int) {
  if (!ttfStarted || fontCount >= MaxFonts) return -1;
  if (size <= 0) size = 16;
  if (size > 400) size = 400;
  TTF_Font* font = OpenFont(face, size);
  if (!font) {
    if (!noFontReported) {
      StderrLine("no usable font: texts are not drawn (install fonts-vlgothic)");
    }
    noFontReported = true;
    return -1;
  }
  int style = TTF_STYLE_NORMAL;
  if (thickness >= 7) style |= TTF_STYLE_BOLD;
  if (italic) style |= TTF_STYLE_ITALIC;
  TTF_SetFontStyle(font, style);
  fonts[fontCount] = font;
  return MakeHandle(HandleFont, fontCount++);
}

int DrawTextInFont(int x, int y, const char* text, Colour colour, int fontHandle, Colour, int) {
  const int font = HandleIndex(HandleFont, fontHandle, fontCount);
  if (!sdlRenderer || !text || font < 0 || !fonts[font]) return -1;
  CachedText* rendered = RenderedText(text, colour & 0xFFFFFF, font);
  if (!rendered) return text[0] ? -1 : 0;
  ApplyTextureBlend(rendered->texture, blendMode, blendStrength, true);
  CopyText(rendered, x, y);
  return 0;
}

// The width of the text as DrawTextInFont draws it (cut where the cache cuts).
int TextWidthInFont(const char* text, int fontHandle) {
  const int font = HandleIndex(HandleFont, fontHandle, fontCount);
  if (!text || font < 0 || !fonts[font]) return 0;
  char cut[MaxCachedText];
  int length = CachedLength(text);
  memcpy(cut, text, length);
  cut[length] = '\0';
  int width = 0, height = 0;
  return TTF_SizeUTF8(fonts[font], cut, &width, &height) == 0 ? width : 0;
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
  if (!sdlRenderer || logFont < 0 || shown == 0) return;
  int lineHeight = TTF_FontLineSkip(fonts[logFont]);
  for (int i = 0; i < shown; i++) {
    const char* line = MessageLogLine(i);
    // A dark shadow keeps white text readable on a bright backdrop.
    CachedText* shadow = RenderedText(line, 0x000000, logFont);
    if (!shadow) continue;
    SDL_SetTextureBlendMode(shadow->texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(shadow->texture, 255);
    CopyText(shadow, 5, 3 + i * lineHeight);
    CachedText* white = RenderedText(line, 0xFFFFFF, logFont);
    if (!white) continue;
    SDL_SetTextureBlendMode(white->texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(white->texture, 255);
    CopyText(white, 4, 2 + i * lineHeight);
  }
}

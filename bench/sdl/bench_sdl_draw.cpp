// One frame of DrawPlaying through the SDL renderer, next to a bare SDL loop
// that draws the same sprites, tiles and boxes with no game code and no
// platform layer in between. The ratio of the two (BM_GameVersusBare) is the
// cost the game and its platform add on top of SDL itself.
//
// The draw list of the bare loop is recorded from one real DrawPlaying: the
// link wraps the platform's image loads and draw calls (see CMakeLists.txt),
// so the recording sees exactly what the game asks for. The images are made
// here, at the sizes the game's sheets have, into a temporary data folder.
//
// Run under a display, e.g.: xvfb-run -a bench/sdl/spellrun_sdl_bench
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../heaviest_frame.h"
#include "platform/platform.h"
#include "platform/sdl_internal.h"
#include "shell/game.h"
#include "world/world.h"

// The real platform operations, and the wrappers the linker puts in front of
// them (-Wl,--wrap=<mangled name>).
ImageHandle RealLoadImageFile(const char* path, int flags) __asm__("__real__Z13LoadImageFilePKci");
int RealLoadImageCells(const char* path, int count, int columns, int rows, int cellWidth,
                       int cellHeight, ImageHandle* handles,
                       int flag) __asm__("__real__Z14LoadImageCellsPKciiiiiPii");
int RealBlitImage(int x, int y, ImageHandle image,
                  int transparent) __asm__("__real__Z9BlitImageiiii");
int RealBlitImageRotated(float x, float y, double scale, double angle, ImageHandle image,
                         int transparent, int mirror) __asm__("__real__Z16BlitImageRotatedffddiii");
int RealFillBox(int x1, int y1, int x2, int y2, Colour colour,
                int filled) __asm__("__real__Z7FillBoxiiiiji");
int RealSetBlend(int mode, int strength) __asm__("__real__Z8SetBlendii");

namespace {

// Where each image handle comes from: the texture made by one load call (the
// platform makes one per call, even for a file loaded before) and a
// rectangle of it. The bare loop makes the same textures.
struct ImageSource {
  int load = -1;
  SDL_Rect rect{};
};
std::vector<std::string> loadedFiles;  // by load call
std::map<ImageHandle, ImageSource> imageSources;

int NewLoad(const char* path) {
  loadedFiles.emplace_back(path);
  return static_cast<int>(loadedFiles.size()) - 1;
}

// One draw call as the game made it, with the blend in force at the time.
enum DrawOp { DrawBlit, DrawRotated, DrawBox };
struct RecordedDraw {
  DrawOp op;
  ImageHandle image;
  float x, y;
  int x2, y2;
  double scale, angle;
  int transparent, mirror;
  Colour colour;
  int filled;
  int blendMode, blendStrength;
};
bool recording;
std::vector<RecordedDraw> recorded;
int blendMode = BlendNone;
int blendStrength = 255;

int ClampByte(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

void Record(const RecordedDraw& draw) {
  if (!recording) return;
  recorded.push_back(draw);
  recorded.back().blendMode = blendMode;
  recorded.back().blendStrength = blendStrength;
}

}  // namespace

ImageHandle WrapLoadImageFile(const char* path, int flags) __asm__("__wrap__Z13LoadImageFilePKci");
ImageHandle WrapLoadImageFile(const char* path, int flags) {
  ImageHandle image = RealLoadImageFile(path, flags);
  if (image < 0) return image;
  SDL_Surface* surface = nullptr;
  char resolved[1024];
  if (ResolveDataPath(path, resolved, sizeof resolved)) surface = IMG_Load(resolved);
  if (surface) {
    imageSources[image] = {NewLoad(path), {0, 0, surface->w, surface->h}};
    SDL_FreeSurface(surface);
  }
  return image;
}

int WrapLoadImageCells(const char* path, int count, int columns, int rows, int cellWidth,
                       int cellHeight, ImageHandle* handles,
                       int flag) __asm__("__wrap__Z14LoadImageCellsPKciiiiiPii");
int WrapLoadImageCells(const char* path, int count, int columns, int rows, int cellWidth,
                       int cellHeight, ImageHandle* handles, int flag) {
  int result = RealLoadImageCells(path, count, columns, rows, cellWidth, cellHeight, handles, flag);
  const int load = NewLoad(path);
  for (int i = 0; handles && i < count; i++) {
    if (handles[i] < 0) continue;
    imageSources[handles[i]] = {
        load, {(i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth, cellHeight}};
  }
  return result;
}

int WrapBlitImage(int x, int y, ImageHandle image,
                  int transparent) __asm__("__wrap__Z9BlitImageiiii");
int WrapBlitImage(int x, int y, ImageHandle image, int transparent) {
  Record({DrawBlit, image, static_cast<float>(x), static_cast<float>(y), 0, 0, 1.0, 0.0,
          transparent, 0, 0, 0, 0, 0});
  return RealBlitImage(x, y, image, transparent);
}

int WrapBlitImageRotated(float x, float y, double scale, double angle, ImageHandle image,
                         int transparent, int mirror) __asm__("__wrap__Z16BlitImageRotatedffddiii");
int WrapBlitImageRotated(float x, float y, double scale, double angle, ImageHandle image,
                         int transparent, int mirror) {
  Record({DrawRotated, image, x, y, 0, 0, scale, angle, transparent, mirror, 0, 0, 0, 0});
  return RealBlitImageRotated(x, y, scale, angle, image, transparent, mirror);
}

int WrapFillBox(int x1, int y1, int x2, int y2, Colour colour,
                int filled) __asm__("__wrap__Z7FillBoxiiiiji");
int WrapFillBox(int x1, int y1, int x2, int y2, Colour colour, int filled) {
  Record({DrawBox, -1, static_cast<float>(x1), static_cast<float>(y1), x2, y2, 1.0, 0.0, 0, 0,
          colour, filled, 0, 0});
  return RealFillBox(x1, y1, x2, y2, colour, filled);
}

int WrapSetBlend(int mode, int strength) __asm__("__wrap__Z8SetBlendii");
int WrapSetBlend(int mode, int strength) {
  blendMode = mode == BlendAlpha || mode == BlendAdd ? mode : BlendNone;
  blendStrength = ClampByte(strength);
  return RealSetBlend(mode, strength);
}

namespace {

// ---- The images, made at the sizes of the game's sheets. ----

std::string dataFolder;

// A picture with some shape to it: PNGs get a soft round alpha per cell,
// BMPs are opaque with magenta corners (the transparent colour).
void WriteImage(const char* name, int width, int height, int cell, bool png) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
      0, width, height, 32, png ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB888);
  uint32_t* pixels = static_cast<uint32_t*>(surface->pixels);
  const int stride = surface->pitch / 4;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const int cx = x % cell - cell / 2, cy = y % cell - cell / 2;
      const double distance = std::sqrt(double(cx * cx + cy * cy)) / (cell / 2);
      const Uint8 r = static_cast<Uint8>(x * 7), g = static_cast<Uint8>(y * 5);
      const Uint8 b = static_cast<Uint8>((x ^ y) * 3);
      Uint8 a = 255;
      if (png) a = distance >= 1.0 ? 0 : static_cast<Uint8>(255 * (1.0 - distance * distance));
      bool key = !png && std::abs(cx) + std::abs(cy) > cell * 3 / 4;
      pixels[y * stride + x] =
          key ? SDL_MapRGB(surface->format, 255, 0, 255) : SDL_MapRGBA(surface->format, r, g, b, a);
    }
  }
  const std::string path = dataFolder + "/graph/" + name;
  int result = png ? IMG_SavePNG(surface, path.c_str()) : SDL_SaveBMP(surface, path.c_str());
  SDL_FreeSurface(surface);
  if (result != 0) {
    fprintf(stderr, "cannot write %s: %s\n", path.c_str(), SDL_GetError());
    exit(1);
  }
}

void MakeImages() {
  char folder[] = "/tmp/spellrun_sdl_bench_XXXXXX";
  if (!mkdtemp(folder)) {
    perror("mkdtemp");
    exit(1);
  }
  dataFolder = folder;
  std::string graph = dataFolder + "/graph";
  if (mkdir(graph.c_str(), 0700) != 0) {
    perror("mkdir");
    exit(1);
  }
  WriteImage("map.bmp", 1365, 640, 640, false);
  WriteImage("kumo.png", 128, 64, 64, true);
  WriteImage("turee.png", 48, 48, 48, true);
  WriteImage("taiyou.png", 96, 96, 96, true);
  WriteImage("playerhp.png", 64, 16, 16, true);
  WriteImage("map2.bmp", 512, 512, 32, false);
  WriteImage("playerwiz.png", 256, 256, 64, true);
  WriteImage("effect1.png", 256, 64, 64, true);
  WriteImage("magic.png", 128, 32, 32, true);
  WriteImage("enemy32.png", 128, 32, 32, true);
  WriteImage("enemy48.png", 192, 48, 48, true);
  WriteImage("enemy64.png", 256, 64, 64, true);
}

void RemoveImages() {
  for (const char* name :
       {"map.bmp", "kumo.png", "turee.png", "taiyou.png", "playerhp.png", "map2.bmp",
        "playerwiz.png", "effect1.png", "magic.png", "enemy32.png", "enemy48.png", "enemy64.png"}) {
    remove((dataFolder + "/graph/" + name).c_str());
  }
  rmdir((dataFolder + "/graph").c_str());
  rmdir(dataFolder.c_str());
}

// Loads the images into the game's handles with the same calls and cell
// layouts as the game's own loading.
void LoadFrameImages() {
  SetDataRoot(dataFolder.c_str());
  LoadImageCells("graph\\effect1.png", 4, 4, 1, 64, 64, explosions[1].cellImages, 0);
  for (ObjectDef& kind : magicKinds) {
    LoadImageCells("graph\\magic.png", 4, 4, 1, 32, 32, kind.cellImages, 1);
  }
  backdropImage = LoadImageFile("graph\\map.bmp", 0);
  cloudImage = LoadImageFile("graph\\kumo.png", 0);
  decorationImage = LoadImageFile("graph\\turee.png", 0);
  sunImage = LoadImageFile("graph\\taiyou.png", 0);
  LoadImageCells("graph\\map2.bmp", 256, 16, 16, 32, 32, tileImages, 0);
  LoadImageCells("graph\\playerwiz.png", 16, 4, 4, 64, 64, player.cellImages, 0);
  healthFrameImage = LoadImageFile("graph\\playerhp.png", 0);
  for (ObjectDef& kind : enemyKinds) {
    if (kind.cellWidth <= 0) continue;
    char path[64];
    snprintf(path, sizeof path, "graph\\enemy%d.png", kind.cellWidth);
    LoadImageCells(path, 4, 4, 1, kind.cellWidth, kind.cellHeight, kind.cellImages, 0);
  }
}

// ---- The bare loop: the recorded list as straight SDL calls. ----

struct BareDraw {
  DrawOp op;
  SDL_Texture* texture;
  SDL_Rect source;
  SDL_Rect target;
  SDL_FRect rotatedTarget;
  double degrees;
  SDL_RendererFlip flip;
  SDL_BlendMode blend;
  Uint8 alpha;
  SDL_Color colour;
  int filled;
};
std::vector<SDL_Texture*> bareTextures;
std::vector<BareDraw> bareFrame;

SDL_BlendMode TextureBlend(int mode, int transparent) {
  if (mode == BlendAlpha) return SDL_BLENDMODE_BLEND;
  if (mode == BlendAdd) return SDL_BLENDMODE_ADD;
  return transparent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
}

void BuildBareFrame() {
  for (const std::string& file : loadedFiles) {
    char resolved[1024];
    SDL_Surface* surface =
        ResolveDataPath(file.c_str(), resolved, sizeof resolved) ? IMG_Load(resolved) : nullptr;
    SDL_Texture* texture = nullptr;
    if (surface) {
      if (!surface->format->Amask && !SDL_HasColorKey(surface)) {
        SDL_SetColorKey(surface, SDL_TRUE, SDL_MapRGB(surface->format, 255, 0, 255));
      }
      texture = SDL_CreateTextureFromSurface(sdlRenderer, surface);
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
      SDL_FreeSurface(surface);
    }
    bareTextures.push_back(texture);
  }
  for (const RecordedDraw& draw : recorded) {
    BareDraw bare{};
    bare.op = draw.op;
    if (draw.op == DrawBox) {
      if (draw.x2 <= draw.x || draw.y2 <= draw.y) continue;
      const int x = static_cast<int>(draw.x), y = static_cast<int>(draw.y);
      bare.target = {x, y, draw.x2 - x, draw.y2 - y};
      bare.blend = draw.blendMode == BlendAlpha ? SDL_BLENDMODE_BLEND
                   : draw.blendMode == BlendAdd ? SDL_BLENDMODE_ADD
                                                : SDL_BLENDMODE_NONE;
      bare.alpha = draw.blendMode == BlendNone ? 255 : static_cast<Uint8>(draw.blendStrength);
      bare.colour = {static_cast<Uint8>(draw.colour >> 16), static_cast<Uint8>(draw.colour >> 8),
                     static_cast<Uint8>(draw.colour), bare.alpha};
      bare.filled = draw.filled;
      bareFrame.push_back(bare);
      continue;
    }
    auto source = imageSources.find(draw.image);
    if (source == imageSources.end() || !bareTextures[source->second.load]) continue;
    bare.texture = bareTextures[source->second.load];
    bare.source = source->second.rect;
    bare.blend = TextureBlend(draw.blendMode, draw.transparent);
    bare.alpha = draw.blendMode == BlendNone ? 255 : static_cast<Uint8>(draw.blendStrength);
    if (draw.op == DrawBlit) {
      bare.target = {static_cast<int>(draw.x), static_cast<int>(draw.y), bare.source.w,
                     bare.source.h};
    } else {
      const float width = static_cast<float>(bare.source.w * draw.scale);
      const float height = static_cast<float>(bare.source.h * draw.scale);
      bare.rotatedTarget = {draw.x - width / 2, draw.y - height / 2, width, height};
      bare.degrees = draw.angle * 180.0 / M_PI;
      bare.flip = draw.mirror ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    }
    bareFrame.push_back(bare);
  }
}

void DrawBareFrame() {
  SDL_SetRenderDrawBlendMode(sdlRenderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(sdlRenderer, 0, 0, 0, 255);
  SDL_RenderClear(sdlRenderer);
  for (const BareDraw& draw : bareFrame) {
    switch (draw.op) {
      case DrawBlit:
        SDL_SetTextureBlendMode(draw.texture, draw.blend);
        SDL_SetTextureAlphaMod(draw.texture, draw.alpha);
        SDL_RenderCopy(sdlRenderer, draw.texture, &draw.source, &draw.target);
        break;
      case DrawRotated:
        SDL_SetTextureBlendMode(draw.texture, draw.blend);
        SDL_SetTextureAlphaMod(draw.texture, draw.alpha);
        SDL_RenderCopyExF(sdlRenderer, draw.texture, &draw.source, &draw.rotatedTarget,
                          draw.degrees, nullptr, draw.flip);
        break;
      case DrawBox:
        SDL_SetRenderDrawBlendMode(sdlRenderer, draw.blend);
        SDL_SetRenderDrawColor(sdlRenderer, draw.colour.r, draw.colour.g, draw.colour.b,
                               draw.colour.a);
        if (draw.filled) {
          SDL_RenderFillRect(sdlRenderer, &draw.target);
        } else {
          SDL_RenderDrawRect(sdlRenderer, &draw.target);
        }
        break;
    }
  }
}

void DrawGameFrame() {
  ClearBackBuffer();
  DrawPlaying();
}

// ---- Set-up, the check that both draw the same picture, the benchmarks. ----

std::vector<char> savedFrame;

std::vector<uint32_t> ReadBack() {
  std::vector<uint32_t> pixels(ScreenWidth * ScreenHeight);
  SDL_RenderReadPixels(sdlRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                       ScreenWidth * 4);
  return pixels;
}

int ChannelDifference(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int d = std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
    most = d > most ? d : most;
  }
  return most;
}

bool SetUp() {
  ChangeWindowMode(1);
  SetScreenSize(ScreenWidth, ScreenHeight, 32, 60);
  if (PlatformInit() != 0) {
    fprintf(stderr, "no display: run under xvfb-run -a\n");
    return false;
  }
  SDL_RenderSetVSync(sdlRenderer, 0);  // measure drawing, not the display's refresh
  MakeImages();
  BuildHeaviestFrame();
  LoadFrameImages();
  savedFrame.resize(static_cast<size_t>(GameStateSize()));
  SaveGameState(savedFrame.data());

  recording = true;
  DrawGameFrame();
  recording = false;
  SDL_RenderPresent(sdlRenderer);
  BuildBareFrame();

  // Both paths, from the same state, must give the same picture.
  LoadGameState(savedFrame.data());
  DrawGameFrame();
  std::vector<uint32_t> game = ReadBack();
  SDL_RenderPresent(sdlRenderer);
  DrawBareFrame();
  std::vector<uint32_t> bare = ReadBack();
  SDL_RenderPresent(sdlRenderer);
  int differing = 0, lit = 0;
  for (size_t i = 0; i < game.size(); i++) {
    differing += ChannelDifference(game[i], bare[i]) > 2;
    lit += (game[i] & 0xFFFFFF) != 0;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(sdlRenderer, &info);
  int blits = 0, rotated = 0, boxes = 0;
  for (const BareDraw& draw : bareFrame) {
    blits += draw.op == DrawBlit, rotated += draw.op == DrawRotated, boxes += draw.op == DrawBox;
  }
  printf("renderer: %s; draw list: %d blits, %d rotated sprites, %d boxes (%zu calls made)\n",
         info.name, blits, rotated, boxes, recorded.size());
  printf("pictures: %d of %zu pixels differ by more than 2 levels; %d pixels lit\n", differing,
         game.size(), lit);
  LoadGameState(savedFrame.data());
  if (differing > static_cast<int>(game.size() / 100)) {
    fprintf(stderr, "the bare loop does not draw the game's picture; no comparison\n");
    return false;
  }
  return true;
}

// DrawPlaying changes only the drifting clouds, which wrap around, so the
// load stays the same frame after frame.
void BM_GameDrawPlaying(benchmark::State& state) {
  LoadGameState(savedFrame.data());
  for (auto _ : state) {
    DrawGameFrame();
    SDL_RenderPresent(sdlRenderer);
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameDrawPlaying)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareSdlFrame(benchmark::State& state) {
  for (auto _ : state) {
    DrawBareFrame();
    SDL_RenderPresent(sdlRenderer);
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareSdlFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The two in turn, frame by frame and in alternating order, so that the
// load of a shared machine falls on both alike; the ratio of the medians is
// the figure to read.
void BM_GameVersusBare(benchmark::State& state) {
  LoadGameState(savedFrame.data());
  std::vector<double> game, bare;
  game.reserve(1 << 16), bare.reserve(1 << 16);
  using Clock = std::chrono::steady_clock;
  auto timeFrame = [](bool gameFrame) {
    const Clock::time_point start = Clock::now();
    if (gameFrame) {
      DrawGameFrame();
    } else {
      DrawBareFrame();
    }
    SDL_RenderPresent(sdlRenderer);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  };
  for (auto _ : state) {
    const bool gameFirst = game.size() % 2 == 0;
    const double first = timeFrame(gameFirst);
    const double second = timeFrame(!gameFirst);
    game.push_back(gameFirst ? first : second);
    bare.push_back(gameFirst ? second : first);
  }
  auto median = [](std::vector<double>& times) {
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
  };
  const double gameMedian = median(game), bareMedian = median(bare);
  state.counters["gameUs"] = gameMedian;
  state.counters["bareUs"] = bareMedian;
  state.counters["ratio"] = gameMedian / bareMedian;
}
BENCHMARK(BM_GameVersusBare)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!SetUp()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PlatformEnd();
  RemoveImages();
  benchmark::Shutdown();
  return 0;
}

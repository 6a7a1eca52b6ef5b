// One frame of DrawPlaying through the SDL renderer, next to a bare SDL loop
// that draws the same sprites, tiles and boxes with no game code and no
// platform layer in between. The ratio of the two (BM_GameVersusBare) is the
// cost the game and its platform add on top of SDL itself.
//
// The images are the game's own, loaded by its own LoadAssets from the built
// data folder. The draw list of the bare loop is recorded from one real
// DrawPlaying: the link wraps the platform's draw calls (see CMakeLists.txt),
// so the recording sees exactly what the game asks for. The bare loop draws
// from the platform's textures and follows its drawing rules (blend, box
// colour, rotated placement, texture sampling) through the same functions
// (platform/sdl/internal.h), so the two cannot drift apart; only the game code and
// the platform's bookkeeping are left out.
//
// Run under a display, e.g.: xvfb-run -a bench/sdl/spellrun_sdl_bench
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../heaviest_frame.h"
#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "shell/game.h"
#include "world/world.h"

// The real platform operations, and the wrappers the linker puts in front of
// them (-Wl,--wrap=<mangled name>).
int RealBlitImage(int x, int y, ImageHandle image,
                  int transparent) __asm__("__real__Z9BlitImageiiii");
int RealBlitImageRotated(float x, float y, double scale, double angle, ImageHandle image,
                         int transparent, int mirror) __asm__("__real__Z16BlitImageRotatedffddiii");
int RealFillBox(int x1, int y1, int x2, int y2, Colour colour,
                int filled) __asm__("__real__Z7FillBoxiiiiji");

namespace {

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

void Record(const RecordedDraw& draw) {
  if (!recording) return;
  recorded.push_back(draw);
  CurrentBlend(&recorded.back().blendMode, &recorded.back().blendStrength);
}

}  // namespace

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

namespace {

// ---- The bare loop: the recorded list as straight SDL calls. ----

// One recorded draw, resolved to what SDL is asked to do.
struct BareDraw {
  DrawOp op;
  SDL_Texture* texture;
  SDL_Rect source;
  SDL_Rect target;
  SDL_FRect rotatedTarget;
  double degrees;
  SDL_RendererFlip flip;
  int blendMode, blendStrength, transparent;
  Colour colour;
  int filled;
};
std::vector<BareDraw> bareFrame;

void BuildBareFrame() {
  for (const RecordedDraw& draw : recorded) {
    BareDraw bare{};
    bare.op = draw.op;
    bare.blendMode = draw.blendMode;
    bare.blendStrength = draw.blendStrength;
    bare.transparent = draw.transparent;
    if (draw.op == DrawBox) {
      if (draw.x2 <= draw.x || draw.y2 <= draw.y) continue;
      const int x = static_cast<int>(draw.x), y = static_cast<int>(draw.y);
      bare.target = {x, y, draw.x2 - x, draw.y2 - y};
      bare.colour = draw.colour;
      bare.filled = draw.filled;
      bareFrame.push_back(bare);
      continue;
    }
    if (!ImageSource(draw.image, &bare.texture, &bare.source)) continue;
    if (draw.op == DrawBlit) {
      bare.target = {static_cast<int>(draw.x), static_cast<int>(draw.y), bare.source.w,
                     bare.source.h};
    } else {
      RotatedPlacement(draw.x, draw.y, draw.scale, draw.angle, bare.source, &bare.rotatedTarget,
                       &bare.degrees);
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
        ApplyTextureBlend(draw.texture, draw.blendMode, draw.blendStrength, draw.transparent);
        SDL_RenderCopy(sdlRenderer, draw.texture, &draw.source, &draw.target);
        break;
      case DrawRotated:
        ApplyTextureBlend(draw.texture, draw.blendMode, draw.blendStrength, draw.transparent);
        SDL_RenderCopyExF(sdlRenderer, draw.texture, &draw.source, &draw.rotatedTarget,
                          draw.degrees, nullptr, draw.flip);
        break;
      case DrawBox:
        ApplyBoxBlend(draw.blendMode, draw.blendStrength, draw.colour);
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
  SetDataRoot(SPELLRUN_DATA_DIR);
  LoadAssets();
  BuildHeaviestFrame();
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
  benchmark::Shutdown();
  return 0;
}

// One frame of DrawPlaying through the SDL renderer, next to a bare SDL loop
// that makes the same SDL calls with no game code and no platform layer in
// between. The ratio of the two (BM_GameVersusBare) is the cost the game and
// its platform add on top of SDL itself.
//
// The images are the game's own, loaded by its own LoadAssets from the built
// data folder. The bare loop is a tape of one real frame: the link wraps the
// SDL calls the platform makes to draw (see CMakeLists.txt), so the tape
// holds exactly what SDL was asked, textures, rectangles, blends and all,
// and the bare loop plays it back straight into SDL.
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
#include "shell/game.h"
#include "world/world.h"

// SDL itself, under the wrappers the linker puts in front of it for the
// platform (-Wl,--wrap=SDL_...).
extern "C" {
int __real_SDL_SetTextureBlendMode(SDL_Texture* texture, SDL_BlendMode mode);
int __real_SDL_SetTextureAlphaMod(SDL_Texture* texture, Uint8 alpha);
int __real_SDL_SetRenderDrawBlendMode(SDL_Renderer* renderer, SDL_BlendMode mode);
int __real_SDL_SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
int __real_SDL_RenderClear(SDL_Renderer* renderer);
int __real_SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source,
                          const SDL_Rect* target);
int __real_SDL_RenderCopyExF(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source,
                             const SDL_FRect* target, double angle, const SDL_FPoint* centre,
                             SDL_RendererFlip flip);
int __real_SDL_RenderFillRect(SDL_Renderer* renderer, const SDL_Rect* rect);
int __real_SDL_RenderDrawRect(SDL_Renderer* renderer, const SDL_Rect* rect);
}

namespace {

// One SDL call of the frame, with what it was given.
enum TapeOp {
  TapeTextureBlend,
  TapeTextureAlpha,
  TapeDrawBlend,
  TapeDrawColour,
  TapeClear,
  TapeCopy,
  TapeCopyRotated,
  TapeFillRect,
  TapeDrawRect,
};
struct TapeCall {
  TapeOp op;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  SDL_BlendMode blend;
  Uint8 r, g, b, a;
  bool hasSource, hasTarget;
  SDL_Rect source, target;
  SDL_FRect rotatedTarget;
  double degrees;
  SDL_RendererFlip flip;
};
bool recording;
std::vector<TapeCall> tape;

void Record(const TapeCall& call) {
  if (recording) tape.push_back(call);
}

TapeCall Call(TapeOp op) {
  TapeCall call{};
  call.op = op;
  return call;
}

}  // namespace

extern "C" {
int __wrap_SDL_SetTextureBlendMode(SDL_Texture* texture, SDL_BlendMode mode) {
  TapeCall call = Call(TapeTextureBlend);
  call.texture = texture, call.blend = mode;
  Record(call);
  return __real_SDL_SetTextureBlendMode(texture, mode);
}
int __wrap_SDL_SetTextureAlphaMod(SDL_Texture* texture, Uint8 alpha) {
  TapeCall call = Call(TapeTextureAlpha);
  call.texture = texture, call.a = alpha;
  Record(call);
  return __real_SDL_SetTextureAlphaMod(texture, alpha);
}
int __wrap_SDL_SetRenderDrawBlendMode(SDL_Renderer* renderer, SDL_BlendMode mode) {
  TapeCall call = Call(TapeDrawBlend);
  call.renderer = renderer, call.blend = mode;
  Record(call);
  return __real_SDL_SetRenderDrawBlendMode(renderer, mode);
}
int __wrap_SDL_SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  TapeCall call = Call(TapeDrawColour);
  call.renderer = renderer, call.r = r, call.g = g, call.b = b, call.a = a;
  Record(call);
  return __real_SDL_SetRenderDrawColor(renderer, r, g, b, a);
}
int __wrap_SDL_RenderClear(SDL_Renderer* renderer) {
  TapeCall call = Call(TapeClear);
  call.renderer = renderer;
  Record(call);
  return __real_SDL_RenderClear(renderer);
}
int __wrap_SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source,
                          const SDL_Rect* target) {
  TapeCall call = Call(TapeCopy);
  call.renderer = renderer, call.texture = texture;
  if ((call.hasSource = source)) call.source = *source;
  if ((call.hasTarget = target)) call.target = *target;
  Record(call);
  return __real_SDL_RenderCopy(renderer, texture, source, target);
}
int __wrap_SDL_RenderCopyExF(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source,
                             const SDL_FRect* target, double angle, const SDL_FPoint* centre,
                             SDL_RendererFlip flip) {
  TapeCall call = Call(TapeCopyRotated);
  call.renderer = renderer, call.texture = texture, call.degrees = angle, call.flip = flip;
  if ((call.hasSource = source)) call.source = *source;
  if ((call.hasTarget = target)) call.rotatedTarget = *target;
  Record(call);  // the game never turns about another centre than the middle
  return __real_SDL_RenderCopyExF(renderer, texture, source, target, angle, centre, flip);
}
int __wrap_SDL_RenderFillRect(SDL_Renderer* renderer, const SDL_Rect* rect) {
  TapeCall call = Call(TapeFillRect);
  call.renderer = renderer;
  if ((call.hasTarget = rect)) call.target = *rect;
  Record(call);
  return __real_SDL_RenderFillRect(renderer, rect);
}
int __wrap_SDL_RenderDrawRect(SDL_Renderer* renderer, const SDL_Rect* rect) {
  TapeCall call = Call(TapeDrawRect);
  call.renderer = renderer;
  if ((call.hasTarget = rect)) call.target = *rect;
  Record(call);
  return __real_SDL_RenderDrawRect(renderer, rect);
}
}

namespace {

SDL_Renderer* renderer;  // the game window's, found through SDL

// ---- The bare loop: the tape played straight into SDL. ----

void DrawBareFrame() {
  for (const TapeCall& c : tape) {
    const SDL_Rect* source = c.hasSource ? &c.source : nullptr;
    switch (c.op) {
      case TapeTextureBlend: __real_SDL_SetTextureBlendMode(c.texture, c.blend); break;
      case TapeTextureAlpha: __real_SDL_SetTextureAlphaMod(c.texture, c.a); break;
      case TapeDrawBlend: __real_SDL_SetRenderDrawBlendMode(c.renderer, c.blend); break;
      case TapeDrawColour: __real_SDL_SetRenderDrawColor(c.renderer, c.r, c.g, c.b, c.a); break;
      case TapeClear: __real_SDL_RenderClear(c.renderer); break;
      case TapeCopy:
        __real_SDL_RenderCopy(c.renderer, c.texture, source, c.hasTarget ? &c.target : nullptr);
        break;
      case TapeCopyRotated:
        __real_SDL_RenderCopyExF(c.renderer, c.texture, source,
                                 c.hasTarget ? &c.rotatedTarget : nullptr, c.degrees, nullptr,
                                 c.flip);
        break;
      case TapeFillRect:
        __real_SDL_RenderFillRect(c.renderer, c.hasTarget ? &c.target : nullptr);
        break;
      case TapeDrawRect:
        __real_SDL_RenderDrawRect(c.renderer, c.hasTarget ? &c.target : nullptr);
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
  SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), ScreenWidth * 4);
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
  renderer = SDL_GetRenderer(SDL_GetWindowFromID(1));
  if (!renderer) {
    fprintf(stderr, "the game's window has no renderer\n");
    return false;
  }
  SDL_RenderSetVSync(renderer, 0);  // measure drawing, not the display's refresh
  SetDataRoot(SPELLRUN_DATA_DIR);
  LoadAssets();
  BuildHeaviestFrame();
  savedFrame.resize(static_cast<size_t>(GameStateSize()));
  SaveGameState(savedFrame.data());

  recording = true;
  DrawGameFrame();
  recording = false;
  SDL_RenderPresent(renderer);

  // Both paths, from the same state, must give the same picture.
  LoadGameState(savedFrame.data());
  DrawGameFrame();
  std::vector<uint32_t> game = ReadBack();
  SDL_RenderPresent(renderer);
  DrawBareFrame();
  std::vector<uint32_t> bare = ReadBack();
  SDL_RenderPresent(renderer);
  int differing = 0, lit = 0;
  for (size_t i = 0; i < game.size(); i++) {
    differing += ChannelDifference(game[i], bare[i]) > 2;
    lit += (game[i] & 0xFFFFFF) != 0;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  int blits = 0, rotated = 0, boxes = 0;
  for (const TapeCall& call : tape) {
    blits += call.op == TapeCopy, rotated += call.op == TapeCopyRotated;
    boxes += call.op == TapeFillRect || call.op == TapeDrawRect;
  }
  printf("renderer: %s; draw list: %d blits, %d rotated sprites, %d boxes (%zu SDL calls)\n",
         info.name, blits, rotated, boxes, tape.size());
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
    SDL_RenderPresent(renderer);
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameDrawPlaying)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareSdlFrame(benchmark::State& state) {
  for (auto _ : state) {
    DrawBareFrame();
    SDL_RenderPresent(renderer);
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
    SDL_RenderPresent(renderer);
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

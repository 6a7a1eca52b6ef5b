// The page's frame drawn in memory (platform/web/frame.h) against SDL's
// software renderer, the desktop's, drawing the same pictures with the same
// blends into a surface: copies, colour keys, soft alpha, alpha and
// additive strengths, boxes and outlines, pictures cut at the frame's edges,
// corners between pixels, mirrored and scaled pictures, a cleared frame,
// drawn by their runs or pixel by pixel, are the same within a level of
// blend rounding; turned pictures differ only along their edges.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/web/frame.h"

namespace {

constexpr int Width = 96, Height = 72;

// A picture of w x h pixels: blocks of colour four pixels wide (so a
// nearest sampling half a pixel off shows only at the blocks' edges),
// alpha by the given rule.
struct Picture {
  int width, height;
  std::vector<uint32_t> pixels;
  bool opaque;
  std::vector<FrameRun> runs;
  std::vector<int32_t> rowStarts;

  // As the backend gives it, with its runs or without.
  FramePicture Framed(bool withRuns) const {
    return {pixels.data(),
            width,
            width,
            height,
            opaque,
            withRuns ? runs.data() : nullptr,
            withRuns ? rowStarts.data() : nullptr};
  }
};
Picture MakePicture(int w, int h, const std::function<uint32_t(int x, int y)>& alpha) {
  Picture p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h), true, {}, {}};
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const uint32_t r = 40 + 50 * (x / 4 % 4), g = 30 + 70 * (y / 4 % 3),
                     b = 200 - 60 * (x / 8 % 3);
      p.pixels[y * w + x] = r | g << 8 | b << 16 | alpha(x, y) << 24;
      p.opaque = p.opaque && alpha(x, y) == 255;
    }
  }
  p.runs.resize(static_cast<size_t>(CountFrameRuns(p.pixels.data(), w, w, h)));
  p.rowStarts.resize(static_cast<size_t>(h) + 1);
  FindFrameRuns(p.pixels.data(), w, w, h, p.runs.data(), p.rowStarts.data());
  return p;
}

const Picture opaque = MakePicture(20, 12, [](int, int) { return 255u; });
// A colour key: a hole of transparent pixels (alpha 0, the key's colour kept).
const Picture keyed = MakePicture(
    16, 16, [](int x, int y) { return (x - 8) * (x - 8) + (y - 8) * (y - 8) < 25 ? 0u : 255u; });
const Picture soft = MakePicture(24, 10, [](int x, int) { return static_cast<uint32_t>(x * 11); });
// Uneven in both directions, so a turn the wrong way or about the wrong
// point shows.
const Picture arrow = MakePicture(28, 12, [](int x, int y) { return y < 4 && x > 20 ? 0u : 255u; });

// What is drawn: the game's blend mode and strength, a picture's transparent
// flag, as the backends take them.
struct Ink {
  int mode;  // 0 none, 1 alpha, 2 add
  int strength;
  bool transparent;
};

FrameInk FrameInkOf(Ink ink) {
  if (ink.mode == 1) return {FrameOver, ink.strength};
  if (ink.mode == 2) return {FrameAdd, ink.strength};
  return {ink.transparent ? FrameOver : FrameCopy, 255};
}

// One draw, given to both renderers.
struct Draw {
  enum Kind { Plain, Turned, Box, Outline, Clear } kind;
  const Picture* picture;
  double x, y, w, h, angle;
  bool mirror;
  Ink ink;
  uint32_t rgb;
};

class Renderers {
 public:
  explicit Renderers(bool withRuns = true) : withRuns_(withRuns) {
    target_ = SDL_CreateRGBSurfaceWithFormat(0, Width, Height, 32, SDL_PIXELFORMAT_RGB888);
    renderer_ = SDL_CreateSoftwareRenderer(target_);
    frameWords_.assign(static_cast<size_t>(Width) * Height, 0);
    cleared_.assign(Height, 0);
    frame_ = {frameWords_.data(), Width, Height, cleared_.data()};
    // The same backdrop under both: stripes of colour.
    for (int y = 0; y < Height; y++) {
      for (int x = 0; x < Width; x++) {
        const uint32_t rgb = static_cast<uint32_t>((x * 5) << 16 | (y * 3) << 8 | (x + y) * 2);
        frameWords_[y * Width + x] = FramePixel(rgb);
        SDL_SetRenderDrawColor(renderer_, rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255, 255);
        SDL_RenderDrawPoint(renderer_, x, y);
      }
    }
  }
  ~Renderers() {
    for (SDL_Texture* t : textures_) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(target_);
  }

  void Apply(const Draw& d) {
    const FrameInk ink = FrameInkOf(d.ink);
    if (d.kind == Draw::Clear) {
      ClearFrame(&frame_);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
      return;
    }
    if (d.kind == Draw::Box || d.kind == Draw::Outline) {
      FillFrameBox(&frame_, static_cast<int>(d.x), static_cast<int>(d.y), static_cast<int>(d.w),
                   static_cast<int>(d.h), d.rgb, ink, d.kind == Draw::Box);
      SDL_SetRenderDrawBlendMode(renderer_, d.ink.mode == 1   ? SDL_BLENDMODE_BLEND
                                            : d.ink.mode == 2 ? SDL_BLENDMODE_ADD
                                                              : SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, d.rgb >> 16 & 255, d.rgb >> 8 & 255, d.rgb & 255,
                             d.ink.mode ? d.ink.strength : 255);
      SDL_Rect box = {static_cast<int>(d.x), static_cast<int>(d.y), static_cast<int>(d.w),
                      static_cast<int>(d.h)};
      if (d.kind == Draw::Box) {
        SDL_RenderFillRect(renderer_, &box);
      } else {
        SDL_RenderDrawRect(renderer_, &box);
      }
      return;
    }
    const Picture& p = *d.picture;
    const FramePicture picture = p.Framed(withRuns_);
    SDL_Texture* texture = Texture(p);
    SDL_SetTextureBlendMode(texture, d.ink.mode == 1     ? SDL_BLENDMODE_BLEND
                                     : d.ink.mode == 2   ? SDL_BLENDMODE_ADD
                                     : d.ink.transparent ? SDL_BLENDMODE_BLEND
                                                         : SDL_BLENDMODE_NONE);
    SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(d.ink.mode ? d.ink.strength : 255));
    if (d.kind == Draw::Plain) {
      DrawFramePicture(&frame_, picture, static_cast<int>(d.x), static_cast<int>(d.y), ink);
      SDL_Rect to = {static_cast<int>(d.x), static_cast<int>(d.y), p.width, p.height};
      SDL_RenderCopy(renderer_, texture, nullptr, &to);
      return;
    }
    DrawFramePictureTurned(&frame_, picture, d.x, d.y, d.w, d.h, d.angle, d.mirror, ink);
    SDL_FRect to = {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.w),
                    static_cast<float>(d.h)};
    SDL_RenderCopyExF(renderer_, texture, nullptr, &to, d.angle * 180 / M_PI, nullptr,
                      d.mirror ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
  }

  // Pixels where the two differ by more than a level on a channel, and the
  // most any channel differs. With `reach` 1, a pixel of either counts as
  // the same when the other has its colour within one pixel of it.
  struct Difference {
    int pixels = 0, most = 0;
  };
  Difference Compare(int reach = 0) {
    SDL_RenderPresent(renderer_);
    FinishFrame(&frame_);
    auto sdl = [&](int x, int y) {
      const uint32_t p = static_cast<const uint32_t*>(target_->pixels)[y * target_->pitch / 4 + x];
      return FramePixel(p & 0xFFFFFF);  // RGB888 holds the game's 0xRRGGBB
    };
    auto ours = [&](int x, int y) { return frameWords_[y * Width + x]; };
    auto apart = [](uint32_t a, uint32_t b) {
      int most = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        most = std::max(most, std::abs(static_cast<int>(a >> shift & 255) -
                                       static_cast<int>(b >> shift & 255)));
      }
      return most;
    };
    auto near = [&](uint32_t colour, int x, int y, const std::function<uint32_t(int, int)>& other) {
      for (int dy = -reach; dy <= reach; dy++) {
        for (int dx = -reach; dx <= reach; dx++) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < Width && ny < Height &&
              apart(colour, other(nx, ny)) <= 1) {
            return true;
          }
        }
      }
      return false;
    };
    Difference out;
    for (int y = 0; y < Height; y++) {
      for (int x = 0; x < Width; x++) {
        out.most = std::max(out.most, apart(sdl(x, y), ours(x, y)));
        if (!near(ours(x, y), x, y, sdl) || !near(sdl(x, y), x, y, ours)) out.pixels++;
      }
    }
    return out;
  }

 private:
  SDL_Texture* Texture(const Picture& p) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(p.pixels.data()), p.width,
                                           p.height, 32, p.width * 4, SDL_PIXELFORMAT_RGBA32);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    SDL_FreeSurface(surface);
    textures_.push_back(texture);
    return texture;
  }

  bool withRuns_;
  SDL_Surface* target_;
  SDL_Renderer* renderer_;
  std::vector<uint32_t> frameWords_;
  std::vector<uint8_t> cleared_;
  FramePixels frame_;
  std::vector<SDL_Texture*> textures_;
};

constexpr Ink Copy = {0, 255, false}, Keyed = {0, 255, true};

Draw Plain(const Picture& p, int x, int y, Ink ink) {
  return {Draw::Plain, &p, double(x), double(y), 0, 0, 0, false, ink, 0};
}
Draw Turned(const Picture& p, double x, double y, double w, double h, double degrees, bool mirror,
            Ink ink) {
  return {Draw::Turned, &p, x, y, w, h, degrees * M_PI / 180, mirror, ink, 0};
}
constexpr Draw Clear = {Draw::Clear, nullptr, 0, 0, 0, 0, 0, false, {}, 0};
Draw Box(int x, int y, int w, int h, uint32_t rgb, Ink ink, bool filled = true) {
  return {filled ? Draw::Box : Draw::Outline,
          nullptr,
          double(x),
          double(y),
          double(w),
          double(h),
          0,
          false,
          ink,
          rgb};
}

struct Case {
  std::string name;
  std::vector<Draw> draws;
};

TEST(WebFrame, DrawsAsTheSoftwareRendererWithinALevel) {
  const std::vector<Case> cases = {
      {"copies, one cut at every edge",
       {Plain(opaque, 5, 6, Copy), Plain(opaque, -7, -5, Copy), Plain(opaque, 88, 66, Copy),
        Plain(keyed, 40, 30, Copy)}},
      {"a colour key's hole", {Plain(keyed, 10, 10, Keyed), Plain(keyed, -4, 60, Keyed)}},
      {"soft alpha over the backdrop", {Plain(soft, 30, 20, Keyed), Plain(soft, 80, -3, Keyed)}},
      {"alpha strengths",
       {Plain(opaque, 4, 4, {1, 128, false}), Plain(soft, 40, 40, {1, 77, true}),
        Plain(keyed, 60, 8, {1, 255, false})}},
      {"additive strengths",
       {Plain(opaque, 10, 30, {2, 200, false}), Plain(soft, 50, 10, {2, 255, true}),
        Plain(keyed, 70, 50, {2, 90, false})}},
      {"boxes",
       {Box(3, 3, 40, 20, 0x123456, Copy), Box(20, 10, 50, 30, 0xFF8000, {1, 100, false}),
        Box(60, 40, 30, 25, 0x4080FF, {2, 150, false}), Box(-5, 60, 200, 30, 0xFFFF00, Copy),
        Box(10, 40, 30, 20, 0xFFFFFF, Copy, false), Box(50, 5, 2, 9, 0xFF00FF, Copy, false)}},
      {"corners between pixels, cut as the renderer cuts them",
       {Turned(arrow, 10.7, 5.2, 28, 12, 0, false, Keyed),
        Turned(arrow, -3.6, 40.9, 28, 12, 0, false, Keyed),
        Turned(soft, 50.5, 50.5, 24, 10, 0, false, {1, 200, true})}},
      {"mirrored",
       {Turned(arrow, 20, 20, 28, 12, 0, true, Keyed),
        Turned(keyed, 70.4, 3, 16, 16, 0, true, Copy)}},
      {"scaled",
       {Turned(arrow, 5, 5, 42, 18, 0, false, Keyed), Turned(arrow, 50, 40, 14, 6, 0, true, Keyed),
        Turned(opaque, 40, 10, 50, 30, 0, false, {2, 180, false})}},
      // Cleared rows made black only where a drawing does not cover them:
      // beside a copy, under a keyed or blended picture, a box, and where
      // nothing is drawn at all.
      {"a cleared frame",
       {Clear, Plain(opaque, 10, 5, Copy), Plain(keyed, 40, 3, Keyed), Plain(soft, 60, 20, Keyed),
        Box(5, 40, 30, 10, 0x00FF00, {1, 128, false}),
        Turned(arrow, 50, 50, 28, 12, 0, true, Copy)}},
  };
  for (bool withRuns : {true, false}) {
    for (const Case& c : cases) {
      Renderers both(withRuns);
      for (const Draw& d : c.draws) both.Apply(d);
      const Renderers::Difference difference = both.Compare();
      EXPECT_EQ(difference.pixels, 0) << c.name << (withRuns ? "" : " (without runs)") << ": most "
                                      << difference.most << " levels apart";
    }
  }
}

// A turned picture: SDL turns a copy of the picture in whole steps and
// places it, this samples the picture under each pixel's centre, so along
// the edges and the blocks' borders a pixel may take a colour from a pixel
// or two away. Counted as different is a pixel whose colour the other has
// nowhere within a pixel of it: measured, at most one in five of the
// picture's pixels; turned the other way, or standing two pixels aside, it
// is about half of them or more.
TEST(WebFrame, TurnsPicturesAsTheSoftwareRendererBarTheirEdges) {
  struct Turn {
    double x, y, w, h, degrees;
    bool mirror;
  };
  const Turn turns[] = {{30, 20, 28, 12, 30, false},   {30, 20, 28, 12, -90, false},
                        {30, 20, 28, 12, 135, true},   {20.6, 15.3, 42, 18, 45, false},
                        {-10, 50, 28, 12, 200, false}, {60, 30, 14, 6, 10, false}};
  for (const Turn& t : turns) {
    Renderers both;
    both.Apply(Turned(arrow, t.x, t.y, t.w, t.h, t.degrees, t.mirror, Keyed));
    const Renderers::Difference difference = both.Compare(1);
    EXPECT_LE(difference.pixels, t.w * t.h / 4) << t.degrees << " degrees at " << t.x << ", " << t.y
                                                << ": " << difference.pixels << " pixels differ";
  }
}

TEST(WebFrame, TextCoverageIsTheColourOverByEachPixelsShare) {
  // Two pixels of full coverage, one half and one empty, in white, over
  // black: 255, 127 and the black left alone; at half strength, half each.
  uint32_t words[4] = {FramePixel(0), FramePixel(0), FramePixel(0), FramePixel(0x102030)};
  FramePixels frame = {words, 4, 1, nullptr};
  const uint8_t coverage[4] = {255, 255, 128, 0};
  DrawFrameCoverage(&frame, coverage, 4, 4, 1, 0, 0, 0xFFFFFF, {FrameCopy, 255});
  EXPECT_EQ(words[0], FramePixel(0xFFFFFF));
  EXPECT_EQ(words[2], FramePixel(0x7F7F7F));
  EXPECT_EQ(words[3], FramePixel(0x102030));
  DrawFrameCoverage(&frame, coverage, 4, 1, 1, 1, 0, 0x000000, {FrameOver, 128});
  EXPECT_EQ(words[1], FramePixel(0x7F7F7F));
}

TEST(WebFrame, FarNonFiniteOrEmptyDrawsChangeNothing) {
  std::vector<uint32_t> words(16 * 16, FramePixel(0x010203));
  FramePixels frame = {words.data(), 16, 16, nullptr};
  const FramePicture picture = arrow.Framed(true);
  const double far = 1e12;
  DrawFramePicture(&frame, picture, 2147483000, -2147483000, {FrameCopy, 255});
  DrawFramePictureTurned(&frame, picture, far, -far, 28, 12, 1, false, {FrameCopy, 255});
  DrawFramePictureTurned(&frame, picture, 4, 4, 28, 12, NAN, false, {FrameOver, 255});
  DrawFramePictureTurned(&frame, picture, NAN, 4, 28, 12, 0, false, {FrameOver, 255});
  DrawFramePictureTurned(&frame, picture, 4, 4, -28, 0, 0, false, {FrameOver, 255});
  FillFrameBox(&frame, -2147483000, 3, 2147483000, 5, 0xFFFFFF, {FrameCopy, 255}, true);
  for (uint32_t w : words) EXPECT_EQ(w, FramePixel(0x010203));
}

}  // namespace

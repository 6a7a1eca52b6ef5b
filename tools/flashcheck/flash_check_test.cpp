// The flash check's counting on made-up pictures: what flashes too often
// over too much of the screen fails, and dim, pale, small, slow or gradual
// changes pass.
#include "tools/flashcheck/flash_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int Width = 64, Height = 40;

struct Colour {
  uint8_t r, g, b;
};
constexpr Colour Black{0, 0, 0}, White{255, 255, 255}, Grey{80, 80, 80}, Pale{235, 235, 235},
    Red{255, 0, 0};

// A picture of `background` with its top `share` of rows in `colour`.
std::vector<uint8_t> Picture(Colour background, Colour colour, double share) {
  std::vector<uint8_t> rgb(Width * Height * 3);
  const int rows = static_cast<int>(std::lround(share * Height));
  for (int y = 0; y < Height; y++) {
    for (int x = 0; x < Width; x++) {
      const Colour c = y < rows ? colour : background;
      uint8_t* p = &rgb[(y * Width + x) * 3];
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  }
  return rgb;
}

// The same picture as 32-bit pixels 0xXXRRGGBB, the spare byte set.
std::vector<uint32_t> Picture32(const std::vector<uint8_t>& rgb) {
  std::vector<uint32_t> pixels(rgb.size() / 3);
  for (size_t i = 0; i < pixels.size(); i++)
    pixels[i] = 0xff000000u | rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
  return pixels;
}

// Two seconds of pictures whose top `share` switches between `a` and `b`
// every `period` pictures, over black: at once, or over `ramp` pictures;
// given as RGB bytes or as 32-bit pixels.
FlashCheck Play(Colour a, Colour b, double share, int period, int ramp = 1, bool wide = false) {
  FlashCheck check;
  StartFlashCheck(&check, Width, Height);
  double towardsB = 0;
  for (int picture = 0; picture < 120; picture++) {
    const double target = picture / period % 2;
    towardsB += std::fmax(-1.0 / ramp, std::fmin(1.0 / ramp, target - towardsB));
    auto mix = [&](uint8_t x, uint8_t y) {
      return static_cast<uint8_t>(std::lround(x + (y - x) * towardsB));
    };
    const std::vector<uint8_t> rgb =
        Picture(Black, {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)}, share);
    if (wide) {
      AddPicture32(&check, Picture32(rgb).data(), Width * 4);
    } else {
      AddPicture(&check, rgb.data(), Width * 3);
    }
  }
  return check;
}

TEST(FlashCheck, FlashesOverAQuarterOfTheScreenMoreThanThreeTimesASecondFail) {
  struct Case {
    const char* what;
    Colour a, b;
    double share;
    int period;  // pictures between two transitions
    int ramp;
    bool passes;
  };
  const Case cases[] = {
      {"the whole screen, 6 flashes a second", Black, White, 1.0, 5, 1, false},
      {"the whole screen, 3.75 flashes a second", Black, White, 1.0, 8, 1, false},
      {"the whole screen, 3 flashes a second", Black, White, 1.0, 10, 1, true},
      {"a third of the screen, 6 a second", Black, White, 0.35, 5, 1, false},
      {"a fifth of the screen, 6 a second", Black, White, 0.2, 5, 1, true},
      {"built up over 4 pictures, 6 a second", Black, White, 1.0, 5, 4, false},
      {"a dim change (black and dark grey)", Black, Grey, 1.0, 5, 1, true},
      {"white and pale grey, both bright", White, Pale, 1.0, 5, 1, true},
      {"grey and white, the darker side below 0.8", Grey, White, 1.0, 5, 1, false},
      {"black and red, a large change of luminance", Black, Red, 1.0, 5, 1, false},
      {"a slow fade in and out, once a second", Black, White, 1.0, 30, 25, true},
  };
  for (const Case& c : cases) {
    const FlashCheck check = Play(c.a, c.b, c.share, c.period, c.ramp);
    EXPECT_EQ(FlashCheckPassed(check), c.passes)
        << c.what << ": " << check.mostTransitionsInASecond << " transitions in a second, "
        << check.largestShare << " of the screen at once";
    // The software renderer's 32-bit pixels are counted the same.
    const FlashCheck wide = Play(c.a, c.b, c.share, c.period, c.ramp, true);
    EXPECT_EQ(wide.mostTransitionsInASecond, check.mostTransitionsInASecond) << c.what;
    EXPECT_EQ(wide.largestShare, check.largestShare) << c.what;
  }
}

TEST(FlashCheck, TheFiguresSayHowManyFlashesHowMuchOfTheScreenAndWhen) {
  const FlashCheck still = Play(Black, Black, 1.0, 5);
  EXPECT_EQ(still.mostTransitionsInASecond, 0);
  EXPECT_EQ(still.largestShare, 0);
  EXPECT_EQ(still.pictures, 120);

  const FlashCheck flashing = Play(Black, White, 0.5, 5);
  // A transition every fifth picture from picture 5 on: 12 in each second.
  EXPECT_EQ(flashing.mostTransitionsInASecond, 12);
  EXPECT_EQ(MostFlashesInASecond(flashing), 6);
  EXPECT_NEAR(flashing.largestShare, 0.5, 0.03);
  EXPECT_EQ(flashing.largestSharePicture, 5);
  EXPECT_EQ(flashing.largestShareBelow, 0) << "no picture changed less than a flash";
  EXPECT_NEAR(Play(Black, White, 0.2, 5).largestShareBelow, 0.2, 0.03);
  EXPECT_EQ(flashing.worstPicture, 60);  // the first window holding 12: pictures 1 to 60

  // Two halves flashing against each other: the screen changes both ways in
  // every transition, which is no less a flash than one half alone.
  FlashCheck halves;
  StartFlashCheck(&halves, Width, Height);
  for (int picture = 0; picture < 60; picture++) {
    const bool on = picture / 5 % 2 == 1;
    std::vector<uint8_t> rgb = Picture(on ? White : Black, on ? Black : White, 0.5);
    AddPicture(&halves, rgb.data(), Width * 3);
  }
  EXPECT_FALSE(FlashCheckPassed(halves));
}

TEST(FlashCheck, RelativeLuminanceFollowsTheSrgbCurve) {
  EXPECT_DOUBLE_EQ(RelativeLuminance(0, 0, 0), 0);
  EXPECT_NEAR(RelativeLuminance(255, 255, 255), 1, 1e-6);
  EXPECT_NEAR(RelativeLuminance(255, 0, 0), 0.2126, 1e-6);
  EXPECT_NEAR(RelativeLuminance(0, 255, 0), 0.7152, 1e-6);
  EXPECT_NEAR(RelativeLuminance(128, 128, 128), 0.2158, 1e-3);
}

}  // namespace

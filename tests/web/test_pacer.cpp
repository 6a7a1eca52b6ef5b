// The browser backend's pacer: 60 passes a second on any display, one pass
// a frame where the display runs at 60 Hz or faster, a bounded catch-up
// after a short stall and a fresh count after a long one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/web/pacer.h"

namespace {

struct Played {
  int64_t passes = 1;  // the pass before the pacer started
  int mostInOneFrame = 0;
  uint32_t resyncs = 0;
};

// Passes run over display frames at the given times (ms), as PresentFrame
// runs them: after each pass, the next one runs now or waits for a frame.
// From `changeAt` ms on, the pace is `passesPerSecondAfter`.
Played Play(const std::vector<double>& frames, int passesPerSecond = 60, double changeAt = 0,
            int passesPerSecondAfter = 0) {
  WebPacer pacer{};
  StartWebPacer(&pacer, frames.front(), passesPerSecond);
  Played run;
  for (double t : frames) {
    if (changeAt > 0 && t >= changeAt) {
      SetWebPacerRate(&pacer, passesPerSecondAfter);
      changeAt = 0;
    }
    int thisFrame = t == frames.front() ? 1 : 0;
    while (WebPacerNextPassNow(&pacer, t)) thisFrame++, run.passes++;
    run.mostInOneFrame = std::max(run.mostInOneFrame, thisFrame);
  }
  run.resyncs = pacer.resyncs;
  return run;
}

// A display of `hz` for `seconds`, each frame up to `wobble` ms early or late.
std::vector<double> Display(double hz, double seconds, double wobble = 0) {
  std::vector<double> frames;
  uint32_t noise = 12345;
  for (int i = 0; i <= seconds * hz; i++) {
    noise = noise * 1103515245u + 12345u;
    double jitter = wobble * ((noise >> 16 & 0x7FFF) / 16383.5 - 1.0);
    frames.push_back(1000.0 + i * 1000.0 / hz + (i > 0 ? jitter : 0));
  }
  return frames;
}

TEST(WebPacer, SixtyPassesASecondOneAFrameAtAnyRateFrom60Hz) {
  struct Case {
    double hz, wobble;
  };
  for (Case c : {Case{60, 0}, Case{60, 2}, Case{75, 1}, Case{120, 1}, Case{144, 1}, Case{240, 0.5},
                 Case{1000, 0.2}}) {
    Played run = Play(Display(c.hz, 60, c.wobble));
    EXPECT_NEAR(run.passes, 3600, 1) << c.hz << " Hz";
    EXPECT_EQ(run.mostInOneFrame, 1) << c.hz << " Hz";
    EXPECT_EQ(run.resyncs, 0u) << c.hz << " Hz";
  }
}

// Slower displays get a second pass in some frames: every one at 30 Hz, one
// in about seventeen seconds at 59.94 Hz.
TEST(WebPacer, ASlowerDisplayGetsTwoPassesInSomeFrames) {
  for (double hz : {59.94, 50.0, 30.0}) {
    Played run = Play(Display(hz, 60, 0.5));
    EXPECT_NEAR(run.passes, 3600, 1) << hz << " Hz";
    EXPECT_EQ(run.mostInOneFrame, 2) << hz << " Hz";
    EXPECT_EQ(run.resyncs, 0u) << hz << " Hz";
  }
}

TEST(WebPacer, AShortStallIsMadeUpAPassAFrameWithoutABurst) {
  for (int missed : {4, 7, 11}) {  // 83, 133 and 200 ms without a display frame
    std::vector<double> frames = Display(60, 10);
    frames.erase(frames.begin() + 300, frames.begin() + 300 + missed);
    Played run = Play(frames);
    EXPECT_NEAR(run.passes, 601, 1) << missed;
    EXPECT_EQ(run.mostInOneFrame, 2) << missed;
    EXPECT_EQ(run.resyncs, 0u) << missed;
  }
}

// At half pace, 30 passes a second, one a frame at most on any display; a
// change of pace mid-way neither stops the passes nor bunches them.
TEST(WebPacer, HalfPaceRunsThirtyPassesASecondOnAnyDisplay) {
  for (double hz : {30.0, 59.94, 60.0, 75.0, 144.0}) {
    Played run = Play(Display(hz, 60, 0.5), 30);
    EXPECT_NEAR(run.passes, 1800, 1) << hz << " Hz";
    EXPECT_EQ(run.mostInOneFrame, 1) << hz << " Hz";
    EXPECT_EQ(run.resyncs, 0u) << hz << " Hz";
  }
  for (int after : {30, 48, 60}) {
    Played run = Play(Display(60, 10, 1), 60, 6000, after);  // 5 s at 60, 5 s at `after`
    EXPECT_NEAR(run.passes, 301 + 5 * after, 1) << after;
    EXPECT_EQ(run.mostInOneFrame, 1) << after;
    EXPECT_EQ(run.resyncs, 0u) << after;
  }
}

TEST(WebPacer, ALongStallOrAClockGoingBackCountsAfresh) {
  std::vector<double> frames = Display(60, 10);
  for (size_t i = 300; i < frames.size(); i++) frames[i] += 2000;  // a hidden page
  Played run = Play(frames);
  EXPECT_NEAR(run.passes, 601, 2);
  EXPECT_LE(run.mostInOneFrame, 2);
  EXPECT_EQ(run.resyncs, 1u);

  std::vector<double> back = Display(60, 2);
  for (size_t i = 60; i < back.size(); i++) back[i] -= 500;
  Played again = Play(back);
  EXPECT_LE(again.mostInOneFrame, 2);
  EXPECT_EQ(again.resyncs, 1u);
  EXPECT_NEAR(again.passes, 121, 2);
}

}  // namespace

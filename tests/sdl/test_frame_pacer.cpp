// The frame pacer against simulated clocks: a display without vsync, one
// that syncs at 60 Hz or 144 Hz, sleeps that overshoot, and stalls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/sdl/frame_pacer.h"

namespace {

constexpr uint64_t Nanos = 1000000000;  // counter ticks per second, as on Linux
constexpr uint64_t Ms = Nanos / 1000;

// A simulated machine: a counter, and the ways PresentFrame spends time.
struct Machine {
  uint64_t now;
  uint64_t oversleep;     // every sleep lasts this much longer than asked
  uint64_t vsyncPeriod;   // 0: presenting returns at once
  uint64_t yieldCost;     // one yield takes this long
  uint64_t yieldedTicks;  // time spent yielding (busy) so far
};

void Present(Machine& m) {
  if (m.vsyncPeriod) m.now = (m.now / m.vsyncPeriod + 1) * m.vsyncPeriod;
}

// Waits as PresentFrame does; returns how many steps it took.
int Wait(FramePacer& pacer, Machine& m) {
  for (int steps = 1;; steps++) {
    PaceStep step = PacerWait(&pacer, m.now);
    if (step.action == PaceDone) return steps;
    if (step.action == PaceSleep) {
      m.now += step.sleepMs * Ms + m.oversleep;
    } else {
      m.now += m.yieldCost;
      m.yieldedTicks += m.yieldCost;
    }
  }
}

// Runs passes of `workTicks` each for `seconds` simulated seconds and returns
// how many passes finished.
uint64_t RunFor(FramePacer& pacer, Machine& m, uint64_t workTicks, uint64_t seconds) {
  uint64_t end = m.now + seconds * Nanos;
  uint64_t passes = 0;
  while (m.now < end) {
    m.now += workTicks;
    Present(m);
    Wait(pacer, m);
    passes++;
  }
  return passes;
}

TEST(FramePacer, DeadlinesAreExactMultiplesOfThePeriod) {
  FramePacer pacer{};
  StartPacer(&pacer, 5000, 1000, 60);  // a millisecond counter: period 16.67
  EXPECT_EQ(PacerDeadlineOf(pacer, 1), 5016u);
  EXPECT_EQ(PacerDeadlineOf(pacer, 2), 5033u);
  EXPECT_EQ(PacerDeadlineOf(pacer, 3), 5050u);
  EXPECT_EQ(PacerDeadlineOf(pacer, 60), 6000u);
  // After a simulated year at 60 Hz on a nanosecond counter, no drift at all.
  StartPacer(&pacer, 123, Nanos, 60);
  uint64_t year = 60ull * 3600 * 24 * 365;
  EXPECT_EQ(PacerDeadlineOf(pacer, year), 123 + 3600ull * 24 * 365 * Nanos);
}

TEST(FramePacer, SleepsMostOfTheWaitAndNeverPastTheDeadline) {
  FramePacer pacer{};
  StartPacer(&pacer, 0, Nanos, 60);
  uint64_t deadline = PacerNextDeadline(pacer);
  PaceStep step = PacerWait(&pacer, 1 * Ms);
  ASSERT_EQ(step.action, PaceSleep);
  EXPECT_GE(step.sleepMs, 14u);
  EXPECT_LE(1 * Ms + step.sleepMs * Ms, deadline - pacer.spinTicks);
  // Within the last stretch it yields rather than sleeps.
  step = PacerWait(&pacer, deadline - pacer.spinTicks / 2);
  EXPECT_EQ(step.action, PaceYield);
  EXPECT_EQ(pacer.frame, 0u);
  step = PacerWait(&pacer, deadline);
  EXPECT_EQ(step.action, PaceDone);
  EXPECT_EQ(pacer.frame, 1u);
}

TEST(FramePacer, FirstCallWithoutStartBeginsCountingAtOnce) {
  FramePacer pacer{};
  pacer.ticksPerSecond = Nanos;
  pacer.framesPerSecond = 60;
  EXPECT_EQ(PacerWait(&pacer, 777).action, PaceDone);
  EXPECT_TRUE(pacer.started);
  EXPECT_EQ(pacer.start, 777u);
}

struct DisplayCase {
  const char* name;
  uint64_t vsyncPeriod;
  uint64_t oversleep;
  uint64_t work;
};

class FramePacerDisplays : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(FramePacerDisplays, SixtyPassesPerSecond) {
  const DisplayCase& c = GetParam();
  FramePacer pacer{};
  Machine m{1000 * Nanos, c.oversleep, c.vsyncPeriod, 20000, 0};
  StartPacer(&pacer, m.now, Nanos, 60);
  uint64_t passes = RunFor(pacer, m, c.work, 60);
  EXPECT_NEAR(static_cast<double>(passes), 3600.0, 1.0) << c.name;
  EXPECT_EQ(pacer.resyncs, 0u) << c.name;
  // Busy waiting (the sub-millisecond rest SDL_Delay cannot sleep) stays a
  // small share of the time: under 7 %.
  EXPECT_LT(m.yieldedTicks, 60 * Nanos * 7 / 100) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Displays, FramePacerDisplays,
    ::testing::Values(DisplayCase{"no vsync, exact sleeps", 0, 0, 2 * Ms},
                      DisplayCase{"no vsync, sleeps 80us long", 0, 80000, 3 * Ms},
                      DisplayCase{"no vsync, sleeps 1.2ms long", 0, 1200000, 5 * Ms},
                      DisplayCase{"vsync 144 Hz", Nanos / 144, 60000, 2 * Ms},
                      DisplayCase{"vsync 60 Hz", Nanos / 60, 60000, 2 * Ms},
                      DisplayCase{"vsync 75 Hz", Nanos / 75, 60000, 4 * Ms},
                      DisplayCase{"heavy frames", 0, 60000, 15 * Ms}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) {
      return "Case" + std::to_string(info.index);
    });

TEST(FramePacer, ASlightlyLatePassIsMadeUpWithoutDrift) {
  FramePacer pacer{};
  Machine m{0, 0, 0, 20000, 0};
  StartPacer(&pacer, 0, Nanos, 60);
  // One pass takes 40 ms (2.4 periods): the next passes run back to back
  // until the loop is on time again, and every later pass ends on the
  // original grid of deadlines.
  m.now += 40 * Ms;
  Wait(pacer, m);
  uint64_t passes = 1 + RunFor(pacer, m, 1 * Ms, 1);
  EXPECT_EQ(pacer.resyncs, 0u);
  EXPECT_EQ(pacer.start, 0u);
  EXPECT_EQ(pacer.frame, passes);
  EXPECT_EQ(m.now, PacerDeadlineOf(pacer, passes));
  EXPECT_EQ(passes, 63u);  // the deadlines up to 1050 ms
}

TEST(FramePacer, FarBehindItCountsAfreshInsteadOfRacing) {
  FramePacer pacer{};
  StartPacer(&pacer, 0, Nanos, 60);
  uint64_t now = 500 * Ms;  // a half-second stall
  EXPECT_EQ(PacerWait(&pacer, now).action, PaceDone);
  EXPECT_EQ(pacer.resyncs, 1u);
  EXPECT_EQ(pacer.start, now);
  // The next pass waits a whole period again rather than running at once.
  PaceStep step = PacerWait(&pacer, now + 1 * Ms);
  EXPECT_EQ(step.action, PaceSleep);
  EXPECT_EQ(PacerNextDeadline(pacer), now + Nanos / 60);
}

TEST(FramePacer, LateByFewFramesCatchesUpWithoutCountingAfresh) {
  FramePacer pacer{};
  StartPacer(&pacer, 0, Nanos, 60);
  uint64_t now = PacerDeadlineOf(pacer, 4);  // three periods late for deadline 1
  int backToBack = 0;
  while (PacerWait(&pacer, now).action == PaceDone) backToBack++;
  EXPECT_EQ(pacer.resyncs, 0u);
  EXPECT_EQ(backToBack, 4);
  EXPECT_EQ(pacer.frame, 4u);
}

TEST(FramePacer, CounterGoingBackwardsDoesNotWaitForAges) {
  FramePacer pacer{};
  StartPacer(&pacer, 1000 * Nanos, Nanos, 60);
  PaceStep step = PacerWait(&pacer, 10 * Nanos);
  EXPECT_EQ(step.action, PaceDone);
  EXPECT_EQ(pacer.resyncs, 1u);
  EXPECT_EQ(pacer.start, 10 * Nanos);
}

TEST(FramePacer, NeverSleepsMoreThanAPeriod) {
  FramePacer pacer{};
  for (uint64_t tps : {uint64_t{1000}, uint64_t{1000000}, Nanos, uint64_t{24000000}}) {
    StartPacer(&pacer, 42, tps, 60);
    for (uint64_t t = 42; t < PacerNextDeadline(pacer); t += tps / 997 + 1) {
      PaceStep step = PacerWait(&pacer, t);
      ASSERT_NE(step.action, PaceDone);
      if (step.action == PaceSleep) {
        EXPECT_LE(step.sleepMs, 17u);
        EXPECT_LE(t + step.sleepMs * tps / 1000, PacerNextDeadline(pacer));
      }
    }
  }
}

}  // namespace

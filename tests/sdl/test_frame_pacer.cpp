// The frame pacer against simulated clocks: a display without vsync, one
// that syncs at 60 Hz or 144 Hz, sleeps that overshoot, and stalls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/sdl/frame_pacer.h"

namespace {

constexpr uint64_t Nanos = 1000000000;  // counter ticks per second, as on Linux
constexpr uint64_t Ms = Nanos / 1000;

// A simulated machine: a counter, and the ways PresentFrame spends time.
struct Machine {
  uint64_t now;
  uint64_t oversleep;    // every sleep wakes this much after its deadline
  uint64_t vsyncPeriod;  // 0: presenting returns at once
};

void Present(Machine& m) {
  if (m.vsyncPeriod) m.now = (m.now / m.vsyncPeriod + 1) * m.vsyncPeriod;
}

// Waits as PresentFrame does: sleeps to the deadline until it has come.
// Returns how many sleeps it took.
int Wait(FramePacer& pacer, Machine& m) {
  int sleeps = 0;
  for (; !PacerArrived(&pacer, m.now); sleeps++) {
    m.now = std::max(m.now, PacerNextDeadline(pacer) + m.oversleep);
  }
  return sleeps;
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

TEST(FramePacer, APassGoesOnAtItsDeadlineAndNotBefore) {
  FramePacer pacer{};
  StartPacer(&pacer, 0, Nanos, 60);
  uint64_t deadline = PacerNextDeadline(pacer);
  EXPECT_FALSE(PacerArrived(&pacer, 1 * Ms));
  EXPECT_FALSE(PacerArrived(&pacer, deadline - 1));
  EXPECT_EQ(pacer.frame, 0u);
  EXPECT_TRUE(PacerArrived(&pacer, deadline));
  EXPECT_EQ(pacer.frame, 1u);
  EXPECT_EQ(PacerNextDeadline(pacer), PacerDeadlineOf(pacer, 2));
}

TEST(FramePacer, FirstCallWithoutStartBeginsCountingAtOnce) {
  FramePacer pacer{};
  pacer.ticksPerSecond = Nanos;
  pacer.framesPerSecond = 60;
  EXPECT_TRUE(PacerArrived(&pacer, 777));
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
  Machine m{1000 * Nanos, c.oversleep, c.vsyncPeriod};
  StartPacer(&pacer, m.now, Nanos, 60);
  uint64_t passes = RunFor(pacer, m, c.work, 60);
  EXPECT_NEAR(static_cast<double>(passes), 3600.0, 1.0) << c.name;
  EXPECT_EQ(pacer.resyncs, 0u) << c.name;
}

// At half pace the same displays get exactly half as many passes.
TEST_P(FramePacerDisplays, ThirtyPassesPerSecondAtHalfPace) {
  const DisplayCase& c = GetParam();
  FramePacer pacer{};
  Machine m{1000 * Nanos, c.oversleep, c.vsyncPeriod};
  StartPacer(&pacer, m.now, Nanos, 30);
  uint64_t passes = RunFor(pacer, m, c.work, 60);
  EXPECT_NEAR(static_cast<double>(passes), 1800.0, 1.0) << c.name;
  EXPECT_EQ(pacer.resyncs, 0u) << c.name;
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
  Machine m{0, 0, 0};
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

// A new pace counts on from the deadline last met: the next pass comes one
// new period after it, with no gap, no burst and no fresh count.
TEST(FramePacer, AChangeOfPaceGoesOnFromTheLastDeadline) {
  FramePacer pacer{};
  Machine m{0, 0, 0};
  StartPacer(&pacer, 0, Nanos, 60);
  EXPECT_EQ(RunFor(pacer, m, 1 * Ms, 1), 60u);
  const uint64_t lastMet = PacerDeadlineOf(pacer, pacer.frame);
  SetPacerRate(&pacer, 30);
  EXPECT_EQ(PacerNextDeadline(pacer), lastMet + Nanos / 30);
  EXPECT_EQ(RunFor(pacer, m, 1 * Ms, 2), 60u);
  SetPacerRate(&pacer, 60);
  EXPECT_EQ(RunFor(pacer, m, 1 * Ms, 1), 60u);
  EXPECT_EQ(pacer.resyncs, 0u);
  FramePacer unstarted{};
  SetPacerRate(&unstarted, 42);
  EXPECT_FALSE(unstarted.started);
  EXPECT_EQ(unstarted.framesPerSecond, 42u);
}

TEST(FramePacer, FarBehindItCountsAfreshInsteadOfRacing) {
  FramePacer pacer{};
  StartPacer(&pacer, 0, Nanos, 60);
  uint64_t now = 500 * Ms;  // a half-second stall
  EXPECT_TRUE(PacerArrived(&pacer, now));
  EXPECT_EQ(pacer.resyncs, 1u);
  EXPECT_EQ(pacer.start, now);
  // The next pass waits a whole period again rather than running at once.
  EXPECT_FALSE(PacerArrived(&pacer, now + 1 * Ms));
  EXPECT_EQ(PacerNextDeadline(pacer), now + Nanos / 60);
}

TEST(FramePacer, LateByFewFramesCatchesUpWithoutCountingAfresh) {
  FramePacer pacer{};
  StartPacer(&pacer, 0, Nanos, 60);
  uint64_t now = PacerDeadlineOf(pacer, 4);  // three periods late for deadline 1
  int backToBack = 0;
  while (PacerArrived(&pacer, now)) backToBack++;
  EXPECT_EQ(pacer.resyncs, 0u);
  EXPECT_EQ(backToBack, 4);
  EXPECT_EQ(pacer.frame, 4u);
}

TEST(FramePacer, CounterGoingBackwardsDoesNotWaitForAges) {
  FramePacer pacer{};
  StartPacer(&pacer, 1000 * Nanos, Nanos, 60);
  EXPECT_TRUE(PacerArrived(&pacer, 10 * Nanos));
  EXPECT_EQ(pacer.resyncs, 1u);
  EXPECT_EQ(pacer.start, 10 * Nanos);
}

TEST(FramePacer, TheNextDeadlineIsNeverMoreThanAPeriodAway) {
  FramePacer pacer{};
  for (uint64_t tps : {uint64_t{1000}, uint64_t{1000000}, Nanos, uint64_t{24000000}}) {
    StartPacer(&pacer, 42, tps, 60);
    for (uint64_t t = 42; t < PacerNextDeadline(pacer); t += tps / 997 + 1) {
      ASSERT_FALSE(PacerArrived(&pacer, t));
      EXPECT_LE(PacerNextDeadline(pacer) - t, tps / 60 + 1);
    }
  }
}

}  // namespace

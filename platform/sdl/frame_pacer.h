// The SDL2 backend's frame pacer: the main loop at a fixed number of passes
// per second, whatever the display does: vsync at 60 Hz, at 144 Hz, or none
// at all.
//
// Deadlines come from a high-resolution counter as start + n * period, with
// the period kept as the exact fraction ticksPerSecond / framesPerSecond, so
// rounding never adds up to drift. A loop that falls a little behind runs
// its next passes back to back until it is on time again; one that falls far
// behind (a stalled machine, a dragged window) starts counting afresh from
// the present instead of racing to catch up.
//
// Pure: the caller reads the counter and asks whether the pass's deadline
// has come; until it has, it sleeps to PacerNextDeadline (an absolute sleep,
// clock_nanosleep with TIMER_ABSTIME, never overshoots the grid) and asks
// again.
#pragma once

#include <cstdint>

struct FramePacer {
  uint64_t ticksPerSecond;  // counter frequency
  uint32_t framesPerSecond;
  uint64_t start;    // counter value from which deadlines are counted
  uint64_t frame;    // deadlines met since start
  uint32_t resyncs;  // how often it counted afresh
  bool started;
};

// Later than this many periods, the pacer counts afresh.
constexpr uint32_t PacerResyncFrames = 5;

// Starts counting deadlines from `now`; the first deadline is one period on.
void StartPacer(FramePacer* pacer, uint64_t now, uint64_t ticksPerSecond, uint32_t framesPerSecond);

// Counter value of deadline n: start + n * ticksPerSecond / framesPerSecond,
// exact and free of overflow for any realistic run time.
uint64_t PacerDeadlineOf(const FramePacer& pacer, uint64_t n);

// The deadline the current pass waits for.
uint64_t PacerNextDeadline(const FramePacer& pacer);

// From the deadline last met on, `framesPerSecond` passes a second: a new
// pace begins without a gap or a burst. An unstarted pacer only takes the
// rate, for when it starts.
void SetPacerRate(FramePacer* pacer, uint32_t framesPerSecond);

// Whether the current pass's deadline has come at counter value `now`. When
// it has, the pacer moves on to the next one (or counts afresh from `now`
// when it was far behind or the counter went backwards); an unstarted pacer
// starts counting at `now` and says it has come.
bool PacerArrived(FramePacer* pacer, uint64_t now);

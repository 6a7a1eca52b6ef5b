// Paces the main loop at a fixed number of passes per second, whatever the
// display does: vsync at 60 Hz, at 144 Hz, or none at all.
//
// Deadlines come from a high-resolution counter as start + n * period, with
// the period kept as the exact fraction ticksPerSecond / framesPerSecond, so
// rounding never adds up to drift. A loop that falls a little behind runs
// its next passes back to back until it is on time again; one that falls far
// behind (a stalled machine, a dragged window) starts counting afresh from
// the present instead of racing to catch up.
//
// Pure: the caller reads the counter, asks PacerWait what to do, and does it
// (sleep, yield, or go on), asking again until it answers Done. A caller
// that can sleep to an absolute time (clock_nanosleep with TIMER_ABSTIME)
// needs no yielding: it sleeps until PacerNextDeadline whenever the answer
// is not Done, as the SDL platform does.
#pragma once

#include <cstdint>

struct FramePacer {
  uint64_t ticksPerSecond;  // counter frequency
  uint32_t framesPerSecond;
  uint64_t start;         // counter value from which deadlines are counted
  uint64_t frame;         // deadlines met since start
  uint64_t spinTicks;     // the last stretch before a deadline is not slept
  uint32_t resyncFrames;  // later than this many periods: count afresh
  uint32_t resyncs;       // how often it counted afresh
  bool started;
};

enum PaceAction : int32_t { PaceDone = 0, PaceSleep = 1, PaceYield = 2 };

struct PaceStep {
  PaceAction action;
  uint32_t sleepMs;  // for PaceSleep: whole milliseconds to sleep
};

// Default tuning: a quarter millisecond of yielding before each deadline, and
// a fresh count once more than 5 frames late.
constexpr uint32_t PacerResyncFrames = 5;

// Starts counting deadlines from `now`; the first deadline is one period on.
void StartPacer(FramePacer* pacer, uint64_t now, uint64_t ticksPerSecond, uint32_t framesPerSecond);

// Counter value of deadline n: start + n * ticksPerSecond / framesPerSecond,
// exact and free of overflow for any realistic run time.
uint64_t PacerDeadlineOf(const FramePacer& pacer, uint64_t n);

// The deadline the current pass waits for.
uint64_t PacerNextDeadline(const FramePacer& pacer);

// What to do at counter value `now`. PaceSleep: sleep sleepMs (never past the
// deadline minus the spin stretch) and ask again. PaceYield: the deadline is
// near; yield and ask again. PaceDone: the deadline is met and the pacer has
// moved on to the next one (or counted afresh from `now` when it was far
// behind or the counter went backwards).
PaceStep PacerWait(FramePacer* pacer, uint64_t now);

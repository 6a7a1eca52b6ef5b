// The SDL2 backend's frame pacer (see frame_pacer.h).
#include "platform/sdl/frame_pacer.h"

namespace {

void CountAfresh(FramePacer* pacer, uint64_t now) {
  pacer->start = now;
  pacer->frame = 0;
  pacer->resyncs++;
}

}  // namespace

void StartPacer(FramePacer* pacer, uint64_t now, uint64_t ticksPerSecond,
                uint32_t framesPerSecond) {
  // A zero rate would make the deadline arithmetic divide by zero, so both rates get a nonzero
  // fallback.
  pacer->ticksPerSecond = ticksPerSecond ? ticksPerSecond : 1000;
  pacer->framesPerSecond = framesPerSecond ? framesPerSecond : 60;
  pacer->start = now;
  pacer->frame = 0;
  pacer->resyncs = 0;
  pacer->started = true;
}

uint64_t PacerDeadlineOf(const FramePacer& pacer, uint64_t n) {
  uint64_t fps = pacer.framesPerSecond;
  uint64_t tps = pacer.ticksPerSecond;
  // Whole seconds are split off so that only a remainder below fps is multiplied before dividing.
  // With 1000 ticks and 60 passes a second, deadline 61 is start + 1000 + 16.
  return pacer.start + (n / fps) * tps + ((n % fps) * tps) / fps;
}

uint64_t PacerNextDeadline(const FramePacer& pacer) {
  return PacerDeadlineOf(pacer, pacer.frame + 1);
}

void SetPacerRate(FramePacer* pacer, uint32_t framesPerSecond) {
  if (pacer->started) {
    // Must come before the new rate is stored: the last met deadline is computed at the old one.
    pacer->start = PacerDeadlineOf(*pacer, pacer->frame);
    pacer->frame = 0;
  }
  pacer->framesPerSecond = framesPerSecond ? framesPerSecond : 60;
}

bool PacerArrived(FramePacer* pacer, uint64_t now) {
  if (!pacer->started) {
    StartPacer(pacer, now, pacer->ticksPerSecond, pacer->framesPerSecond);
    return true;
  }
  uint64_t period = pacer->ticksPerSecond / pacer->framesPerSecond;
  uint64_t deadline = PacerNextDeadline(*pacer);
  if (now >= deadline) {
    // The period is rounded down: at 1000 / 60 it is 16, so 80 ticks late still catches up and 81
    // counts afresh.
    if (now - deadline > period * PacerResyncFrames) {
      CountAfresh(pacer, now);
    } else {
      // One deadline per call, so a late loop gets true again at once.
      pacer->frame++;
    }
    return true;
  }
  // The counter went backwards: waiting for this deadline could take ages.
  if (deadline - now > 2 * period) {
    CountAfresh(pacer, now);
    return true;
  }
  return false;
}

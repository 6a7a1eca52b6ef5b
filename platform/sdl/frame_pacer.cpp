// The SDL2 backend's frame pacer (see frame_pacer.h).
#include "platform/sdl/frame_pacer.h"

void StartPacer(FramePacer* pacer, uint64_t now, uint64_t ticksPerSecond,
                uint32_t framesPerSecond) {
  if (ticksPerSecond == 0) ticksPerSecond = 1000;
  if (framesPerSecond == 0) framesPerSecond = 60;
  pacer->ticksPerSecond = ticksPerSecond;
  pacer->framesPerSecond = framesPerSecond;
  pacer->start = now;
  pacer->frame = 0;
  pacer->spinTicks = ticksPerSecond / 4000;
  pacer->resyncFrames = PacerResyncFrames;
  pacer->resyncs = 0;
  pacer->started = true;
}

uint64_t PacerDeadlineOf(const FramePacer& pacer, uint64_t n) {
  uint64_t fps = pacer.framesPerSecond;
  uint64_t tps = pacer.ticksPerSecond;
  return pacer.start + (n / fps) * tps + ((n % fps) * tps) / fps;
}

uint64_t PacerNextDeadline(const FramePacer& pacer) {
  return PacerDeadlineOf(pacer, pacer.frame + 1);
}

static void CountAfresh(FramePacer* pacer, uint64_t now) {
  pacer->start = now;
  pacer->frame = 0;
  pacer->resyncs++;
}

PaceStep PacerWait(FramePacer* pacer, uint64_t now) {
  if (!pacer->started) {
    StartPacer(pacer, now, pacer->ticksPerSecond, pacer->framesPerSecond);
    return {PaceDone, 0};
  }
  uint64_t period = pacer->ticksPerSecond / pacer->framesPerSecond;
  uint64_t deadline = PacerNextDeadline(*pacer);
  if (now >= deadline) {
    if (now - deadline > period * pacer->resyncFrames) {
      CountAfresh(pacer, now);
    } else {
      pacer->frame++;
    }
    return {PaceDone, 0};
  }
  uint64_t remaining = deadline - now;
  if (remaining > 2 * period) {
    // The counter went backwards: waiting for this deadline could take ages.
    CountAfresh(pacer, now);
    return {PaceDone, 0};
  }
  if (remaining > pacer->spinTicks) {
    uint64_t ms = (remaining - pacer->spinTicks) * 1000 / pacer->ticksPerSecond;
    if (ms > 0) return {PaceSleep, static_cast<uint32_t>(ms)};
  }
  return {PaceYield, 0};
}

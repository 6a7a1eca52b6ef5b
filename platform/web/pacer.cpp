// The browser backend's pacer (see pacer.h).
#include "platform/web/pacer.h"

#include <cmath>

void StartWebPacer(WebPacer* pacer, double now, int passesPerSecond) {
  if (passesPerSecond <= 0) passesPerSecond = 60;
  *pacer = WebPacer{};
  pacer->start = now;
  pacer->period = 1000.0 / passesPerSecond;
  pacer->passes = 1;  // the calling pass, pass 0, has run
  pacer->frameTime = now;
  pacer->passesThisFrame = 1;
  pacer->started = true;
}

void SetWebPacerRate(WebPacer* pacer, int passesPerSecond) {
  if (passesPerSecond <= 0) passesPerSecond = 60;
  if (!pacer->started) return;
  pacer->start += static_cast<double>(pacer->passes - 1) * pacer->period;
  pacer->passes = 1;
  pacer->period = 1000.0 / passesPerSecond;
}

bool WebPacerNextPassNow(WebPacer* pacer, double frameTime) {
  if (!pacer->started) {
    StartWebPacer(pacer, frameTime, 60);
    return false;
  }
  if (frameTime != pacer->frameTime) {
    pacer->frameTime = frameTime;
    pacer->passesThisFrame = 0;
  }
  double elapsed = (frameTime - pacer->start) / pacer->period;
  auto due = static_cast<int64_t>(std::floor(elapsed + 0.5)) + 1;
  // A page that stalled (or was hidden), or a clock that jumped back: count
  // afresh from this frame.
  if (due - pacer->passes > PacerResyncPasses || pacer->passes - due > PacerResyncPasses) {
    pacer->start = frameTime;
    pacer->passes = 0;
    pacer->resyncs++;
    due = 1;
  }
  if (pacer->passes >= due || pacer->passesThisFrame >= PacerMaxPassesPerFrame) return false;
  pacer->passes++;
  pacer->passesThisFrame++;
  return true;
}

// When the browser backend runs its next pass: a fixed number of passes per
// second (60) whatever the display's refresh rate, on the display's own
// frames (requestAnimationFrame), so a pass's picture is shown at the next
// refresh.
//
// Pass k is due at start + k * period. A display frame at time T runs every
// pass due by T + period / 2 (the nearest pass, so a 60 Hz display whose
// frames wobble around the deadlines still gets one pass a frame), at most
// PacerMaxPassesPerFrame of them: a loop a little behind catches up a pass
// a frame, never in a burst. One further behind than PacerResyncPasses (a
// hidden page, a long stall) counts afresh from the present instead. A
// browser on a busy machine misses display frames for a tenth of a second
// now and then; those passes are made up, so the game keeps its 60 a second.
//
// Pure (times in milliseconds, as the page's clock gives them), so it is
// tested natively, without a browser.
#pragma once

#include <cstdint>

constexpr int32_t PacerMaxPassesPerFrame = 2;
constexpr int32_t PacerResyncPasses = 12;  // 200 ms

struct WebPacer {
  double start;      // the time pass 0 was due
  double period;     // milliseconds per pass
  int64_t passes;    // passes run since start
  double frameTime;  // the display frame the last pass ran in
  int32_t passesThisFrame;
  uint32_t resyncs;  // how often it counted afresh
  bool started;
};

// Starts counting at `now`: the pass that called it was pass 0.
void StartWebPacer(WebPacer* pacer, double now, int passesPerSecond);

// From the last pass run on, `passesPerSecond` passes a second: a new pace
// begins without a gap or a burst.
void SetWebPacerRate(WebPacer* pacer, int passesPerSecond);

// Called when a pass has ended, with the time of the display frame the page
// is in: true when the next pass runs now, in this frame; false when the
// page must wait for the next display frame and ask again.
bool WebPacerNextPassNow(WebPacer* pacer, double frameTime);

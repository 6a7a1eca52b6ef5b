// The replay viewer: a replay being watched (--replay, or a leaderboard's
// run) plays at 1x, 2x or 4x (↑ ↓, or the pad's up and down), and while it
// is paused (P or Start, as any play pauses) → or the pad's right plays one
// pass. The passes are the replay's whatever the speed: a faster pass runs
// the rules of the passes between two pictures without drawing them. Until
// one of its keys is pressed the viewer shows nothing, so a replay watched
// plainly looks as it always has; after, a line at the top says how it
// plays (at the foot). Watching writes nothing: it records nothing, sends
// nothing and keeps no time.
#include <cstdio>

#include "core/language.h"
#include "exchange/exchange.h"
#include "shell/game.h"
#include "shell/options.h"

ReplayViewer replayViewer;

namespace {

constexpr int PadDown = 0, PadRight = 2, PadUp = 3;

ReplayViewer& v = replayViewer;

bool Watching() { return PlaybackActive() && !PlaybackDone(); }

// The rules of one pass, drawn or not; false once the replay has no more.
bool OnePass(bool drawn) {
  if (!Watching()) return false;
  const int32_t undrawn = undrawnPasses;
  undrawnPasses = drawn ? undrawn : 1;
  RunPass();
  undrawnPasses = undrawn;
  return true;
}

void ViewerKeys() {
  const bool faster = MenuKeyPressed(KeyUp) || PadPressedNow(PadUp);
  const bool slower = MenuKeyPressed(KeyDown) || PadPressedNow(PadDown);
  if (faster && v.speed < MaxViewerSpeed) v.speed *= 2;
  if (slower && v.speed > 1) v.speed /= 2;
  v.stepAsked = paused && (MenuKeyPressed(KeyRight) || PadPressedNow(PadRight));
  if (faster || slower || v.stepAsked) v.shown = 1;
}

}  // namespace

void WatchReplays(bool fromExchange) {
  v.speed = 1;
  v.shown = fromExchange ? 1 : 0;
  v.stepAsked = 0;
}

bool ViewerPass() {
  if (!Watching()) return false;
  if (v.speed < 1) v.speed = 1;
  if (OptionsShown()) return false;
  ViewerKeys();
  if (paused) {
    if (!v.shown) return false;  // the game's own pause screen, as always
    // Paused in the viewer: the play as it stands, a pass at a time.
    const int request = devices.pauseRequest;
    if (request == PauseToggle) {
      paused = 0;
      PauseMusic(0);
      return false;
    }
    if (!v.stepAsked || !OnePass(true)) {
      if (scene == ScenePlaying) DrawPlaying();
    }
    return true;
  }
  // Faster: the passes before this one's picture, undrawn.
  for (int32_t extra = 1; extra < v.speed; extra++) {
    if (!OnePass(false)) break;
  }
  if (Watching()) return false;  // the shell runs and draws this pass
  if (scene == ScenePlaying) DrawPlaying();
  return true;
}

void DrawViewer() {
  if (!v.shown || !PlaybackActive()) return;
  char speed[16];
  snprintf(speed, sizeof speed, "%dx", static_cast<int>(v.speed));
  if (paused) {
    FormatTranslated(v.line, sizeof v.line, Translatable("Ⅱ %s  → 1 パス進む  P 再開  ↑↓ 速さ"),
                     speed);
  } else {
    FormatTranslated(v.line, sizeof v.line, Translatable("▶ %s  ↑↓ 速さ  P 一時停止"), speed);
  }
  DrawTextInFont(12, ScreenHeight - 40, v.line, RgbColor(230, 230, 255), menuFont, 0, 0);
}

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

// Pressed in this pass, or held long enough to repeat (→ steps on so).
bool Repeats(int32_t key, int32_t button) {
  int32_t held = KeyPasses(key);
  if (PadPasses(button) > held) held = PadPasses(button);
  return held == 1 || (held >= 30 && (held - 30) % 6 == 0);
}

void ViewerKeys() {
  const bool faster = MenuKeyPressed(KeyUp) || PadPressedNow(PadUp);
  const bool slower = MenuKeyPressed(KeyDown) || PadPressedNow(PadDown);
  if (faster && v.speed < MaxViewerSpeed) v.speed *= 2;
  if (slower && v.speed > 1) v.speed /= 2;
  v.stepAsked = paused && Repeats(KeyRight, PadRight);
  if (faster || slower || v.stepAsked) v.shown = 1;
}

// The pause key, or the pad's pause button while the pad is in use.
void PauseName(char* out, int outSize) {
  out[0] = '\0';
  if (PromptPad() != PadNone)
    PadButtonLabel(BoundPadButton(BindPause), PromptPad(), true, out, outSize);
  if (out[0]) return;
  const char* key = KeyName(BoundKey(BindPause));
  snprintf(out, outSize, "%s", key ? key : "");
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
  // The pause of a replay being watched is the viewer's: taken here, once,
  // so the shell's pause does not toggle it back in the same pass.
  const int32_t request = devices.pauseRequest;
  if (scene == ScenePlaying && request != PauseNone) {
    const int32_t wanted = request == PauseToggle ? !paused : 1;
    if (wanted != paused) {
      paused = wanted;
      PauseMusic(paused);
    }
    devices.pauseRequest = PauseNone;
  }
  if (paused && scene == ScenePlaying) {
    // Paused in the viewer: the play as it stands, a pass at a time, and a
    // line that says how to step and go on.
    v.shown = 1;
    if (OptionsAsked()) OpenOptions(true);
    if (!v.stepAsked || !OnePass(true)) DrawPlaying();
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
  char pause[64];
  PauseName(pause, sizeof pause);
  if (paused) {
    FormatTranslated(v.line, sizeof v.line, Translatable("Ⅱ %s  → 1 パス進む  %s 再開  ↑↓ 速さ"),
                     speed, pause);
  } else {
    FormatTranslated(v.line, sizeof v.line, Translatable("▶ %s  ↑↓ 速さ  %s 一時停止"), speed,
                     pause);
  }
  DrawTextInFont(12, ScreenHeight - 40, v.line, RgbColor(230, 230, 255), menuFont, 0, 0);
}

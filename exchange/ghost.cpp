// Ghosts: another run of the same stage drawn beside the player's as a
// translucent wizard. Its path is worked out before the race by playing its
// replay on the game's own tables, with the output held, from the state a
// stage replay begins in; the game's state is saved before and put back
// after, so the race itself runs exactly as it would without a ghost.
#include <cstdio>
#include <cstring>

#include "core/language.h"
#include "exchange/exchange.h"
#include "player/player.h"
#include "shell/game.h"
#include "shell/options.h"

GhostPath ghost;

namespace {

struct Simulation {
  ReplayHeader header;
  int64_t pass;
  int32_t clock;
  bool over;
};

void Record(Simulation* sim) {
  if (ghost.length >= MaxGhostPasses) {
    sim->over = true;
    return;
  }
  const int32_t at = ghost.length++;
  ghost.points[at] = GhostPoint{player.x, player.y, static_cast<int8_t>(player.animFrame),
                                static_cast<int8_t>(player.facingRight),
                                static_cast<int8_t>(scene == ScenePlaying ? 1 : 0)};
  const float before = at > 0 ? ghost.reach[at - 1] : player.x;
  ghost.reach[at] = player.x > before ? player.x : before;
}

// One pass as the main loop runs it, without drawing.
void SimulatedPass(Simulation* sim, uint16_t actions, uint16_t padBits, int32_t clockStep) {
  if (sim->pass == 0) {
    sim->clock = sim->header.firstClock;
    if (sim->header.hasRandomSeed) SeedRandomSource(sim->header.randomSeed);
  } else {
    const int32_t moved = clockStep == SteadyClock ? SteadyClockStep(sim->pass) : clockStep;
    sim->clock = static_cast<int32_t>(static_cast<uint32_t>(sim->clock) + moved);
  }
  passInput.clockMs = sim->clock;
  KeysOfActions(actions, passInput.keys);
  passInput.padBits = padBits;
  frameCount = static_cast<int32_t>(static_cast<uint32_t>(frameCount) + 1u);
  nowMs = passInput.clockMs;
  UpdateKeyHold();
  UpdatePadHold();
  if (scene == SceneStageStart) {
    if (stageSource.tiles && stageSource.placement) {
      StartStageFrom(stageSource.tiles, stageSource.placement, stageSource.startColumn,
                     stageSource.startRow);
    } else {
      StartStage();
    }
  } else if (scene == ScenePlaying) {
    if (player.x > StageEndX) {
      ghost.finishedAt = static_cast<int32_t>(sim->pass);
      sim->over = true;  // this pass still runs, as in the game
    }
    UpdatePlaying();
    if (scene == SceneGameOver) sim->over = true;
  }
  sim->pass++;
  Record(sim);
}

void TakeRun(const ReplayRun& run, void* context) {
  Simulation* sim = static_cast<Simulation*>(context);
  for (int32_t i = 0; i < run.count && !sim->over; i++)
    SimulatedPass(sim, run.actions, run.padBits, run.clockStep);
}

}  // namespace

bool SimulateGhost(const char* replayPath, char* error, int errorSize) {
  ForgetGhost();
  Simulation sim = {};
  if (!ReadReplayFile(replayPath, &sim.header, nullptr, nullptr, error, errorSize)) return false;
  if (sim.header.startStage < 1 || sim.header.startStage > LastStage) {
    snprintf(error, errorSize, "%s", Translated("その記録は段の始めから始まりません"));
    return false;
  }
  ExchangeBuffers& b = exchangeBuffers;
  if (!b.startTaken || GameStateSize() > MaxSavedGameState) {
    snprintf(error, errorSize, "%s", Translated("ゲームの状態が大きすぎます"));
    return false;
  }
  SaveGameState(b.savedState);
  const uint32_t random = RandomSourceState();
  LoadGameState(b.startState);
  ghost.firstFrame = frameCount + 1;
  BeginAtStage(sim.header.startStage);
  HoldOutput(1);
  SimulatedPass(&sim, 0, 0, SteadyClock);  // the stage's start, with nothing held
  const bool read = ReadReplayFile(replayPath, &sim.header, TakeRun, &sim, error, errorSize);
  HoldOutput(0);
  LoadGameState(b.savedState);
  SeedRandomSource(random);
  if (!read) ForgetGhost();
  return read;
}

void ForgetGhost() {
  ghost.length = 0;
  ghost.finishedAt = -1;
}

int32_t GhostPassNow() { return frameCount - ghost.firstFrame; }

int32_t GhostLead() {
  if (ghost.length == 0) return 0;
  const int32_t now = GhostPassNow();
  // The first pass at which the ghost had come as far as the wizard is now.
  int32_t low = 0, high = ghost.length;
  while (low < high) {
    const int32_t middle = (low + high) / 2;
    if (ghost.reach[middle] >= player.x) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low - now;
}

void DrawGhost() {
  if (ghost.length == 0 || scene != ScenePlaying) return;
  int32_t at = GhostPassNow();
  if (at < 0) at = 0;
  if (at >= ghost.length) at = ghost.length - 1;
  const GhostPoint& p = ghost.points[at];
  if (p.visible && p.animFrame >= 0 && p.animFrame < 16) {
    SetBlend(BlendAlpha, 110);
    BlitImageRotated(p.x - cameraX, p.y, 1.0, 0.0, player.cellImages[p.animFrame], 1,
                     p.facingRight);
    SetBlend(BlendNone, 0);
  }
  const int32_t lead = GhostLead();
  char time[24];
  char* line = exchange.ghostLine;
  FormatPasses(lead < 0 ? -lead : lead, time, sizeof time);
  snprintf(line, sizeof exchange.ghostLine, "%s %s%s", Translated("ゴースト"), lead < 0 ? "-" : "+",
           time);
  const int width = TextWidthInFont(line, menuFont);
  DrawTextInFont((ScreenWidth - width) / 2, 4, line,
                 lead < 0 ? RgbColor(255, 120, 120) : RgbColor(140, 255, 140), menuFont, 0, 0);
}

// The timer: a stage's time in passes, as a run's is counted (its start is
// pass 0, the pass that passes its end the last one), shown as m:ss.cc at
// the top right while it is played; at its end the time, this machine's
// best and the difference, and a new best kept in the player's data folder
// (times.txt: "ID PASSES" lines, written beside and renamed). Off unless the
// player turns it on; a replay being watched shows its times and keeps none.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "choices/choices.h"
#include "core/language.h"
#include "exchange/exchange.h"
#include "shell/game.h"
#include "shell/options.h"
#include "world/world.h"

StageTimes stageTimes;
StageTimer stageTimer;

namespace {

constexpr int32_t EndShownPasses = 4 * 60;

StageTimes& t = stageTimes;
StageTimer& r = stageTimer;

ExchangeBuffers& b = exchangeBuffers;

int32_t IndexOf(const char* id) {
  for (int32_t i = 0; i < t.count; i++) {
    if (strcmp(t.ids[i], id) == 0) return i;
  }
  return -1;
}

void SaveTimes() {
  char folder[PlayerPathLength];
  const char* slash = strrchr(t.path, '/');
  const size_t length = slash ? static_cast<size_t>(slash - t.path) : 0;
  memcpy(folder, t.path, length);
  folder[length] = '\0';
  char why[160];
  if (!t.path[0] || !MakePlayerFolder(folder) || !BeginPlayerFile(&b.file, t.path, why, sizeof why))
    return;
  bool written = true;
  for (int32_t i = 0; i < t.count && written; i++) {
    char line[StageIdLength + 32];
    const int length =
        snprintf(line, sizeof line, "%s %lld\n", t.ids[i], static_cast<long long>(t.best[i]));
    written = WritePlayerFile(&b.file, line, length);
  }
  if (!written) return AbandonPlayerFile(&b.file, false);
  CommitPlayerFile(&b.file);
  KeepPlayerFiles();
}

void Finished(int64_t passes) {
  r.endPasses = passes;
  r.endShownUntil = frameCount + EndShownPasses;
  const int32_t at = IndexOf(r.id);
  r.endBest = at >= 0 ? t.best[at] : -1;
  // Kept only while the timer is shown, and never for a replay watched.
  if (!timerShown || PlaybackActive()) return;
  if (at >= 0 && passes >= t.best[at]) return;
  if (at >= 0) {
    t.best[at] = passes;
  } else if (t.count < MaxTimedStages) {
    memcpy(t.ids[t.count], r.id, sizeof t.ids[0]);
    t.best[t.count++] = passes;
  } else {
    return;
  }
  SaveTimes();
}

}  // namespace

void LoadStageTimes(const char* dataFolder) {
  t = StageTimes{};
  if (!dataFolder || !dataFolder[0] ||
      snprintf(t.path, sizeof t.path, "%s/times.txt", dataFolder) >=
          static_cast<int>(sizeof t.path)) {
    t.path[0] = '\0';
    return;
  }
  int size = 0;
  char why[160];
  if (ReadPlayerFile(t.path, b.timesText, sizeof b.timesText, &size, why, sizeof why) !=
      PlayerFileRead)
    return;
  // "ID PASSES" lines; any other line is left out.
  char* line = b.timesText;
  while (*line && t.count < MaxTimedStages) {
    char* end = strchr(line, '\n');
    if (end) *end = '\0';
    char id[StageIdLength + 2];
    long long passes = -1;
    char rest;
    if (sscanf(line, "%65s %lld %c", id, &passes, &rest) == 2 && IsSha256Hex(id) && passes >= 0 &&
        IndexOf(id) < 0) {
      memcpy(t.ids[t.count], id, sizeof t.ids[0]);
      t.best[t.count++] = passes;
    }
    if (!end) break;
    line = end + 1;
  }
  t.loaded = 1;
}

void ObserveTimer() {
  if (r.running) {
    if (scene == SceneStageStart && stageNumber != r.stage) {
      r.running = 0;
      Finished(static_cast<int64_t>(static_cast<uint32_t>(frameCount - r.startFrame)));
    } else if (scene != ScenePlaying) {
      r.running = 0;  // a defeat, or the play was left
    }
    return;
  }
  if (scene != ScenePlaying) return;
  // The pass before was the stage's start.
  r.running = 1;
  r.startFrame = frameCount;
  r.stage = stageNumber;
  StageId(tileGrid, placementGrid, r.id);
}

void DrawTimer() {
  if (!timerShown) return;
  const Colour light = RgbColor(240, 240, 250);
  if (scene == ScenePlaying && r.running) {
    FormatPasses(static_cast<uint32_t>(frameCount - r.startFrame), r.line, sizeof r.line);
    DrawTextInFont(ScreenWidth - 12 - TextWidthInFont(r.line, menuFont), 8, r.line, light, menuFont,
                   0, 0);
  }
  if (static_cast<int32_t>(static_cast<uint32_t>(r.endShownUntil) -
                           static_cast<uint32_t>(frameCount)) <= 0)
    return;
  char time[24], best[24], difference[32];
  FormatPasses(r.endPasses, time, sizeof time);
  if (r.endBest < 0) {
    FormatTranslated(r.endLine, sizeof r.endLine, Translatable("%s  はじめての記録"), time);
  } else {
    FormatPasses(r.endBest, best, sizeof best);
    const int64_t gap = r.endPasses - r.endBest;
    FormatPasses(gap < 0 ? -gap : gap, difference + 1, sizeof difference - 1);
    difference[0] = gap < 0 ? '-' : '+';
    FormatTranslated(r.endLine, sizeof r.endLine, Translatable("%s  ベスト %s  %s"), time, best,
                     difference);
  }
  DrawTextInFont(ScreenWidth - 12 - TextWidthInFont(r.endLine, menuFont), 44, r.endLine,
                 r.endBest >= 0 && r.endPasses < r.endBest ? RgbColor(140, 255, 140) : light,
                 menuFont, 0, 0);
}

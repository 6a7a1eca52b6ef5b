// Every mutable global of the game in one list, grouped by the folder that
// owns it. Plain global tables make a reset or a save state a handful of
// memcpy calls. A test holds the list against the game library's writable
// symbols, so a global missing here fails the tests, not a replay.
#include <cstring>

#include "choices/choices.h"
#include "combat/combat.h"
#include "core/core.h"
#include "core/language.h"
#include "input/input.h"
#include "player/player.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/own_stages.h"
#include "world/world.h"

// clang-format off
#define GAME_STATE_TABLES(X)                                                                \
  /* core */                                                                                \
  X(player) X(enemies) X(enemyCount) X(enemyShots) X(playerShots) X(explosions)             \
  X(scene) X(stageNumber) X(frameCount) X(nowMs) X(sceneTimer) X(health) X(maxHealth)       \
  X(titleMusic) X(stageMusic) X(clearMusic) X(gameOverMusic)                                \
  X(damageSound) X(deathSound) X(fireSound) X(windSound) X(iceSound)                        \
  X(backdropImage) X(cloudImage) X(decorationImage) X(sunImage) X(healthFrameImage)         \
  X(tileImages) X(stageThemes) X(enemyElementShots) X(themeStage)                          \
  /* shell */                                                                               \
  X(titleImage) X(promptFont) X(bannerFont) X(menuFont) X(paused) X(screenTexts)           \
  X(firstStage)                                                                             \
  /* input */                                                                               \
  X(keyHold) X(padHold) X(keyConfig) X(passInput)                                           \
  /* world */                                                                               \
  X(enemyKinds) X(magicKinds) X(tileGrid) X(placementGrid) X(mapColumns) X(mapRows)         \
  X(cameraX) X(cloudX) X(cloudY) X(decorationX) X(stageFilesChecked)                       \
  /* player */                                                                              \
  X(magicCooldown)                                                                          \
  /* combat */                                                                              \
  X(explosionCursor) X(explosionRandom)

// The game's globals that belong to the run, not to the play: they follow
// files the player named (the replay being played or recorded, the settings
// file, where stages are taken from, the stages of one's own), how a headless run goes (without
// drawing), what the player chose (the language and its catalog, the keys
// and pad buttons, the volumes, the options screen) or what was read once
// and never changes in play (the names of the tiles), so a reset or a save
// state leaves them alone (a reset closes the options screen). The stage
// editor's own are listed in editor/editor_state.cpp.
#define RUN_TABLES(X)                                                                       \
  X(liveClock) X(gameSpeed) X(playbackSpeed)                                                \
  X(replayFeed) X(settingsFile) X(catalog) X(languageChoice) X(textLanguage) X(playerKeys)  \
  X(playerPadButtons) X(optionsScreen) X(volumes) X(startChoices) X(stageSource)           \
  X(undrawnPasses) X(tileNames) X(loopAbove) X(stageRecording) X(ownStages) X(stagePlaylist)   \
  X(playlistGrids) X(playNote) X(stageArchiveBuffers)

// What steers the play, for PlayDigest: the pools come on top, without their
// picture handles. Asset handles and the bindings never change in play, and
// the keys reach the rules only through the pad counters.
#define PLAY_TABLES(X)                                                                      \
  X(enemyCount) X(scene) X(stageNumber) X(frameCount) X(nowMs) X(sceneTimer) X(health)      \
  X(maxHealth) X(padHold) X(tileGrid) X(placementGrid) X(mapColumns) X(mapRows) X(cameraX)  \
  X(cloudX) X(cloudY) X(decorationX) X(magicCooldown) X(explosionCursor) X(explosionRandom)
// clang-format on

void ResetGameState() {
  StopReplay();
  RestartLiveClock();
  ForgetOptionsScreen();
#define ZERO(table) memset(&(table), 0, sizeof(table));
  GAME_STATE_TABLES(ZERO)
#undef ZERO
}

int GameStateSize() {
  int size = 0;
#define SIZE(table) size += static_cast<int>(sizeof(table));
  GAME_STATE_TABLES(SIZE)
#undef SIZE
  return size;
}

void SaveGameState(void* buffer) {
  char* out = static_cast<char*>(buffer);
#define SAVE(table) memcpy(out, &(table), sizeof(table)), out += sizeof(table);
  GAME_STATE_TABLES(SAVE)
#undef SAVE
}

void LoadGameState(const void* buffer) {
  const char* in = static_cast<const char*>(buffer);
#define LOAD(table) memcpy(&(table), in, sizeof(table)), in += sizeof(table);
  GAME_STATE_TABLES(LOAD)
#undef LOAD
}

namespace {
#define NAME(table) #table,
const char* const stateTableNames[] = {GAME_STATE_TABLES(NAME)};
const char* const runTableNames[] = {RUN_TABLES(NAME)};
#undef NAME
}  // namespace

int RunTableCount() { return static_cast<int>(sizeof runTableNames / sizeof runTableNames[0]); }

const char* RunTableName(int index) {
  return index >= 0 && index < RunTableCount() ? runTableNames[index] : "";
}

int GameStateTableCount() {
  return static_cast<int>(sizeof stateTableNames / sizeof stateTableNames[0]);
}

const char* GameStateTableName(int index) {
  return index >= 0 && index < GameStateTableCount() ? stateTableNames[index] : "";
}

namespace {

struct Digest {
  uint32_t value = 2166136261u;
  void Add(const void* bytes, size_t size) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; i++) value = (value ^ b[i]) * 16777619u;
  }
  // A record without its picture handles, which each platform numbers its own way.
  void AddObjects(const GameObject* pool, int count) {
    for (int i = 0; i < count; i++) {
      GameObject object = pool[i];
      memset(object.cellImages, 0, sizeof object.cellImages);
      Add(&object, sizeof object);
    }
  }
};

}  // namespace

uint32_t PlayDigest() {
  Digest d;
  d.AddObjects(&player, 1);
  d.AddObjects(enemies, MaxEnemies);
  d.AddObjects(enemyShots, MaxEnemyShots);
  d.AddObjects(playerShots, MaxPlayerShots);
  d.AddObjects(explosions, MaxExplosions);
#define ADD(table) d.Add(&(table), sizeof(table));
  PLAY_TABLES(ADD)
#undef ADD
  return d.value;
}

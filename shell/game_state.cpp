// Every mutable global of the game in one list. Plain global tables make a
// reset or a save state a handful of memcpy calls.
#include <cstring>

#include "combat/combat.h"
#include "input/input.h"
#include "player/player.h"
#include "shell/game.h"
#include "world/world.h"

// clang-format off
#define GAME_STATE_TABLES(X)                                                          \
  X(player) X(enemies) X(enemyCount) X(enemyShots) X(playerShots) X(explosions)       \
  X(scene) X(stageNumber) X(frameCount) X(nowMs) X(sceneTimer)                        \
  X(keyHold) X(padHold) X(keyConfig)                                                  \
  X(enemyKinds) X(magicKinds) X(tileGrid) X(placementGrid) X(mapColumns) X(mapRows)   \
  X(cameraX) X(cloudX) X(cloudY) X(decorationX)                                       \
  X(health) X(maxHealth) X(magicCooldown) X(explosionCursor)                          \
  X(titleImage) X(promptFont) X(bannerFont)                                           \
  X(titleMusic) X(stageMusic) X(clearMusic) X(gameOverMusic)                          \
  X(damageSound) X(deathSound) X(fireSound) X(windSound) X(iceSound)                  \
  X(backdropImage) X(cloudImage) X(decorationImage) X(sunImage) X(healthFrameImage)   \
  X(tileImages)
// clang-format on

void ResetGameState() {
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

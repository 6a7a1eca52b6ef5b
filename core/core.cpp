// The shared state: the object pools, the scene and clock, the player's
// health and the asset handles. They live for the whole run and start zeroed.
#include "core/core.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Defines, as plain globals in fixed-size arrays, the storage that core.h declares extern, so no
// pool here is allocated or grows. The two helpers at the end touch none of it: one parses a
// strict whole number, the other formats into a bounded buffer.
GameObject player;
GameObject enemies[MaxEnemies];
int32_t enemyCount;
GameObject enemyShots[MaxEnemyShots];
GameObject playerShots[MaxPlayerShots];
GameObject explosions[MaxExplosions];

Scene scene;
int32_t stageNumber;
int32_t frameCount;
int32_t nowMs;
int32_t sceneTimer;

int32_t health;
int32_t maxHealth;

int32_t titleMusic, stageMusic, clearMusic, gameOverMusic;
int32_t damageSound, deathSound, fireSound, windSound, iceSound;
ImageHandle backdropImage, cloudImage, decorationImage, sunImage, healthFrameImage;
ImageHandle tileImages[256];
OwnAsset stageThemes[LastStage + 1][ThemePieceCount];
OwnAsset enemyElementShots[ElementIce + 1];
int32_t themeStage;

bool WholeNumber(const char* text, int low, int high, int* value) {
  const char* digits = text && *text == '-' ? text + 1 : text;
  // strtol would skip leading spaces and take a plus, so the first character after an optional
  // minus must be a digit. Null and "" stop here too, and *value stays untouched on failure.
  if (!digits || *digits < '0' || *digits > '9') return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (errno || *end || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

int FormatInto(char* out, int outSize, const char* format, ...) {
  if (!out || outSize <= 0) return 0;
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(out, static_cast<size_t>(outSize), format, args);
  va_end(args);
  return length;
}

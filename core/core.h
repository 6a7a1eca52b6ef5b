// The floor every game folder stands on: the one record for everything that
// moves, its pools, the scene and clock every rule reads, the player's
// health, the asset handles, and the helpers named once (FormatInto,
// WholeNumber). Nothing here includes a game header. Its services have
// headers of their own: core/player_file.h (the player's files, written
// beside and renamed), core/language.h (the player's language and its
// catalog), core/sha256.h and core/archive.h (the plain tar of stages).
#pragma once

#include <cstdint>

#include "platform/platform.h"

using Flag = uint8_t;  // always 0 or 1

// What a body's eight tile probe points touch: 0 free, 1 solid.
struct TileContacts {
  int32_t topLeft, topRight, bottomLeft, bottomRight;
  int32_t rightMiddle, belowCentre, topCentre, leftMiddle;
};

// One record for everything that moves or animates in a stage. Each pool uses
// only the fields it needs; see the comments in the pool owners' headers.
struct GameObject {
  Flag active;       // slot in use / enemy takes part this frame
  Flag defeated;     // enemy waits hidden to come back
  Flag airborne;     // nothing under the last vertical probe
  Flag walking;      // player: a walk binding is held
  Flag facingRight;  // 1: faces right, sprite drawn mirrored
  Flag hurt;         // recently hit: takes no damage
  int32_t timer;     // nowMs of the last hit; explosions: age in updates
  int32_t enemyKind;
  float spawnX, spawnY;
  float x, y;  // centre, world pixels, y down
  int32_t burstCounter;
  double angle;  // radians, 0 right, positive turns downwards
  double scale;
  int32_t alpha;
  float nextX, nextY;
  float vx, vy;
  int32_t firePattern, movePattern, magicKind;
  ImageHandle cellImages[16];
  int32_t hitPoints;
  int32_t power;
  float speed;
  float jumpPower;
  int32_t hitLeft, hitRight, hitTop, hitBottom;  // offsets from (x, y)
  TileContacts contacts;
  int32_t animFrame;
};

constexpr int MaxEnemies = 100;
constexpr int MaxEnemyShots = 200;
constexpr int MaxPlayerShots = 50;
constexpr int MaxExplosions = 10;

extern GameObject player;
extern GameObject enemies[MaxEnemies];  // the first enemyCount belong to the stage
extern int32_t enemyCount;
extern GameObject enemyShots[MaxEnemyShots];
extern GameObject playerShots[MaxPlayerShots];
extern GameObject explosions[MaxExplosions];  // slot 1 also holds the effect sheet

// The enemies of the stage, never more than the pool holds.
inline int32_t StageEnemyCount() {
  return enemyCount < 0 ? 0 : enemyCount > MaxEnemies ? MaxEnemies : enemyCount;
}

// The magic kind of a player shot, and the rows 1 to 3 of the magic table.
enum Element : int32_t { ElementFire = 1, ElementWind = 2, ElementIce = 3 };

enum Scene : int32_t {
  SceneTitle = 0,
  SceneStageStart = 1,
  ScenePlaying = 2,
  SceneGameClear = 3,
  SceneGameOver = 4,
};

constexpr int LastStage = 7;

// Where every stage starts the wizard, the hit box he has all game, and the
// line below which he has fallen out of the world. The player's rules use
// them; the stage checker looks for the ground he needs under them.
constexpr float PlayerStartX = 100.0f;
constexpr float PlayerStartY = 400.0f;
constexpr int32_t PlayerHitLeft = -12, PlayerHitRight = 12;
constexpr int32_t PlayerHitTop = -20, PlayerHitBottom = 23;
constexpr float FallOutY = 720.0f;

// Written by the scene machine (and the player's defeat check).
extern Scene scene;
extern int32_t stageNumber;  // 1..7 while playing; above 7 once all are cleared
extern int32_t frameCount;   // every main-loop pass, never reset
extern int32_t nowMs;        // the clock, sampled once per pass
extern int32_t sceneTimer;   // nowMs when the clear or game-over screen began

// The player's health, outside the record.
extern int32_t health;
extern int32_t maxHealth;

// Asset handles, loaded once at start-up.
extern int32_t titleMusic, stageMusic, clearMusic, gameOverMusic;
extern int32_t damageSound, deathSound, fireSound, windSound, iceSound;
extern ImageHandle backdropImage, cloudImage, decorationImage, sunImage, healthFrameImage;
extern ImageHandle tileImages[256];

// Optional files beyond the shared ones: a stage's own backdrop, sky object
// (drawn where the sun is), cloud, decoration and tune, and the enemies' own
// pictures of fire, wind and ice shots. Whatever is absent falls back to the
// shared file, so data without them draws and plays exactly as before.
enum ThemePiece : int32_t {
  ThemeBackdrop,
  ThemeSky,
  ThemeCloud,
  ThemeDecoration,
  ThemeMusic,
  ThemePieceCount,
};
struct OwnAsset {
  Flag present;  // 1 once its file was loaded into handle
  int32_t handle;
};
extern OwnAsset stageThemes[LastStage + 1][ThemePieceCount];  // by stage number; row 0 unused
extern OwnAsset enemyElementShots[ElementIce + 1];            // by element; row 0 unused
extern int32_t themeStage;  // whose scenery is drawn; chosen by StartStage

// A piece for a stage: the stage's own file when it has one, else shared.
inline int32_t ThemeHandle(int32_t stage, ThemePiece piece, int32_t shared) {
  if (stage < 1 || stage > LastStage || piece < 0 || piece >= ThemePieceCount) return shared;
  const OwnAsset& own = stageThemes[stage][piece];
  return own.present ? own.handle : shared;
}

// Milliseconds from `then` to nowMs; correct across the clock's wrap-around.
inline int32_t MsSince(int32_t then) {
  return static_cast<int32_t>(static_cast<uint32_t>(nowMs) - static_cast<uint32_t>(then));
}

// Health, hit points and power come from data and may be anything: add and
// subtract with two's-complement wrap-around instead of overflowing.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// A whole number from low to high, written plainly: digits with an optional
// leading minus, nothing before or after them (no plus, space or letter).
bool WholeNumber(const char* text, int low, int high, int* value);

// printf into a buffer of outSize bytes, cut to fit and always ended; what
// snprintf returns (the length the whole text wants), 0 without a buffer.
// The one such helper: a function that only fills a buffer uses it.
int FormatInto(char* out, int outSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The game shell: the shared object record and its pools, the scene machine,
// the three fixed sequences of a stage, and the asset handles.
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

enum Scene : int32_t {
  SceneTitle = 0,
  SceneStageStart = 1,
  ScenePlaying = 2,
  SceneGameClear = 3,
  SceneGameOver = 4,
};

constexpr int LastStage = 7;
constexpr float StageEndX = 4032.0f;
constexpr int EndScreenMs = 5000;

extern Scene scene;
extern int32_t stageNumber;  // 1..7 while playing; above 7 once all are cleared
extern int32_t frameCount;   // every main-loop pass, never reset
extern int32_t nowMs;        // the clock, sampled once per pass
extern int32_t sceneTimer;   // nowMs when the clear or game-over screen began
extern ImageHandle titleImage;
extern int32_t promptFont, bannerFont;

// Asset handles, loaded once by LoadAssets.
extern int32_t titleMusic, stageMusic, clearMusic, gameOverMusic;
extern int32_t damageSound, deathSound, fireSound, windSound, iceSound;
extern ImageHandle backdropImage, cloudImage, decorationImage, sunImage, healthFrameImage;
extern ImageHandle tileImages[256];

// The program: start-up, main loop, shut-down. -1 when the platform cannot
// start, otherwise 0.
int GameMain();
// One pass of the main loop: Escape, clear, clock, input, scene, present.
// False when the loop must end.
bool RunMainLoopPass();
void RunScene();

// Milliseconds from `then` to nowMs; correct across the clock's wrap-around.
inline int32_t MsSince(int32_t then) {
  return static_cast<int32_t>(static_cast<uint32_t>(nowMs) - static_cast<uint32_t>(then));
}

void LoadAssets();
void StartStage();
void UpdatePlaying();
void DrawPlaying();

// Every mutable global of the game, as one list, so the whole game can be
// reset to its start-up state or copied for a save state.
void ResetGameState();
int GameStateSize();
void SaveGameState(void* buffer);  // buffer of GameStateSize() bytes
void LoadGameState(const void* buffer);

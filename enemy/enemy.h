// Enemies: the activity window and movement patterns, drawing, defeat and
// respawn, and their fire and shots.
#pragma once

#include <cstdint>

#include "core/core.h"

enum MovePattern : int32_t {
  MoveWatch = 0,
  MoveWalk = 1,
  MoveHop = 2,
  MoveWalkHop = 3,
  MoveChase = 4,
};

enum FirePattern : int32_t {
  FireNone = 0,
  FireStraight = 1,
  FireAimed = 2,
  FireSpread = 3,
  FireElements = 4,
};

void UpdateEnemies();
void ApplyEnemyGravity();
void WalkEnemy(int32_t index);

// Enemies are always drawn with the fourth cell of their sheet, facing left.
constexpr int32_t EnemyImageCell = 3;
void DrawEnemies();
void DefeatEnemies();

void ResetEnemyShots();
void UpdateEnemyShots();
void FireStraightShot(int32_t index);
void FireAimedShot(int32_t index);
void FireSpreadBurst(int32_t index);
void FireElementBurst(int32_t index);
void DrawEnemyShots();

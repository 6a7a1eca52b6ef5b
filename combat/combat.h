// Combat: the hit test and the collision passes, magic shots in flight (the
// player's and the enemies'), the element rule of clashing shots, and the
// explosion effects.
#pragma once

#include <cstdint>

#include "core/core.h"

bool HitTest(const GameObject& a, const GameObject& b);
void DamagePlayer(int32_t power);
void ResolveCollisions();

// One step along the shot's angle at its speed: the angle is taken as a
// float and its sine and cosine are rounded to floats, for every shot alike.
void MoveShot(GameObject& shot);
// Draws a live shot with the first cell of its magic kind, fainter as its
// power wears down; a shot whose kind has no row draws nothing.
void DrawShot(const GameObject& shot);
// The same with a picture of the caller's choice.
void DrawShotWith(const GameObject& shot, ImageHandle image);

void PlayElementSound(int32_t element);
void ElementClash(GameObject& playerShot, GameObject& enemyShot);

extern int32_t explosionCursor;  // slot used last; never reset by a stage start

// The bursts' rotation draws from the C library's generator: the same numbers
// rand() gives after srand(seed), seed 1 when none was set. Its state is a
// game table, so a save state holds it.
struct CRandomState {
  int32_t table[31];
  int32_t front, rear;
  int32_t seeded;  // 0 until the first draw or seed
};
extern CRandomState explosionRandom;
void SeedExplosionRandom(uint32_t seed);
int32_t ExplosionRandom();  // 0..2^31-1

void ResetExplosions();
void SpawnExplosion(float x, float y);
void UpdateExplosions();
void DrawExplosions();

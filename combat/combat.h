// Combat: the hit test and the collision passes, the element rule of clashing
// shots, and the explosion effects.
#pragma once

#include <cstdint>

#include "shell/game.h"

enum Element : int32_t { ElementFire = 1, ElementWind = 2, ElementIce = 3 };

bool HitTest(const GameObject& a, const GameObject& b);
void DamagePlayer(int32_t power);
void ResolveCollisions();

void PlayElementSound(int32_t element);
void ElementClash(GameObject& playerShot, GameObject& enemyShot);

extern int32_t explosionCursor;  // slot used last; never reset by a stage start

void ResetExplosions();
void SpawnExplosion(float x, float y);
void UpdateExplosions();
void DrawExplosions();

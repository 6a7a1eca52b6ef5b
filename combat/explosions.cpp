// Explosion bursts: a ring of ten slots, each burst growing and fading over
// 20 updates at a random whole-radian rotation.
#include <cstdlib>

#include "combat/combat.h"
#include "world/world.h"

int32_t explosionCursor;

namespace {

const int32_t BurstUpdates = 20;
const int32_t RotationResidues = 624;  // gives 0..6 radians, 6 the rarest
const int32_t BurstImageSlot = 1;      // the effect sheet lives in slot 1
const int32_t BurstImageCell = 1;

}  // namespace

void ResetExplosions() {
  for (GameObject& burst : explosions) {
    burst.active = 0;
    burst.timer = 0;
    burst.scale = 1.0;
    burst.alpha = 255;
  }
}

void SpawnExplosion(float x, float y) {
  // The ring moves on before it looks, even when the slot turns out busy.
  explosionCursor =
      explosionCursor >= 0 && explosionCursor < MaxExplosions - 1 ? explosionCursor + 1 : 0;
  GameObject& burst = explosions[explosionCursor];
  if (burst.active != 0) return;
  burst.active = 1;
  burst.x = x;
  burst.y = y;
}

void UpdateExplosions() {
  for (GameObject& burst : explosions) {
    if (burst.active != 1) continue;
    int32_t t = burst.timer;
    if (t == 1) burst.angle = static_cast<double>((rand() % RotationResidues) / 100);
    burst.alpha = 255 - 8 * t;
    burst.scale = 0.05 * t + 0.5;
    burst.timer = t + 1;
    if (burst.timer >= BurstUpdates) {
      burst.timer = 0;
      burst.active = 0;
    }
  }
}

void DrawExplosions() {
  ImageHandle image = explosions[BurstImageSlot].cellImages[BurstImageCell];
  for (const GameObject& burst : explosions) {
    if (burst.active != 1) continue;
    SetBlend(BlendAlpha, burst.alpha);
    BlitImageRotated(burst.x - cameraX, burst.y, burst.scale, burst.angle, image, 1, 0);
    SetBlend(BlendNone, 0);
  }
}

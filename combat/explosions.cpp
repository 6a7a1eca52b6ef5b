// Explosion bursts: a ring of ten slots, each burst growing and fading over
// 20 updates at a random whole-radian rotation.
#include "combat/combat.h"
#include "world/world.h"

int32_t explosionCursor;
CRandomState explosionRandom;

namespace {

const int32_t BurstUpdates = 20;
const int32_t RotationResidues = 624;  // gives 0..6 radians, 6 the rarest
const int32_t BurstImageSlot = 1;      // the effect sheet lives in slot 1
const int32_t BurstImageCell = 1;

// The C library's additive feedback generator: r[i] = r[i-3] + r[i-31],
// giving r[i] >> 1, after the table is filled from the seed and stirred 310
// times.
constexpr int32_t RandomDegree = 31;
constexpr int32_t RandomSeparation = 3;
constexpr int32_t RandomStirs = 310;

int32_t StepRandom(CRandomState& r) {
  uint32_t sum = static_cast<uint32_t>(r.table[r.front]) + static_cast<uint32_t>(r.table[r.rear]);
  r.table[r.front] = static_cast<int32_t>(sum);
  r.front = (r.front + 1) % RandomDegree;
  r.rear = (r.rear + 1) % RandomDegree;
  return static_cast<int32_t>(sum >> 1);
}

}  // namespace

void SeedExplosionRandom(uint32_t seed) {
  CRandomState& r = explosionRandom;
  int32_t word = static_cast<int32_t>(seed == 0 ? 1 : seed);
  r.table[0] = word;
  for (int32_t i = 1; i < RandomDegree; i++) {
    // 16807 * word mod (2^31 - 1), without overflowing 31 bits.
    int32_t high = word / 127773, low = word % 127773;
    word = 16807 * low - 2836 * high;
    if (word < 0) word += 2147483647;
    r.table[i] = word;
  }
  r.front = RandomSeparation;
  r.rear = 0;
  r.seeded = 1;
  for (int32_t i = 0; i < RandomStirs; i++) StepRandom(r);
}

int32_t ExplosionRandom() {
  if (!explosionRandom.seeded) SeedExplosionRandom(1);
  return StepRandom(explosionRandom);
}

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
    if (t == 1) burst.angle = static_cast<double>((ExplosionRandom() % RotationResidues) / 100);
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

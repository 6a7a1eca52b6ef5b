// Magic shots in flight. The player's and the enemies' shots move and are
// drawn the same way; only how they are cast and culled differs.
#include <cmath>
#include <cstdint>

#include "combat/combat.h"
#include "world/world.h"

namespace {

const int32_t BlendPerPower = 30;  // power 9 or more is fully opaque

int BlendStrength(int32_t power) {
  int64_t strength = static_cast<int64_t>(power) * BlendPerPower;
  return strength < 0 ? 0 : strength > 255 ? 255 : static_cast<int>(strength);
}

}  // namespace

void MoveShot(GameObject& shot) {
  float a = static_cast<float>(shot.angle);
  float dx = static_cast<float>(std::cos(static_cast<double>(a)));
  float dy = static_cast<float>(std::sin(static_cast<double>(a)));
  shot.x = shot.x + dx * shot.speed;
  shot.y = shot.y + dy * shot.speed;
}

void DrawShotWith(const GameObject& shot, ImageHandle image) {
  if (shot.active != 1 || MagicKindRow(shot.magicKind) == nullptr) return;
  SetBlend(BlendAlpha, BlendStrength(shot.power));
  BlitImageRotated(shot.x - cameraX, shot.y, 1.0, shot.angle, image, 1, shot.facingRight);
  SetBlend(BlendNone, 0);
}

void DrawShot(const GameObject& shot) {
  const ObjectDef* kind = MagicKindRow(shot.magicKind);
  if (kind != nullptr) DrawShotWith(shot, kind->cellImages[0]);
}

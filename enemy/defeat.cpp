// Enemy drawing, defeat and the respawn cycle. A defeated enemy waits hidden
// at its spawn point and returns once that point has left the activity
// window and come back into it; there is no respawn timer.
#include "combat/combat.h"
#include "enemy/enemy.h"
#include "world/world.h"

namespace {

const int32_t HurtMs = 1000;

}  // namespace

void DrawEnemies() {
  for (int32_t i = 0; i < StageEnemyCount(); i++) {
    const GameObject& e = enemies[i];
    if (e.active != 1) continue;
    const ObjectDef* kind = EnemyKindRow(e.enemyKind);
    if (kind == nullptr) continue;
    // Enemy images face left; facing right draws them mirrored.
    BlitImageRotated(e.x - cameraX, e.y, 1.0, 0.0, kind->cellImages[EnemyImageCell], 1,
                     e.facingRight);
  }
}

void DefeatEnemies() {
  int32_t count = StageEnemyCount();
  for (int32_t i = 0; i < count; i++) {
    GameObject& e = enemies[i];
    if (e.hitPoints > 0 || e.active != 1 || e.defeated != 0) continue;
    StartSound(deathSound, PlayBackground, 1);
    SpawnExplosion(e.x, e.y);
    e.active = 0;
    e.defeated = 1;
    e.x = e.spawnX;
    e.y = e.spawnY;
    ApplyEnemyKind(i);  // full hit points again
  }
  for (int32_t i = 0; i < count; i++) {
    if (MsSince(enemies[i].timer) > HurtMs) enemies[i].hurt = 0;
  }
}

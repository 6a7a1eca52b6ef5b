// The hit test and the four collision passes that settle every contact
// between the player's side and the enemies' side once per frame.
#include "combat/combat.h"

bool HitTest(const GameObject& a, const GameObject& b) {
  // Sums stay in double so a float position plus an offset is never rounded.
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
  return ax + a.hitLeft < bx + b.hitRight && ax + a.hitRight > bx + b.hitLeft &&
         ay + a.hitTop < by + b.hitBottom && ay + a.hitBottom > by + b.hitTop;
}

void DamagePlayer(int32_t power) {
  StartSound(damageSound, PlayBackground, 1);
  SpawnExplosion(player.x, player.y);
  health = WrapSub(health, power);
  player.hurt = 1;
  player.timer = nowMs;
}

void ResolveCollisions() {
  const int32_t count = StageEnemyCount();

  // Once the player is hurt every later pair of the first two passes is
  // skipped, so at most one hit lands per frame.
  for (int32_t i = 0; i < count; i++) {
    const GameObject& enemy = enemies[i];
    if (HitTest(player, enemy) && enemy.active && !player.hurt) DamagePlayer(enemy.power);
  }

  for (GameObject& shot : enemyShots) {
    if (HitTest(player, shot) && shot.active && !player.hurt) {
      DamagePlayer(shot.power);
      shot.active = 0;
    }
  }

  // A shot that meets an enemy still hurt from an earlier hit vanishes
  // without doing damage.
  for (GameObject& shot : playerShots) {
    for (int32_t i = 0; i < count; i++) {
      GameObject& enemy = enemies[i];
      if (!(HitTest(shot, enemy) && enemy.active && shot.active)) continue;
      PlayElementSound(shot.magicKind);
      if (!enemy.hurt) {
        enemy.hitPoints = WrapSub(enemy.hitPoints, shot.power);
        enemy.hurt = 1;
        enemy.timer = nowMs;
      }
      shot.active = 0;
    }
  }

  for (GameObject& shot : playerShots) {
    for (GameObject& enemyShot : enemyShots) {
      if (HitTest(shot, enemyShot) && enemyShot.active && shot.active)
        ElementClash(shot, enemyShot);
    }
  }
}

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

namespace {

// The indices of a pool's active records, lowest first.
template <int N>
struct ActiveSlots {
  int16_t index[N];
  int count = 0;
  // Without a branch on the flag, which would be mispredicted all the time.
  void Gather(const GameObject* pool, int size) {
    for (int i = 0; i < size; i++) {
      index[count] = static_cast<int16_t>(i);
      count += pool[i].active != 0;
    }
  }
};

}  // namespace

// Only two active records can touch, and no pass makes a record active, so
// each pass goes over the active records alone, in index order: the same
// pairs meet in the same order as when every slot is tried, and an object
// freed in a pass meets nothing after. The pools are nearly empty in play.
void ResolveCollisions() {
  ActiveSlots<MaxEnemies> activeEnemies;
  activeEnemies.Gather(enemies, StageEnemyCount());

  // Once the player is hurt every later pair of the first two passes is
  // skipped, so at most one hit lands per frame.
  for (int k = 0; k < activeEnemies.count && !player.hurt; k++) {
    const GameObject& enemy = enemies[activeEnemies.index[k]];
    if (HitTest(player, enemy)) DamagePlayer(enemy.power);
  }

  bool anyPlayerShot = false;
  for (const GameObject& shot : playerShots) anyPlayerShot = anyPlayerShot || shot.active;
  if (player.hurt && !anyPlayerShot) return;
  ActiveSlots<MaxEnemyShots> activeShots;
  activeShots.Gather(enemyShots, MaxEnemyShots);

  for (int k = 0; k < activeShots.count && !player.hurt; k++) {
    GameObject& shot = enemyShots[activeShots.index[k]];
    if (HitTest(player, shot)) {
      DamagePlayer(shot.power);
      shot.active = 0;
    }
  }
  if (!anyPlayerShot) return;

  // A shot that meets an enemy still hurt from an earlier hit vanishes
  // without doing damage.
  for (GameObject& shot : playerShots) {
    if (!shot.active) continue;
    for (int k = 0; k < activeEnemies.count; k++) {
      GameObject& enemy = enemies[activeEnemies.index[k]];
      if (!HitTest(shot, enemy)) continue;
      PlayElementSound(shot.magicKind);
      if (!enemy.hurt) {
        enemy.hitPoints = WrapSub(enemy.hitPoints, shot.power);
        enemy.hurt = 1;
        enemy.timer = nowMs;
      }
      shot.active = 0;
      break;
    }
  }

  // The second pass may have freed an enemy shot of the list.
  for (GameObject& shot : playerShots) {
    for (int k = 0; k < activeShots.count && shot.active; k++) {
      GameObject& enemyShot = enemyShots[activeShots.index[k]];
      if (enemyShot.active && HitTest(shot, enemyShot)) ElementClash(shot, enemyShot);
    }
  }
}

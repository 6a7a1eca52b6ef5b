// Enemy fire: straight and aimed single shots every 80 frames, three-shot
// fans every 120, and the flight, culling and drawing of enemy shots.
#include <cmath>
#include <cstdint>

#include "combat/combat.h"
#include "enemy/enemy.h"
#include "world/world.h"

namespace {

const int32_t SinglePeriod = 80;
const int32_t BurstPeriod = 120;
const int32_t BurstSize = 3;
const double FacingLeft = -3.14;
const double FanStep = 3.14 / 18;
// The element burst's three shots, in the order the fan is cast.
const Element BurstElements[BurstSize] = {ElementWind, ElementIce, ElementFire};

bool IsEnemyIndex(int32_t index) { return index >= 0 && index < MaxEnemies; }

GameObject* FreeShotSlot() {
  for (GameObject& shot : enemyShots) {
    if (shot.active == 0) return &shot;
  }
  return nullptr;
}

// Fills a free slot with a shot of magic kind `kind` leaving enemy e.
// The hit box is filled by this frame's move step.
void SetUpShot(GameObject& shot, const GameObject& e, int32_t kind, double angle) {
  const ObjectDef& row = *MagicKindRow(kind);
  shot.x = e.x;
  shot.y = e.y;
  shot.magicKind = kind;
  shot.power = row.power;
  shot.speed = row.speed;
  shot.active = 1;
  shot.angle = angle;
}

void FireSingle(int32_t index, double angle) {
  const GameObject& e = enemies[index];
  if (MagicKindRow(e.magicKind) == nullptr) return;
  GameObject* shot = FreeShotSlot();
  if (shot != nullptr) SetUpShot(*shot, e, e.magicKind, angle);
}

// One fan of three around the enemy's fire direction. The counter, not the
// volley, says which direction comes next, so a fan cut short by a full pool
// is finished by the next volley.
void FireBurst(int32_t index, bool elements) {
  GameObject& e = enemies[index];
  if (!elements && MagicKindRow(e.magicKind) == nullptr) return;
  if (e.burstCounter < 0 || e.burstCounter >= BurstSize) e.burstCounter = 0;
  for (GameObject& shot : enemyShots) {
    if (shot.active != 0) continue;
    int32_t c = e.burstCounter;
    int32_t kind = elements ? BurstElements[c] : e.magicKind;
    SetUpShot(shot, e, kind, e.angle + (c - 1) * FanStep);
    if (++e.burstCounter == BurstSize) {
      e.burstCounter = 0;
      return;
    }
  }
}

}  // namespace

void ResetEnemyShots() {
  for (GameObject& shot : enemyShots) {
    shot.active = 0;
    shot.x = 0;
    shot.y = 0;
    shot.magicKind = 0;
    shot.hitLeft = shot.hitRight = shot.hitTop = shot.hitBottom = 0;
  }
  for (GameObject& e : enemies) e.burstCounter = 0;
}

void UpdateEnemyShots() {
  for (int32_t i = 0; i < StageEnemyCount(); i++) {
    if (enemies[i].active != 1) continue;
    switch (enemies[i].firePattern) {
      case FireStraight: FireStraightShot(i); break;
      case FireAimed: FireAimedShot(i); break;
      case FireSpread: FireSpreadBurst(i); break;
      case FireElements: FireElementBurst(i); break;
      default: break;
    }
  }

  for (GameObject& shot : enemyShots) {
    if (shot.active != 1) continue;
    const ObjectDef* row = MagicKindRow(shot.magicKind);
    if (row == nullptr) {  // no such magic: nothing to fly or hit with
      shot.active = 0;
      continue;
    }
    shot.hitLeft = row->hitLeft;
    shot.hitRight = row->hitRight;
    shot.hitTop = row->hitTop;
    shot.hitBottom = row->hitBottom;
    MoveShot(shot);
    // A shot moves alone, so it leaves the view in the same pass over the pool.
    if (!NearView(shot.x, shot.y)) {
      shot.active = 0;
      shot.angle = 0.0;
    }
  }
}

void FireStraightShot(int32_t index) {
  if (!IsEnemyIndex(index) || frameCount % SinglePeriod != 0) return;
  // The facing after this frame's movement, not the fire direction.
  FireSingle(index, enemies[index].facingRight == 1 ? 0.0 : FacingLeft);
}

void FireAimedShot(int32_t index) {
  if (!IsEnemyIndex(index) || frameCount % SinglePeriod != 0) return;
  const GameObject& e = enemies[index];
  float dy = player.y - e.y;
  float dx = player.x - e.x;
  FireSingle(index,
             static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx))));
}

void FireSpreadBurst(int32_t index) {
  if (!IsEnemyIndex(index) || frameCount % BurstPeriod != 0) return;
  FireBurst(index, false);
}

void FireElementBurst(int32_t index) {
  if (!IsEnemyIndex(index) || frameCount % BurstPeriod != 0) return;
  FireBurst(index, true);
}

void DrawEnemyShots() {
  for (const GameObject& shot : enemyShots) {
    // Enemy fire, wind and ice may have pictures of their own, so that a
    // player can tell them from his own spells; the element stays the kind.
    const bool element = shot.magicKind >= ElementFire && shot.magicKind <= ElementIce;
    const OwnAsset* own = element ? &enemyElementShots[shot.magicKind] : nullptr;
    if (own != nullptr && own->present)
      DrawShotWith(shot, own->handle);
    else
      DrawShot(shot);
  }
}

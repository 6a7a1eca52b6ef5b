// Enemy movement: the activity window around the view, the fire direction,
// gravity and landing on tiles, and the movement patterns. Enemies move
// before the player, so they react to the player's position of last frame.
#include "enemy/enemy.h"
#include "world/world.h"

namespace {

const float HopImpulse = 12.0f;
const double FacingLeft = -3.14;

// Level with the player counts as "not left of it", so the enemy faces left.
void FacePlayer(GameObject& e) { e.facingRight = e.x < player.x ? 1 : 0; }

void StepForward(GameObject& e) {
  if (e.facingRight == 1) {
    e.x += e.speed;
  } else {
    e.x -= e.speed;
  }
}

void HopIfStanding(GameObject& e) {
  if (e.airborne == 0) e.vy -= HopImpulse;
}

void MoveByPattern(int32_t index) {
  GameObject& e = enemies[index];
  switch (e.movePattern) {
    case MoveWatch: FacePlayer(e); break;
    case MoveWalk: WalkEnemy(index); break;
    case MoveHop:
      FacePlayer(e);
      HopIfStanding(e);
      break;
    case MoveWalkHop:
      WalkEnemy(index);
      HopIfStanding(e);
      break;
    case MoveChase:  // no tile probe: a chaser walks into walls
      FacePlayer(e);
      StepForward(e);
      break;
    default: break;
  }
}

}  // namespace

void UpdateEnemies() {
  int32_t count = StageEnemyCount();
  for (int32_t i = 0; i < count; i++) {
    GameObject& e = enemies[i];
    if (NearView(e.x, e.y)) {
      e.active = e.defeated == 1 ? 0 : 1;
    } else {
      e.active = 0;
      e.defeated = 0;
    }
  }
  // Before the patterns run, so within a frame the fire direction is still
  // last frame's facing.
  for (int32_t i = 0; i < count; i++) {
    enemies[i].angle = enemies[i].facingRight == 1 ? 0.0 : FacingLeft;
  }
  ApplyEnemyGravity();
  for (int32_t i = 0; i < count; i++) {
    if (enemies[i].active == 1) MoveByPattern(i);
  }
}

void ApplyEnemyGravity() {
  int32_t count = StageEnemyCount();
  for (int32_t i = 0; i < count; i++) {
    GameObject& e = enemies[i];
    e.vy = FallSpeedAfterGravity(e.vy);
    e.nextY = e.y + e.vy;
    e.contacts = ProbeTiles(e.x, e.nextY, e.hitLeft, e.hitRight, e.hitTop, e.hitBottom);
    const TileContacts& c = e.contacts;
    bool ground = c.bottomLeft != 0 || c.belowCentre != 0 || c.bottomRight != 0;
    e.airborne = ground ? 0 : 1;
    // A blocked step does not snap to the surface; later frames close the
    // gap 1, 2, 3... pixels at a time.
    if (!ground && c.topLeft == 0 && c.topRight == 0 && c.topCentre == 0) {
      e.y = e.nextY;
    } else {
      e.vy = 0;
    }
  }
}

void WalkEnemy(int32_t index) {
  if (index < 0 || index >= MaxEnemies) return;
  GameObject& e = enemies[index];
  e.contacts = ProbeTiles(e.x, e.y, e.hitLeft, e.hitRight, e.hitTop, e.hitBottom);
  const TileContacts& c = e.contacts;
  if (c.leftMiddle != 0 || c.topLeft != 0) e.facingRight = 1;
  // Checked second, so walls on both sides leave it facing left.
  if (c.rightMiddle != 0 || c.topRight != 0) e.facingRight = 0;
  StepForward(e);
}

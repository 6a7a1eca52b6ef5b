// The player's walking, jumping and gravity against the tiles. Input chosen
// in one frame moves the player in the next: the horizontal step applies vx
// before reading the keys that set it.
#include "input/input.h"
#include "player/player.h"
#include "world/world.h"

namespace {

const double FacingLeftAngle = -3.14;
const int WalkCellMs = 166;
const int IdleCellMs = 125;
const int WalkFirstCell = 4;
const int CellsPerMotion = 4;

bool StandsOnGround(const TileContacts& c) {
  return c.bottomLeft != 0 || c.bottomRight != 0 || c.belowCentre != 0;
}

bool BlocksVerticalMove(const TileContacts& c) {
  return c.topLeft != 0 || c.topRight != 0 || c.bottomLeft != 0 || c.bottomRight != 0 ||
         c.belowCentre != 0 || c.topCentre != 0;
}

bool BlocksHorizontalMove(const TileContacts& c) {
  return c.topLeft != 0 || c.topRight != 0 || c.bottomLeft != 0 || c.bottomRight != 0 ||
         c.rightMiddle != 0 || c.leftMiddle != 0;
}

}  // namespace

// Speeds, hurt, timer, animation cell, contacts and angle carry over from the
// previous stage or life.
void ResetPlayer() {
  player.airborne = 0;
  player.walking = 0;
  player.facingRight = 1;
  player.x = PlayerStartX;
  player.y = PlayerStartY;
  player.hitLeft = PlayerHitLeft;
  player.hitRight = PlayerHitRight;
  player.hitTop = PlayerHitTop;
  player.hitBottom = PlayerHitBottom;
  player.nextX = 0.0f;
  player.nextY = 0.0f;
  player.speed = 4.0f;
  player.jumpPower = 20.0f;
}

void UpdatePlayerVertical() {
  player.vy = FallSpeedAfterGravity(player.vy);
  player.nextY = player.y + player.vy;
  player.contacts = ProbeTiles(player.x, player.nextY, player.hitLeft, player.hitRight,
                               player.hitTop, player.hitBottom);
  // Ground is judged at the candidate, before the move is accepted.
  player.airborne = StandsOnGround(player.contacts) ? 0 : 1;
  if (BlocksVerticalMove(player.contacts)) {
    player.vy = 0.0f;  // no snapping: the next frames creep down to the edge
  } else {
    player.y = player.nextY;
  }
}

void PlayerJump() {
  // Held, not pressed: holding the key jumps again at every landing.
  if (player.airborne == 0 && CheckStatePad(keyConfig.jump) > 0) player.vy -= player.jumpPower;
}

void UpdatePlayerHorizontal() {
  if (player.walking == 1 && player.airborne == 0) {
    player.animFrame = WalkFirstCell + (nowMs / WalkCellMs) % CellsPerMotion;
  }
  player.nextX = player.x + player.vx;
  player.contacts = ProbeTiles(player.nextX, player.y, player.hitLeft, player.hitRight,
                               player.hitTop, player.hitBottom);
  // The facing of the previous frame: a turn shows in the angle one frame late.
  player.angle = player.facingRight != 0 ? 0.0 : FacingLeftAngle;
  if (BlocksHorizontalMove(player.contacts)) {
    player.vx = 0.0f;
  } else {
    player.x = player.nextX;
  }

  if (CheckStatePad(keyConfig.left) > 0) {
    player.vx = -player.speed;
    player.walking = 1;
    player.facingRight = 0;
  } else if (CheckStatePad(keyConfig.right) > 0) {
    player.vx = player.speed;
    player.walking = 1;
    player.facingRight = 1;
  } else {
    player.animFrame = (nowMs / IdleCellMs) % CellsPerMotion;
    player.vx = 0.0f;
    player.walking = 0;
  }
}

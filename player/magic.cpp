// The player's magic: aiming, casting with a cooldown, flight and culling of
// the shots, and their drawing with the cooldown bar.
#include <cstdint>

#include "combat/combat.h"
#include "input/input.h"
#include "player/player.h"
#include "world/world.h"

int32_t magicCooldown;

namespace {

const int CooldownFrames = 20;
const double AimTilt = 0.785;  // a quarter of 3.14: 45 degrees
const int ShotHalfSize = 12;
const int BarWidth = 64;
const int CooldownBarTop = 20;
const int CooldownBarBottom = 36;

struct Spell {
  int32_t KeyConfig::*binding;
  int32_t element;
};

// Fire before wind before ice: a cast starts the cooldown, so one per frame.
const Spell spells[] = {
    {&KeyConfig::fire, ElementFire},
    {&KeyConfig::wind, ElementWind},
    {&KeyConfig::ice, ElementIce},
};

void ClearShot(GameObject& shot) {
  shot.active = 0;
  shot.facingRight = 0;
  shot.x = 0.0f;
  shot.y = 0.0f;
  shot.power = 0;
  shot.speed = 0.0f;
  shot.hitLeft = shot.hitRight = shot.hitTop = shot.hitBottom = 0;
}

// Facing right, up tilts towards -y by lowering the angle; facing left the
// same tilt needs the opposite sign.
double AimedAngle() {
  double base = player.angle;
  bool up = CheckStatePad(keyConfig.up) != 0;
  bool down = !up && CheckStatePad(keyConfig.down) != 0;
  double tilt = up ? -AimTilt : down ? AimTilt : 0.0;
  return player.facingRight != 0 ? base + tilt : base - tilt;
}

int FirstFreeShot() {
  for (int i = 0; i < MaxPlayerShots; i++) {
    if (playerShots[i].active == 0) return i;
  }
  return -1;
}

void Cast(int32_t element) {
  const ObjectDef* kind = MagicKindRow(element);
  int slot = FirstFreeShot();
  if (kind == nullptr || slot < 0) return;  // a full pool drops the cast
  GameObject& shot = playerShots[slot];
  shot.active = 1;
  shot.speed = kind->speed;
  shot.magicKind = element;
  shot.x = player.x;
  shot.y = player.y;
  shot.hitLeft = -ShotHalfSize;
  shot.hitRight = ShotHalfSize;
  shot.hitTop = -ShotHalfSize;
  shot.hitBottom = ShotHalfSize;
  shot.power = kind->power;
  magicCooldown = -CooldownFrames;
}

}  // namespace

// The angle and magicKind of a slot are left as they were.
void ResetPlayerShots() {
  for (GameObject& shot : playerShots) {
    ClearShot(shot);
    shot.angle = 0.0;
  }
}

void UpdatePlayerMagic() {
  // A shot that left the view during last frame's motion was still drawn then.
  for (GameObject& shot : playerShots) {
    if (!NearView(shot.x, shot.y)) ClearShot(shot);
  }
  // Free slots carry the current aim, so the next cast already has it. With
  // both aim bindings sound, asking for the aim changes nothing, so it is
  // asked once; a broken one is still reported each time it is asked.
  const bool soundAim = keyConfig.up >= 0 && keyConfig.up < PadButtonCount && keyConfig.down >= 0 &&
                        keyConfig.down < PadButtonCount;
  const double aim = soundAim ? AimedAngle() : 0.0;
  for (GameObject& shot : playerShots) {
    if (shot.active == 0) shot.angle = soundAim ? aim : AimedAngle();
  }
  magicCooldown++;
  if (magicCooldown >= 0) magicCooldown = 0;
  for (const Spell& spell : spells) {
    // Only the frame the key goes down counts; a press during the cooldown is lost.
    if (CheckStatePad(keyConfig.*spell.binding) == 1 && magicCooldown == 0) Cast(spell.element);
  }
  for (GameObject& shot : playerShots) {
    if (shot.active == 1) MoveShot(shot);
  }
}

void DrawPlayerShots() {
  for (const GameObject& shot : playerShots) DrawShot(shot);
  int width = (magicCooldown + CooldownFrames) * BarWidth / CooldownFrames;
  FillBox(0, CooldownBarTop, width, CooldownBarBottom, RgbColor(255, 255, 0), 1);
  BlitImage(0, CooldownBarTop, healthFrameImage, 1);
}

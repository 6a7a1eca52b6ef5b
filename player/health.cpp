// The player's health, its bar, the blinking invulnerability after a hit,
// the player sprite and the defeat that leads to the game-over screen.
#include <cstdint>
#include <limits>

#include "player/player.h"
#include "world/world.h"

namespace {

const int InvulnerableMs = 1000;
const int BlinkPeriod = 5;
const int BlinkStrength = 200;
const int BarWidth = 64;
const int HealthBarHeight = 16;
const int YellowBelow = 30;
const int RedBelow = 15;

void BlitPlayer() {
  // Only cells 0..7 are ever chosen; a cell outside the sheet draws nothing.
  if (player.animFrame < 0 || player.animFrame >= 16) return;
  BlitImageRotated(player.x - cameraX, player.y, 1.0, 0.0, player.cellImages[player.animFrame], 1,
                   player.facingRight);
}

}  // namespace

void CheckPlayerDefeat() {
  // A player exactly at the fall-out line is still in the world.
  if (health <= 0 || player.y > FallOutY) {
    HaltMusic();
    StartMusic(gameOverMusic, PlayBackground);
    health = 0;
    scene = SceneGameOver;
    sceneTimer = nowMs;
  }
  if (MsSince(player.timer) > InvulnerableMs) player.hurt = 0;
}

void DrawPlayer() {
  if (player.hurt == 0) {
    BlitPlayer();
    return;
  }
  // Invulnerable: shown glowing in one frame of five, hidden in the rest.
  if (frameCount % BlinkPeriod != 0) return;
  SetBlend(BlendAdd, BlinkStrength);
  BlitPlayer();
  SetBlend(BlendNone, 0);
}

void DrawHealthBar() {
  Colour colour = health < RedBelow      ? RgbColor(255, 0, 0)
                  : health < YellowBelow ? RgbColor(255, 255, 0)
                                         : RgbColor(0, 255, 0);
  // 64-bit so that no health value overflows; no bar while maxHealth is unset.
  int64_t width = maxHealth > 0 ? static_cast<int64_t>(health) * BarWidth / maxHealth : 0;
  if (width < std::numeric_limits<int32_t>::min()) width = std::numeric_limits<int32_t>::min();
  if (width > std::numeric_limits<int32_t>::max()) width = std::numeric_limits<int32_t>::max();
  FillBox(0, 0, static_cast<int>(width), HealthBarHeight, colour, 1);
  BlitImage(0, 0, healthFrameImage, 1);
}

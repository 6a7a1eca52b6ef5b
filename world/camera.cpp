// The camera: follows the player with a dead zone between 180 and 450 pixels
// into the view, and keeps the player from leaving the world on the left.
// Differences and comparisons are in double; every stored value is a float.
#include "world/world.h"

float cameraX;

namespace {

const double ScrollRightAt = 450.0;
const double ScrollLeftAt = 180.0;

}  // namespace

void UpdateCamera() {
  // Where the player's horizontal move of this frame will take it.
  const float predicted = static_cast<float>(static_cast<double>(player.x) + player.vx);
  if (player.x <= 0.0f) player.x = 0.0f;
  const double step = static_cast<double>(predicted) - player.x;

  if (predicted - static_cast<double>(cameraX) > ScrollRightAt) {
    cameraX = static_cast<float>(cameraX + step);
  }
  if (predicted - static_cast<double>(cameraX) < ScrollLeftAt) {
    cameraX = static_cast<float>(cameraX + step);
  }
  // Keep that move only if it carried the predicted position out of the
  // 0..180 band: the view follows a left walk, but stays put at the left edge.
  const double inView = predicted - static_cast<double>(cameraX);
  if (inView >= 0.0 && inView < ScrollLeftAt) {
    cameraX = static_cast<float>(cameraX - step);
  }
  if (cameraX <= 0.0f) cameraX = 0.0f;
}

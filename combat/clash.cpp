// The element rule of clashing shots: fire beats wind, wind beats ice, ice
// beats fire. The winner gains 4 power and the loser loses 4, then the two
// wear each other down and any shot left with no power vanishes.
#include "combat/combat.h"

namespace {

struct ClashOutcome {
  int32_t sound;        // element whose sound plays: the winner's or the shared one
  int32_t playerShift;  // change to the player shot's power; the enemy shot gets the opposite
};

// Rows: the player shot's element; columns: the enemy shot's element.
const ClashOutcome ClashTable[3][3] = {
    {{ElementFire, 0}, {ElementFire, +4}, {ElementIce, -4}},
    {{ElementFire, -4}, {ElementWind, 0}, {ElementWind, +4}},
    {{ElementIce, +4}, {ElementWind, -4}, {ElementIce, 0}},
};

bool IsElement(int32_t kind) { return kind >= ElementFire && kind <= ElementIce; }

}  // namespace

void PlayElementSound(int32_t element) {
  switch (element) {
    case ElementFire: StartSound(fireSound, PlayBackground, 1); break;
    case ElementWind: StartSound(windSound, PlayBackground, 1); break;
    case ElementIce: StartSound(iceSound, PlayBackground, 1); break;
    default: break;
  }
}

void ElementClash(GameObject& playerShot, GameObject& enemyShot) {
  // Shots without an element skip straight to wearing down, silently.
  if (IsElement(playerShot.magicKind) && IsElement(enemyShot.magicKind)) {
    const ClashOutcome& outcome = ClashTable[playerShot.magicKind - 1][enemyShot.magicKind - 1];
    PlayElementSound(outcome.sound);
    playerShot.power = WrapAdd(playerShot.power, outcome.playerShift);
    enemyShot.power = WrapSub(enemyShot.power, outcome.playerShift);
  }

  const int32_t playerPower = playerShot.power;
  playerShot.power = WrapSub(playerPower, enemyShot.power);
  enemyShot.power = WrapSub(enemyShot.power, playerPower);

  if (playerShot.power <= 0) playerShot.active = 0;
  if (enemyShot.power <= 0) enemyShot.active = 0;
}

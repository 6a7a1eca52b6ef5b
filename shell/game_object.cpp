// The object pools. They live for the whole run and start zeroed.
#include "shell/game.h"

GameObject player;
GameObject enemies[MaxEnemies];
int32_t enemyCount;
GameObject enemyShots[MaxEnemyShots];
GameObject playerShots[MaxPlayerShots];
GameObject explosions[MaxExplosions];

// The player: movement and jumping, magic, drawing, health and defeat.
#pragma once

#include <cstdint>

#include "core/core.h"

extern int32_t magicCooldown;  // -20 after a cast, up to 0 when ready

void ResetPlayer();
void UpdatePlayerVertical();
void PlayerJump();
void UpdatePlayerHorizontal();

void ResetPlayerShots();
void UpdatePlayerMagic();
void DrawPlayerShots();  // and the cooldown bar

void CheckPlayerDefeat();
void DrawPlayer();
void DrawHealthBar();

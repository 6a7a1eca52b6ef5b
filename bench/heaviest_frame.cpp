/*
 * Writes a complete, fixed play state straight into the game's global tables, so that a benchmark
 * measures the same load on every run. BuildHeaviestFrame saves the asset handles, resets the
 * state, puts the handles back, then fills the kind tables and the stage before it places any
 * object. That order matters because enemies and shots copy their values out of the kind tables.
 * AssignNumberedHandles is a separate step that overwrites handles with made-up numbers when no
 * real assets are loaded.
 */
#include "heaviest_frame.h"

#include <cstddef>

#include "combat/combat.h"
#include "player/player.h"
#include "shell/game.h"
#include "world/world.h"

namespace {

// Row 0 of the enemy table is left unfilled; the generated kinds take rows 1 to 25.
constexpr int FirstEnemyKind = 1;
constexpr int PatternCount = 5;  // move patterns 0..4 and fire patterns 0..4
constexpr int UsedEnemyKinds = PatternCount * PatternCount;
// The top edge of row 16, the first row BuildStage fills as ground; the two must change together.
constexpr float GroundY = 16 * TileSize;

// Writes only the cells that hold a tile, so it relies on the reset having run before it.
void BuildStage() {
  mapColumns = GridColumns;
  mapRows = StageRows;
  for (int c = 0; c < GridColumns; c++) {
    // Tile numbers cycle through 1 to 8 along the diagonals: column 3, row 16 gives 1 + 19 % 8 =
    // 4.
    for (int r = 16; r < StageRows; r++) tileGrid[r * GridColumns + c] = 1 + (c + r) % 8;
    if (c % 8 < 4) tileGrid[11 * GridColumns + c] = 9;     // low ledges
    if (c % 12 < 3) tileGrid[6 * GridColumns + c] = 10;    // high ledges
    if (c % 16 == 0) tileGrid[15 * GridColumns + c] = 11;  // walls for walkers
  }
  for (int k = 0; k < CloudCount; k++) cloudX[k] = 120 * k, cloudY[k] = 20 + 10 * k;
  for (int k = 0; k < DecorationCount; k++) decorationX[k] = 52 * k;
}

// Sets numbers only and leaves cellImages alone, so it can run after the handles are restored.
void BuildTables() {
  for (int k = 0; k < MagicKindCount; k++) {
    ObjectDef& kind = magicKinds[k];
    kind.power = 3 + k;
    kind.speed = 2.0f + static_cast<float>(k);
    kind.hitLeft = kind.hitTop = -8;
    kind.hitRight = kind.hitBottom = 8;
  }
  for (int move = 0; move < PatternCount; move++) {
    for (int fire = 0; fire < PatternCount; fire++) {
      // One row for each pair of patterns: move 2 with fire 3 lands in row 1 + 2 * 5 + 3 = 14.
      ObjectDef& kind = enemyKinds[FirstEnemyKind + move * PatternCount + fire];
      kind.movePattern = move;
      kind.firePattern = fire;
      kind.shotMagic = 1 + (move + fire) % 3;
      kind.hitPoints = 30;
      kind.power = 5;
      kind.speed = 1.0f + 0.5f * static_cast<float>(fire);
      kind.hitLeft = kind.hitTop = -14;
      kind.hitRight = kind.hitBottom = 15;
      // Cells are 32, 48 or 64 wide and high; fire patterns 3 and 4 start again at 32 and 48.
      kind.cellWidth = kind.cellHeight = 32 + 16 * (fire % 3);
    }
  }
}

// Copies a kind's values by hand, so the set-up does not depend on the
// placement code.
void PlaceEnemy(int index, int kindNumber, float x, float y) {
  const ObjectDef& kind = enemyKinds[kindNumber];
  GameObject& enemy = enemies[index];
  enemy.active = 1;
  enemy.enemyKind = kindNumber;
  enemy.spawnX = enemy.x = x;
  enemy.spawnY = enemy.y = y;
  enemy.facingRight = index % 2;
  enemy.firePattern = kind.firePattern;
  enemy.movePattern = kind.movePattern;
  enemy.magicKind = kind.shotMagic;
  enemy.hitPoints = kind.hitPoints;
  enemy.power = kind.power;
  enemy.speed = kind.speed;
  enemy.hitLeft = kind.hitLeft, enemy.hitRight = kind.hitRight;
  enemy.hitTop = kind.hitTop, enemy.hitBottom = kind.hitBottom;
}

// Power, speed and hit box come from the kind's row, so BuildTables must have run first; position
// and angle come from the caller.
void LaunchShot(GameObject& shot, int32_t kind, float x, float y, double angle) {
  const ObjectDef& row = magicKinds[kind];
  shot.active = 1;
  shot.magicKind = kind;
  shot.x = x;
  shot.y = y;
  shot.angle = angle;
  shot.power = row.power;
  shot.speed = row.speed;
  shot.hitLeft = row.hitLeft, shot.hitRight = row.hitRight;
  shot.hitTop = row.hitTop, shot.hitBottom = row.hitBottom;
}

// The handles LoadAssets fills, kept across the reset of every table.
using KindCells = decltype(ObjectDef::cellImages);
using ObjectCells = decltype(GameObject::cellImages);
struct AssetHandles {
  KindCells magicCells[MagicKindCount];
  KindCells enemyCells[EnemyKindCount];
  ObjectCells playerCells, explosionCells;
  decltype(tileImages) tiles;
  ImageHandle backdrop, cloud, decoration, sun, healthFrame;
  int32_t sounds[5], music[4];
};

// N is deduced from both arrays, so arrays of different lengths do not compile.
template <typename T, size_t N>
void CopyCells(T (&to)[N], const T (&from)[N]) {
  for (size_t i = 0; i < N; i++) to[i] = from[i];
}

void KeepAssetHandles(AssetHandles* kept) {
  for (int k = 0; k < MagicKindCount; k++) CopyCells(kept->magicCells[k], magicKinds[k].cellImages);
  for (int k = 0; k < EnemyKindCount; k++) CopyCells(kept->enemyCells[k], enemyKinds[k].cellImages);
  CopyCells(kept->playerCells, player.cellImages);
  // Only slot 1's cells are carried over the reset, and AssignNumberedHandles likewise numbers
  // only that slot's.
  CopyCells(kept->explosionCells, explosions[1].cellImages);
  CopyCells(kept->tiles, tileImages);
  kept->backdrop = backdropImage, kept->cloud = cloudImage, kept->decoration = decorationImage;
  kept->sun = sunImage, kept->healthFrame = healthFrameImage;
  // Position is all that identifies a sound or a track here; RestoreAssetHandles reads them back
  // by the same indices, so reorder both together.
  const int32_t sounds[5] = {damageSound, deathSound, fireSound, windSound, iceSound};
  const int32_t music[4] = {titleMusic, stageMusic, clearMusic, gameOverMusic};
  CopyCells(kept->sounds, sounds);
  CopyCells(kept->music, music);
}

void RestoreAssetHandles(const AssetHandles& kept) {
  for (int k = 0; k < MagicKindCount; k++) CopyCells(magicKinds[k].cellImages, kept.magicCells[k]);
  for (int k = 0; k < EnemyKindCount; k++) CopyCells(enemyKinds[k].cellImages, kept.enemyCells[k]);
  CopyCells(player.cellImages, kept.playerCells);
  CopyCells(explosions[1].cellImages, kept.explosionCells);
  CopyCells(tileImages, kept.tiles);
  backdropImage = kept.backdrop, cloudImage = kept.cloud, decorationImage = kept.decoration;
  sunImage = kept.sun, healthFrameImage = kept.healthFrame;
  damageSound = kept.sounds[0], deathSound = kept.sounds[1], fireSound = kept.sounds[2];
  windSound = kept.sounds[3], iceSound = kept.sounds[4];
  titleMusic = kept.music[0], stageMusic = kept.music[1], clearMusic = kept.music[2];
  gameOverMusic = kept.music[3];
}

}  // namespace

void BuildHeaviestFrame() {
  AssetHandles kept;
  KeepAssetHandles(&kept);
  ResetGameState();
  RestoreAssetHandles(kept);
  BuildTables();
  BuildStage();

  scene = ScenePlaying;
  stageNumber = 1;
  frameCount = 240;  // a multiple of both fire periods: every firing enemy tries
  nowMs = 100000;
  cameraX = 0.0f;  // from the first column every tile of the stage is drawn
  health = maxHealth = 50;
  magicCooldown = -10;

  player.x = 450.0f;
  // 23 is the hit box's bottom offset, which puts its lower edge exactly at GroundY.
  player.y = GroundY - 23.0f;
  player.hitLeft = -12, player.hitRight = 12, player.hitTop = -20, player.hitBottom = 23;
  player.speed = 4.0f;
  player.jumpPower = 20.0f;
  player.facingRight = 1;

  enemyCount = MaxEnemies;
  for (int i = 0; i < MaxEnemies; i++) {
    // Walks the 25 kinds in turn: enemy 24 gets kind 25 and enemy 25 gets kind 1 again.
    const int kind = FirstEnemyKind + i % UsedEnemyKinds;
    const float x = 24.0f + 8.5f * static_cast<float>(i);
    // 15 matches the kinds' hitBottom. By i % 3, the box's lower edge is at the top of the low
    // ledge row, at ground level, or 40 above the ground.
    const float y = i % 3 == 0 ? 11 * TileSize - 15.0f : GroundY - 15.0f - (i % 3 == 2 ? 40 : 0);
    PlaceEnemy(i, kind, x, y);
  }
  for (int i = 0; i < MaxEnemyShots; i++) {
    // 37 shares no factor with 560, so heights do not repeat within 560 shots: shot 16 is at 40 +
    // 592 % 560 = 72. The angle grows by 0.03 a shot, spreading the directions.
    LaunchShot(enemyShots[i], 1 + i % 4, 20.0f + 4.3f * static_cast<float>(i),
               40.0f + static_cast<float>((i * 37) % 560), -3.14 + 0.03 * i);
  }
  for (int i = 0; i < MaxPlayerShots; i++) {
    // Kind and angle both follow i % 3, so kind 1 flies at -0.785, kind 2 at 0 and kind 3 at
    // 0.785.
    LaunchShot(playerShots[i], 1 + i % 3, 470.0f + 8.0f * static_cast<float>(i),
               60.0f + static_cast<float>((i * 53) % 520), (i % 3 - 1) * 0.785);
  }
  for (int i = 0; i < MaxExplosions; i++) {
    GameObject& burst = explosions[i];
    burst.active = 1;
    burst.x = 90.0f * static_cast<float>(i) + 40.0f;
    burst.y = 300.0f;
    // Timer, scale and alpha are staggered by slot so that the bursts differ: slot 3 has timer 3,
    // scale 0.65 and alpha 231.
    burst.timer = i;
    burst.scale = 0.5 + 0.05 * i;
    burst.alpha = 255 - 8 * i;
  }
  explosionCursor = 9;
}

void AssignNumberedHandles() {
  // One counter runs through every loop and assignment below, so no number is given out twice.
  int handle = 1000;
  for (ObjectDef& kind : magicKinds) {
    for (ImageHandle& cell : kind.cellImages) cell = handle++;
  }
  for (ObjectDef& kind : enemyKinds) {
    for (ImageHandle& cell : kind.cellImages) cell = handle++;
  }
  for (ImageHandle& tile : tileImages) tile = handle++;
  for (ImageHandle& cell : player.cellImages) cell = handle++;
  for (ImageHandle& cell : explosions[1].cellImages) cell = handle++;
  backdropImage = handle++, cloudImage = handle++, decorationImage = handle++;
  sunImage = handle++, healthFrameImage = handle++;
  damageSound = handle++, deathSound = handle++, fireSound = handle++;
  windSound = handle++, iceSound = handle++, gameOverMusic = handle++;
}

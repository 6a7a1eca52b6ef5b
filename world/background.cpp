// Everything behind the moving objects: the far backdrop at a sixth of the
// camera's speed, the sun (or the stage's own sky object), drifting clouds,
// ground decorations at half speed, and the stage's tiles.
#include <cstdint>

#include "world/world.h"

namespace {

const int BackdropSpacing = 1365;
const int SunX = 500, SunY = 20;
const int CloudReenterBelow = -100;
const int CloudReenterAt = 1000;
const int DecorationY = 600;
const int TileImageCount = 256;

// Truncates toward zero; values beyond the int range saturate.
int TruncToInt(double value) {
  if (value != value) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(value);
}

void DrawTiles() {
  const int32_t columns = MapColumnsInGrid();
  const int32_t rows = MapRowsInGrid();
  const int64_t firstColumn = TruncToInt(cameraX / static_cast<float>(TileSize));
  const int64_t shift = TruncToInt(cameraX) % TileSize;
  for (int32_t row = 0; row < rows; row++) {
    // Columns left of the grid (a view left of the world) have nothing to
    // draw, and a tile that begins past the view's right edge shows nothing:
    // only the columns in view are drawn (about 30 of the stage's 129).
    for (int64_t column = firstColumn < 0 ? 0 : firstColumn; column < columns; column++) {
      const int64_t x = TileSize * (column - firstColumn) - shift;
      if (x >= ScreenWidth) break;
      const int32_t tile = tileGrid[row * columns + column];
      if (tile > 0 && tile < TileImageCount) {
        BlitImage(static_cast<int>(x), TileSize * row, tileImages[tile], 1);
      }
    }
  }
}

}  // namespace

void DriftClouds() {
  for (int k = 0; k < CloudCount; k++) {
    if (cloudX[k] < CloudReenterBelow) cloudX[k] = CloudReenterAt;
    cloudX[k]--;
  }
}

void DrawBackground() {
  // The stage's own scenery where it has some, the shared pictures elsewhere.
  const ImageHandle backdrop = ThemeHandle(themeStage, ThemeBackdrop, backdropImage);
  const ImageHandle sky = ThemeHandle(themeStage, ThemeSky, sunImage);
  const ImageHandle cloud = ThemeHandle(themeStage, ThemeCloud, cloudImage);
  const ImageHandle decoration = ThemeHandle(themeStage, ThemeDecoration, decorationImage);

  BlitImage(TruncToInt(0.0f - cameraX / 6.0f), 0, backdrop, 0);
  BlitImage(TruncToInt(static_cast<float>(BackdropSpacing) - cameraX / 6.0f), 0, backdrop, 0);

  BlitImage(SunX, SunY, sky, 1);

  for (int k = 0; k < CloudCount; k++) BlitImage(cloudX[k], cloudY[k], cloud, 1);

  for (int32_t x : decorationX) {
    BlitImage(TruncToInt(x - cameraX * 0.5), DecorationY, decoration, 1);
  }

  DrawTiles();
}

// The stage editor's view: the stage as in play (its scenery, tiles and the
// enemies at their spawn cells), the grid, the wizard's start and the finish
// line, the checker's and the fairness check's marks, the brush under the
// cursor, the palette, the two bars and the dialogs.
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "enemy/enemy.h"
#include "shell/game.h"
#include "shell/own_stages.h"

namespace {

// Written as red, green and blue from the high byte down: Red is FF of red with 40 of green and 40
// of blue.
const Colour White = 0xFFFFFF, Black = 0x000000, Yellow = 0xFFE040, Red = 0xFF4040;
const Colour Grey = 0xB0B0B0, Green = 0x60E060;

const int32_t BarHeight = 20;
// The bottom bar is two bar heights tall, which is what its two lines of text take up.
const int32_t BottomBarTop = ScreenHeight - 2 * BarHeight;
// The 288 pixels are exactly 16 tile columns of 18, and also two enemy entries of 144. Change one
// of these widths and the others have to follow, or the grid no longer fills the palette.
const int32_t PaletteLeft = ScreenWidth - 288;
// The 22 pixels under the top bar hold the heading "Tiles"; PaletteEnemiesTop leaves the same
// space for "Enemies".
const int32_t PaletteTilesTop = BarHeight + 22;
const int32_t PaletteCell = 18;
const int32_t PaletteColumns = 16;
const int32_t PaletteEnemyWidth = 144;
const int32_t PaletteBottom = BottomBarTop - 4;
const int32_t StartMarkerAlpha = 150;

// An alpha of 255 or more is drawn without blending. Blending is always switched off again at the
// end, so a caller that had set its own blend has to set it anew after this.
void Box(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Colour colour, int32_t alpha) {
  SetBlend(alpha >= 255 ? BlendNone : BlendAlpha, alpha);
  FillBox(x1, y1, x2, y2, colour, 1);
  SetBlend(BlendNone, 0);
}

// The border lies wholly inside the rectangle, so frames of neighbouring cells do not overlap. The
// corners are painted twice, which does not show because the colour is opaque.
void Frame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, Colour colour) {
  Box(x1, y1, x2, y1 + width, colour, 255);
  Box(x1, y2 - width, x2, y2, colour, 255);
  Box(x1, y1, x1 + width, y2, colour, 255);
  Box(x2 - width, y1, x2, y2, colour, 255);
}

void Text(int32_t x, int32_t y, const char* text, Colour colour) {
  DrawTextInFont(x, y, text, colour, editor.font, 0, 0);
}

// Up to `lines` lines no wider than `width` pixels, broken at a space where
// there is one (Japanese has none: there anywhere between two characters),
// each into a line of `kept` (which outlives the draw) or of a buffer of its
// own. The last line ends in "..." when the text goes on.
void WrappedText(int32_t x, int32_t y, int32_t lineHeight, int32_t width, int32_t lines,
                 const char* text, Colour colour, int32_t font,
                 char (*kept)[EditTextLength] = nullptr) {
  char own[EditTextLength];
  for (int32_t n = 0; n < lines && *text; n++) {
    char* line = kept ? kept[n] : own;
    const bool last = n == lines - 1;
    // `length` counts the bytes known to fit, and `space` is the offset of the last space among
    // them, or -1.
    int32_t length = 0, space = -1;
    while (text[length] != '\0') {
      int32_t next = length + 1;
      while ((text[next] & 0xC0) == 0x80) next++;  // the rest of a UTF-8 character
      // Four bytes stay free for the three dots and the ending zero, so a very long line breaks
      // here before it could overrun its buffer.
      if (next >= EditTextLength - 4) break;
      memcpy(line, text, static_cast<size_t>(next));
      // On the last line the width is measured with the dots already added, so they never push a
      // finished line past the edge.
      strcpy(line + next, last && text[next] ? "..." : "");
      // The first character is taken even if it alone is too wide; otherwise no text would be used
      // up and each further line would be empty.
      if (TextWidthInFont(line, font) > width && length > 0) break;
      if (text[length] == ' ') space = length;
      length = next;
    }
    const bool more = text[length] != '\0';
    // Goes back to the last space. With "walks and hops" and room for "walks and h", `length` is
    // 11 and `space` is 9: the line becomes "walks and" and the next starts at "hops". A space at
    // offset 0 is ignored, as it would give an empty line.
    if (more && !last && space > 0) length = space;
    // Written again because the measuring above may have left one character too many in the line.
    memcpy(line, text, static_cast<size_t>(length));
    strcpy(line + length, last && more ? "..." : "");
    DrawTextInFont(x, y + n * lineHeight, line, colour, font, 0, 0);
    text += length;
    while (*text == ' ') text++;
  }
}

// Only x is scrolled. A row's y on the screen is the same as in the stage, which is why the
// drawing below uses it directly.
int32_t ScreenX(int32_t worldX) { return worldX - editor.viewX; }

// The palette's tiles: the empty one and those with a picture, or every cell
// of the sheet while the placeholders are asked for.
bool TileInPalette(int32_t tile) {
  return tile == 0 ||
         (tile > 0 && tile < TileCount && (editor.showPlaceholders || TilePictured(tile)));
}

// Counts by adding the bool as 0 or 1. It changes with `showPlaceholders`, and everything below
// the tiles in the palette moves with it.
int32_t PaletteTileCount() {
  int32_t count = 0;
  for (int32_t tile = 0; tile < TileCount; tile++) count += TileInPalette(tile);
  return count;
}

// The tile at a place of the palette's grid; -1 for none.
int32_t PaletteTileAt(int32_t index) {
  // The index goes down only at tiles that are shown, since the test on the left is made first. If
  // tiles 0, 3 and 7 are shown, index 2 passes 0 and 3 and gives 7.
  for (int32_t tile = 0; tile < TileCount; tile++) {
    if (TileInPalette(tile) && index-- == 0) return tile;
  }
  return -1;
}

int32_t PaletteEnemiesTop() {
  // Rounded up, so a row that is only partly filled still gets its height: 33 tiles need (33 + 15)
  // / 16 = 3 rows.
  const int32_t rows = (PaletteTileCount() + PaletteColumns - 1) / PaletteColumns;
  return PaletteTilesTop + rows * PaletteCell + 22;
}

// A kind without a row in the table, or whose row names no picture, is left out. The counting,
// placing, drawing and clicking of entries all go through this test and so stay in step.
bool KindInPalette(int32_t kind) {
  const ObjectDef* def = EnemyKindRow(kind);
  return def && def->imagePath[0] != '\0';
}

int32_t PaletteKinds() {
  int32_t count = 0;
  for (int32_t kind = 1; kind < EnemyKindCount; kind++) count += KindInPalette(kind);
  return count;
}

int32_t PaletteEntryHeight() {
  // Two kinds share a row, rounded up: 19 kinds take 10 rows.
  const int32_t rows = (PaletteKinds() + 1) / 2;
  const int32_t room = PaletteBottom - PaletteEnemiesTop();
  // An entry is 34 pixels high unless the room under the tiles is too short: 10 rows in 300 pixels
  // get 30 each. With no rows the division is skipped.
  return rows > 0 && room / rows < 34 ? room / rows : 34;
}

// The top-left corner of a kind's entry in the palette; false when it has none.
bool PaletteEntry(int32_t kind, int32_t* x, int32_t* y) {
  int32_t index = 0;
  // The place is the number of shown kinds before this one, so hidden kinds leave no gap. The
  // third shown kind has index 2 and stands at the left of the second row. `x` and `y` are not set
  // on false.
  for (int32_t k = 1; k < kind; k++) index += KindInPalette(k);
  if (!KindInPalette(kind)) return false;
  *x = PaletteLeft + (index % 2) * PaletteEnemyWidth;
  *y = PaletteEnemiesTop() + (index / 2) * PaletteEntryHeight();
  return true;
}

void DrawEnemyPicture(int32_t kind, float x, float y, double scale) {
  const ObjectDef* def = EnemyKindRow(kind);
  if (!def) return;
  // The position is the picture's middle, not its corner, so callers add half the width or half
  // the entry's height.
  BlitImageRotated(x, y, scale, 0.0, def->cellImages[EnemyImageCell], 1, 0);
}

// An enemy placed on a cell: where it stands in play, its picture's top-left
// corner on the cell and then fallen onto the ground below.
void DrawPlacedEnemy(int32_t kind, int32_t row, int32_t column) {
  const ObjectDef* def = EnemyKindRow(kind);
  if (!def) return;
  // Half the picture's width turns the cell's left edge into the picture's middle. The height
  // comes from RestingY, so an enemy can be drawn lower than the cell it is kept in.
  DrawEnemyPicture(kind, static_cast<float>(ScreenX(column * TileSize + def->cellWidth / 2)),
                   RestingY(kind, row, column), 1.0);
}

// Copies the edited stage into the game's own globals, so that DrawBackground shows it as it would
// in play. This overwrites the grid, map size, camera and theme at each draw; nothing here puts
// the former values back.
void DrawStage() {
  // Cleared first so that no cell from an earlier stage remains where the editor's grid does not
  // reach.
  memset(tileGrid, 0, sizeof tileGrid);
  memcpy(tileGrid, editor.stage.tiles, sizeof editor.stage.tiles);
  mapColumns = GridColumns;
  mapRows = StageRows;
  cameraX = static_cast<float>(editor.viewX);
  themeStage = editor.themeStage;
  DrawBackground();
  // Starts two columns left of the view, because an enemy wider than a tile can still reach into
  // it from there. The loop begins at 0 when this is negative.
  const int32_t first = editor.viewX / TileSize - 2;
  const int32_t last = (editor.viewX + ScreenWidth) / TileSize;
  for (int32_t row = 0; row < StageRows; row++) {
    for (int32_t column = first < 0 ? 0 : first; column <= last && column < GridColumns; column++) {
      // The placement is stored row after row: row 2, column 5 is at 2 * GridColumns + 5. A value
      // of 0 means no enemy.
      const int32_t kind = editor.stage.placement[row * GridColumns + column];
      if (kind > 0) DrawPlacedEnemy(kind, row, column);
    }
  }
}

void DrawGrid() {
  if (!editor.showGrid) return;
  SetBlend(BlendAlpha, 48);
  // Runs up to and including GridColumns, so the last column also gets the line at its right side.
  for (int32_t column = editor.viewX / TileSize; column <= GridColumns; column++) {
    const int32_t x = ScreenX(column * TileSize);
    if (x >= ScreenWidth) break;
    FillBox(x, 0, x + 1, StageRows * TileSize, White, 1);
  }
  for (int32_t row = 1; row < StageRows; row++) {
    FillBox(0, row * TileSize, ScreenWidth, row * TileSize + 1, White, 1);
  }
  SetBlend(BlendNone, 0);
}

void DrawStartAndFinish() {
  // The wizard where every stage starts him, faded.
  SetBlend(BlendAlpha, StartMarkerAlpha);
  BlitImageRotated(PlayerStartX - static_cast<float>(editor.viewX), PlayerStartY, 1.0, 0.0,
                   player.cellImages[0], 1, 1);
  SetBlend(BlendNone, 0);
  Text(ScreenX(static_cast<int32_t>(PlayerStartX)) - 20, static_cast<int32_t>(PlayerStartY) - 64,
       Translated("start"), White);
  // The finish line, chequered.
  const int32_t x = ScreenX(static_cast<int32_t>(StageEndX));
  // The line is 8 pixels wide, so it is left out only once all of it is past the left edge. The
  // "finish" label goes with it.
  if (x < -8 || x > ScreenWidth) return;
  // `n` counts the squares downwards, and its parity swaps the colours of the two four-pixel
  // halves, which makes the chequers.
  for (int32_t y = BarHeight, n = 0; y < BottomBarTop; y += 8, n++) {
    Box(x, y, x + 4, y + 8, n % 2 ? White : Black, 255);
    Box(x + 4, y, x + 8, y + 8, n % 2 ? Black : White, 255);
  }
  Text(x + 12, BarHeight + 8, Translated("finish"), White);
}

void DrawFindingMarks() {
  for (int32_t i = 0; i < editor.findingCount; i++) {
    const EditFinding& f = editor.findings[i];
    // A finding that belongs to no single cell has a negative row or column; there is nothing to
    // frame for it.
    if (f.row < 0 || f.column < 0) continue;
    const int32_t x = ScreenX(f.column * TileSize);
    if (x < -TileSize || x > ScreenWidth) continue;
    // The finding being shown is yellow and the rest are red, so it can be told apart when several
    // are in view.
    Frame(x, f.row * TileSize, x + TileSize, (f.row + 1) * TileSize, 3,
          i == editor.findingShown ? Yellow : Red);
  }
}

// Two diagonals made of overlapping squares of 3 pixels. With size 5 the squares' middles run from
// -5 to 5, so the cross is 13 pixels across.
void Cross(int32_t x, int32_t y, int32_t size, Colour colour) {
  for (int32_t d = -size; d <= size; d++) {
    Box(x + d - 1, y + d - 1, x + d + 2, y + d + 2, colour, 255);
    Box(x + d - 1, y - d - 1, x + d + 2, y - d + 2, colour, 255);
  }
}

void DrawFairnessMarks() {
  const FairnessCheck& f = editor.fairness;
  // While a check runs its numbers are still changing, so marks appear only when it is done. An
  // edit does not remove them; the report says when the stage has changed since.
  if (f.state != FairnessDone) return;
  for (int32_t i = 0; i < f.losses; i++) {
    Cross(ScreenX(static_cast<int32_t>(f.lossX[i])), static_cast<int32_t>(f.lossY[i]), 5, Red);
  }
  if (!f.bestKnown) return;
  const int32_t x = ScreenX(static_cast<int32_t>(f.bestX));
  const int32_t y = static_cast<int32_t>(f.bestY);
  Cross(x, y, 10, Yellow);
  Text(x + 14, y - 8, Translated("the best attempt ended here"), Yellow);
}

void DrawCursor() {
  if (editor.dialog != DialogNone || !editor.mouseInside) return;
  int32_t row, column;
  if (!EditorCellAt(editor.mouseX, editor.mouseY, &row, &column)) return;
  // The rectangle may be dragged in any direction, so its corners are put in order first. From
  // column 7 back to column 4 gives c0 = 4 and c1 = 7, and the `+ 1` below takes in the last cell
  // too: four columns.
  if (editor.dragButton && editor.dragRectangle) {
    const int32_t r0 = row < editor.dragRow ? row : editor.dragRow;
    const int32_t r1 = row < editor.dragRow ? editor.dragRow : row;
    const int32_t c0 = column < editor.dragColumn ? column : editor.dragColumn;
    const int32_t c1 = column < editor.dragColumn ? editor.dragColumn : column;
    // Yellow for filling with the left button, red for clearing with any other.
    const Colour colour = editor.dragButton == MouseLeft ? Yellow : Red;
    Box(ScreenX(c0 * TileSize), r0 * TileSize, ScreenX((c1 + 1) * TileSize), (r1 + 1) * TileSize,
        colour, 70);
    Frame(ScreenX(c0 * TileSize), r0 * TileSize, ScreenX((c1 + 1) * TileSize), (r1 + 1) * TileSize,
          2, colour);
    return;
  }
  const int32_t x = ScreenX(column * TileSize), y = row * TileSize;
  // During a freehand stroke only the frame is drawn, since the cell under the cursor is already
  // being changed.
  if (!editor.dragButton) {
    // What a click puts there, faded.
    SetBlend(BlendAlpha, 140);
    // Tile 0 is the empty one and is not drawn as a preview; the frame alone shows where the
    // eraser stands.
    if (editor.layer == LayerTiles && editor.tile > 0 && editor.tile < 256) {
      BlitImage(x, y, tileImages[editor.tile], 1);
    } else if (editor.layer == LayerEnemies) {
      SetBlend(BlendNone, 0);
      SetBlend(BlendAlpha, 140);
      const ObjectDef* def = EnemyKindRow(editor.kind);
      if (def) {
        // The preview stands on the ground below, as DrawPlacedEnemy will show it, and so may
        // appear beneath the framed cell.
        DrawEnemyPicture(editor.kind, static_cast<float>(x + def->cellWidth / 2),
                         RestingY(editor.kind, row, column), 1.0);
      }
    }
    SetBlend(BlendNone, 0);
  }
  Frame(x, y, x + TileSize, y + TileSize, 2, White);
}

void DrawPalette() {
  if (!editor.showPalette) return;
  Box(PaletteLeft, BarHeight, ScreenWidth, BottomBarTop, Black, 210);
  Text(PaletteLeft + 6, BarHeight + 3, Translated("Tiles"), Grey);
  EditLayer hoverLayer = LayerTiles;
  int32_t hover = -1;
  // The item under the mouse is found by the same function that takes the clicks. When there is
  // none, -1 stays in `hover`, which matches no tile and no kind.
  if (editor.mouseInside && !PaletteItemAt(editor.mouseX, editor.mouseY, &hoverLayer, &hover)) {
    hover = -1;
  }
  const int32_t tiles = PaletteTileCount();
  for (int32_t index = 0; index < tiles; index++) {
    const int32_t tile = PaletteTileAt(index);
    const int32_t x = PaletteLeft + (index % PaletteColumns) * PaletteCell;
    const int32_t y = PaletteTilesTop + (index / PaletteColumns) * PaletteCell;
    if (tile > 0) {
      BlitImageRotated(static_cast<float>(x + PaletteCell / 2),
                       static_cast<float>(y + PaletteCell / 2), 0.5, 0.0, tileImages[tile], 1, 0);
    }
    // A placeholder, shown when asked for, is crossed out.
    if (tile > 0 && !TilePictured(tile)) {
      Frame(x, y, x + PaletteCell, y + PaletteCell, 1, Red);
    }
    // The chosen tile keeps its thick yellow frame while the mouse is over it; the thin white one
    // is only for the others.
    if (editor.layer == LayerTiles && editor.tile == tile) {
      Frame(x, y, x + PaletteCell, y + PaletteCell, 2, Yellow);
    } else if (hoverLayer == LayerTiles && hover == tile) {
      Frame(x, y, x + PaletteCell, y + PaletteCell, 1, White);
    }
  }
  Text(PaletteLeft + 6, PaletteEnemiesTop() - 19, Translated("Enemies"), Grey);
  const int32_t height = PaletteEntryHeight();
  for (int32_t kind = 1; kind < EnemyKindCount; kind++) {
    int32_t x, y;
    if (!PaletteEntry(kind, &x, &y)) continue;
    // Not checked for null: PaletteEntry has just returned true, which it does only for a kind
    // with a row.
    const ObjectDef* def = EnemyKindRow(kind);
    const int32_t side = def->cellWidth > def->cellHeight ? def->cellWidth : def->cellHeight;
    // Shrinks a picture whose longer side would not fit, and never enlarges one. In an entry 34
    // high, a side of 64 is drawn at 30 / 64, about 0.47.
    const double scale =
        side > height - 4 && side > 0 ? static_cast<double>(height - 4) / side : 1.0;
    DrawEnemyPicture(kind, static_cast<float>(x + height / 2), static_cast<float>(y + height / 2),
                     scale);
    char name[EditNameLength + 8];
    FormatInto(name, sizeof name, "%d %s", kind, editor.kindNames[kind]);
    // Two lines of 14 pixels, begun 2 below the top, need a height of 30; a lower entry shows one
    // line and cuts the name with dots.
    WrappedText(x + height + 2, y + 2, 14, PaletteEnemyWidth - height - 4, height >= 30 ? 2 : 1,
                name, White, editor.smallFont);
    if (editor.layer == LayerEnemies && editor.kind == kind) {
      Frame(x, y, x + PaletteEnemyWidth, y + height, 2, Yellow);
    } else if (hoverLayer == LayerEnemies && hover == kind) {
      Frame(x, y, x + PaletteEnemyWidth, y + height, 1, White);
    }
  }
}

// The brush, with the enemy's name when `named`.
void BrushName(bool named, char* out, int outSize) {
  // `named` matters only for an enemy brush. The top bar passes false from its second try on, to
  // gain room.
  if (editor.layer == LayerTiles && editor.tile == 0) {
    FormatInto(out, outSize, "%s", Translated("brush: empty (tile 0)"));
  } else if (editor.layer == LayerTiles) {
    FormatTranslated(out, outSize, "brush: tile %d", editor.tile);
  } else if (named) {
    FormatTranslated(out, outSize, "brush: enemy %d, %s", editor.kind,
                     editor.kindNames[editor.kind]);
  } else {
    FormatTranslated(out, outSize, "brush: enemy %d", editor.kind);
  }
}

// The top bar's line: the files, the brush, the checker, the cursor and the
// help key. What does not fit goes, the least needed first: the enemy's
// name (the bottom bar names it on the palette), then the cursor's cell,
// then the file names' second half; the rest is cut to the bar.
void DrawTopBar() {
  Box(0, 0, ScreenWidth, BarHeight, Black, 190);
  char brush[96], cursor[48] = "", checks[64], line[EditTextLength];
  int32_t row, column;
  if (editor.mouseInside && EditorCellAt(editor.mouseX, editor.mouseY, &row, &column)) {
    FormatTranslated(cursor, sizeof cursor, "column %d, row %d", column, row);
  }
  if (editor.findingTotal == 0) {
    FormatInto(checks, sizeof checks, "%s", Translated("checker: all well"));
  } else {
    FormatTranslated(checks, sizeof checks, "checker: %d to fix (N)", editor.findingTotal);
  }
  const int32_t room = ScreenWidth - 12;
  // Each round builds the whole line again with less in it and stops at the first that fits. If
  // not even the fourth does, that one is kept and WrappedText cuts it.
  for (int32_t shorter = 0; shorter < 4; shorter++) {
    BrushName(shorter == 0, brush, sizeof brush);
    if (shorter >= 3) {
      FormatInto(line, sizeof line, "%s%s | %s | %s | %s", editor.files[0].shown,
                 Unsaved() ? " *" : "", brush, checks, Translated("F1 keys"));
    } else {
      // The bar before the cursor's cell is left out together with it, so no empty field remains
      // when the mouse is outside the stage.
      FormatInto(line, sizeof line, "%s + %s%s | %s | %s%s%s | %s", editor.files[0].shown,
                 editor.files[1].shown, Unsaved() ? " *" : "", brush, checks,
                 shorter >= 2 || !cursor[0] ? "" : " | ", shorter >= 2 ? "" : cursor,
                 Translated("F1 keys"));
    }
    if (TextWidthInFont(line, editor.font) <= room) break;
  }
  WrappedText(6, 2, BarHeight, room, 1, line, editor.findingTotal ? Yellow : White, editor.font,
              editor.topLine);
}

void DrawProgress(const FairnessCheck& f) {
  const int32_t left = 8, right = 360, top = BottomBarTop + 12, bottom = top + 14;
  Box(left, top, right, bottom, Grey, 120);
  // `progress` is a fraction from 0 to 1: at 0.25 the green part is 88 of the 352 pixels wide and
  // ends at x = 96.
  Box(left, top, left + static_cast<int32_t>((right - left) * f.progress), bottom, Green, 255);
  char text[EditTextLength];
  const int32_t seconds = (MillisecondClock() - f.startedMs) / 1000;
  FormatTranslated(
      text, sizeof text, "%s: %d %%, %d s; Escape cancels",
      f.botFinished ? Translated("the human model plays") : Translated("the bot plays"),
      static_cast<int>(f.progress * 100), seconds);
  Text(right + 10, BottomBarTop + 11, text, White);
}

// What a tile of the palette is, by its name.
void TileText(int32_t tile, char* out, int outSize) {
  // Asked before the picture test, because tile 0 is in the palette whether it has a picture or
  // not.
  if (tile == 0) {
    FormatInto(out, outSize, "%s", Translated("tile 0, empty: click to erase with it"));
  } else if (!TilePictured(tile)) {
    FormatTranslated(out, outSize,
                     "tile %d has no picture: it shows in play as a numbered violet checker, and "
                     "the checker names it (Shift+Tab hides such tiles)",
                     tile);
  } else {
    FormatTranslated(out, outSize, "tile %d, %s: click to paint with it", tile,
                     tileNames.known ? tileNames.names[tile] : "");
  }
}

// Indexed by the row's `movePattern`, so the order of the lines is their meaning, and a new
// pattern has to be added at its own number. The texts stay in English here and are translated
// where they are used.
const char* const moveTexts[] = {
    Translatable("stands still"),
    Translatable("walks"),
    Translatable("hops"),
    Translatable("walks and hops"),
    Translatable("chases the wizard"),
};
// Indexed by `firePattern` in the same way.
const char* const fireTexts[] = {
    Translatable("casts nothing"),
    Translatable("casts straight ahead"),
    Translatable("casts at the wizard"),
    Translatable("casts a fan of shots"),
    Translatable("casts fire, wind and ice"),
};

// What an enemy kind is and does, as its row of the table says.
void EnemyText(int32_t kind, char* out, int outSize) {
  const ObjectDef* def = EnemyKindRow(kind);
  if (!def) {
    out[0] = '\0';
    return;
  }
  const int32_t move = def->movePattern, fire = def->firePattern;
  // A pattern beyond the table is shown as "?", so that the array is never read outside its
  // bounds.
  const bool knownMove =
      move >= 0 && move < static_cast<int32_t>(sizeof moveTexts / sizeof *moveTexts);
  const bool knownFire =
      fire >= 0 && fire < static_cast<int32_t>(sizeof fireTexts / sizeof *fireTexts);
  FormatTranslated(out, outSize, "enemy %d, %s: %s, %s; %d x %d, %d hit points; click to place it",
                   kind, editor.kindNames[kind], knownMove ? Translated(moveTexts[move]) : "?",
                   knownFire ? Translated(fireTexts[fire]) : "?", def->cellWidth, def->cellHeight,
                   def->hitPoints);
}

// The text the bottom bar shows now: a message, the finding under the
// cursor, the palette's item under it, or the hints.
const char* BottomText(char* out, int outSize, bool* trouble) {
  *trouble = false;
  // The signed difference stays right when the millisecond clock wraps round. With the end at 5000
  // and the clock at 4000 it is -1000 and the message still shows; from 5000 on it does not.
  if (editor.message[0] && static_cast<int32_t>(static_cast<uint32_t>(MillisecondClock()) -
                                                static_cast<uint32_t>(editor.messageUntilMs)) < 0) {
    *trouble = editor.messageIsTrouble;
    // The result may point at the editor's own text and not at `out`, so the caller must use what
    // is returned and not its buffer.
    return editor.message;
  }
  int32_t row, column;
  // A cell and a palette item cannot both be under the mouse, as EditorCellAt refuses the
  // palette's column while it is open.
  if (editor.mouseInside && EditorCellAt(editor.mouseX, editor.mouseY, &row, &column)) {
    for (int32_t i = 0; i < editor.findingCount; i++) {
      if (editor.findings[i].row == row && editor.findings[i].column == column) {
        *trouble = true;
        return editor.findings[i].text;
      }
    }
  }
  EditLayer layer;
  int32_t value;
  if (editor.mouseInside && PaletteItemAt(editor.mouseX, editor.mouseY, &layer, &value)) {
    if (layer == LayerTiles) {
      TileText(value, out, outSize);
    } else {
      EnemyText(value, out, outSize);
    }
    return out;
  }
  return Translated(
      "Left button paints, right erases, Shift+drag a rectangle, middle drag scrolls, Q picks "
      "what is under the cursor; F5 plays from the cursor, F6 checks fairness, Ctrl+S saves.");
}

void DrawBottomBar() {
  Box(0, BottomBarTop, ScreenWidth, ScreenHeight, Black, 190);
  const FairnessCheck& f = editor.fairness;
  // A running check takes the whole bar, so messages and hints wait until it has ended or been
  // cancelled.
  if (f.state == FairnessRunning) {
    DrawProgress(f);
    return;
  }
  char text[EditTextLength];
  bool trouble = false;
  const char* shown = BottomText(text, sizeof text, &trouble);
  WrappedText(6, BottomBarTop + 2, BarHeight, ScreenWidth - 12, 2, shown, trouble ? Yellow : White,
              editor.font, editor.bottomLines);
}

void DrawFairnessReport() {
  const FairnessCheck& f = editor.fairness;
  if (f.state != FairnessDone || f.reportClosed) return;
  char lines[10][EditTextLength] = {};
  // The result of an older serial stays readable, but it is marked as such and the line offering
  // to send the stage is withheld.
  const bool changed = f.serial != CurrentSerial();
  FormatInto(lines[0], sizeof lines[0], "%s%s",
             f.fair ? Translated("Fairness: FAIR") : Translated("Fairness: NOT FAIR"),
             changed ? Translated(" (for the stage as it was at F6)") : "");
  if (f.botFinished) {
    FormatTranslated(lines[1], sizeof lines[1], "bot: finishable, in %d frames with %d health left",
                     f.botFrames, f.botHealth);
  } else {
    FormatInto(lines[1], sizeof lines[1], "%s",
               Translated("bot: NOT finishable; its best attempt ended at the yellow mark,"));
  }
  // The first two lines are always there. At most nine of the ten are used: these, two for what
  // stopped the bot, two for the human model, and one each for the cost, the sending and the keys.
  int32_t count = 2;
  // What stopped it, on up to two lines of its own.
  const int32_t stoppedLines = f.botFinished || !f.stopped[0] ? 0 : 2;
  // These lines are only reserved here and stay empty. The text is drawn at the end by
  // WrappedText, because it may need to be broken.
  count += stoppedLines;
  if (f.playingsKnown) {
    // The percentage is rounded down, 7 of 12 giving 58, and is 0 when there were no playings,
    // which avoids a division by zero.
    FormatTranslated(lines[count++], EditTextLength,
                     "human model: %d of %d playings finish (%d %%, %d needed)", f.playingsFinished,
                     f.playings, f.playings > 0 ? f.playingsFinished * 100 / f.playings : 0,
                     EditFairPercent);
    FormatTranslated(lines[count++], EditTextLength, "health they keep: median %d, lowest %d of 50",
                     f.medianHealth, f.lowestHealth);
  } else {
    FormatInto(lines[count++], EditTextLength, "%s",
               Translated("human model: not tried, as the bot cannot finish it"));
  }
  // Adding a half before the cut rounds to the nearest second: 12.6 shows as 13.
  FormatTranslated(lines[count++], EditTextLength, "checked in %d s with %d MB of memory",
                   static_cast<int>(f.seconds + 0.5f), f.megabytes);
  if (f.fair && !changed) {
    FormatInto(lines[count++], EditTextLength, "%s",
               Translated("U sends it to the exchange (Shift+F5 first plays your clear to go "
                          "with it)."));
  }
  FormatInto(lines[count++], EditTextLength, "%s",
             f.bestKnown ? Translated("Enter puts this report away; M goes to the yellow mark.")
                         : Translated("Enter puts this report away."));
  // The report ends short of the palette while that is open, and otherwise runs nearly to the
  // screen's edge.
  const int32_t right = editor.showPalette ? PaletteLeft - 8 : ScreenWidth - 8;
  Box(8, BarHeight + 6, right, BarHeight + 6 + count * BarHeight + 8, Black, 170);
  for (int32_t i = 0; i < count; i++) {
    if (i >= 2 && i < 2 + stoppedLines) continue;
    Text(14, BarHeight + 10 + i * BarHeight, lines[i], i == 0 ? (f.fair ? Green : Red) : White);
  }
  if (stoppedLines > 0) {
    WrappedText(30, BarHeight + 10 + 2 * BarHeight, BarHeight, right - 40, stoppedLines, f.stopped,
                Yellow, editor.font, editor.reportLines);
  }
}

// The keys, as F1 shows them (the README's table says the same).
struct EditKeyHelp {
  const char* keys;
  const char* does;
};
// One row of the help box for each entry. DrawDialog keeps the row heights in an array of 24, so
// the table has to stay within that.
const EditKeyHelp editKeys[] = {
    {Translatable("Left button"), Translatable("paint the tile, place the enemy")},
    {Translatable("Right button"), Translatable("erase (the enemy, else the tile)")},
    {Translatable("Shift+drag"), Translatable("fill (left) or clear (right) a rectangle")},
    {Translatable("Q"), Translatable("pick the tile or enemy under the cursor")},
    {Translatable("Middle drag, wheel, arrows"), Translatable("scroll (Home, End, Page Up/Down)")},
    {Translatable("Tab / G"), Translatable("hide or show the palette / the grid")},
    {Translatable("Shift+Tab"), Translatable("show or hide the sheet's placeholder tiles too")},
    {Translatable("N"), Translatable("go to the next thing the checker finds")},
    {Translatable("Ctrl+Z"), Translatable("undo (the bottom bar says what)")},
    {Translatable("Ctrl+Y, Ctrl+Shift+Z"), Translatable("redo")},
    {Translatable("Ctrl+S"), Translatable("save (the previous files become .bak)")},
    {Translatable("Ctrl+Shift+S"), Translatable("save as a stage of your own, under a name")},
    {Translatable("F2"), Translatable("the stage's title, author and look")},
    {Translatable("F5"),
     Translatable("play from the floor at or left of the cursor (Escape: back)")},
    {Translatable("F6"), Translatable("fairness check (Escape cancels)")},
    {Translatable("M / Enter"), Translatable("go to its yellow mark / put its report away")},
    {Translatable("Escape"), Translatable("quit (asks first when not saved)")},
};

// Each case only collects pointers to its lines; the box is then sized from them and drawn once at
// the end. The key help and the upload dialog go their own ways.
void DrawDialog() {
  if (editor.dialog == DialogNone) return;
  Box(0, 0, ScreenWidth, ScreenHeight, Black, 120);
  const char* lines[24] = {};
  int32_t count = 0;
  // Declared outside the switch because `lines` points into these buffers until the drawing at the
  // end; inside a case they would be gone by then.
  char first[EditTextLength], where[EditTextLength], name[EditTextLength];
  char factRows[3][EditTextLength];
  switch (editor.dialog) {
    case DialogQuit:
      QuitQuestion(first, sizeof first);
      lines[count++] = first;
      lines[count++] = "";
      lines[count++] = Translated("S  save them and quit");
      lines[count++] = Translated("D  quit without saving them");
      lines[count++] = Translated("Escape  go on editing");
      break;
    case DialogRestore:
      FormatTranslated(first, sizeof first,
                       "The autosave beside %s holds changes that were never saved.",
                       editor.files[0].shown);
      lines[count++] = first;
      if (editor.autosaveFromOtherFiles) {
        lines[count++] = Translated("The files on disk changed since this autosave began.");
      }
      lines[count++] = "";
      lines[count++] = Translated("R  restore them (Ctrl+Z then shows the files as saved)");
      lines[count++] = Translated("D  discard the autosave");
      lines[count++] =
          Translated("Escape  decide later (the autosave is kept; an edit asks again)");
      break;
    case DialogChanged:
      // Only the entries that say something are taken, so the box has no empty rows where a file
      // has not changed.
      for (const char* changed : editor.changedLines) {
        if (changed[0]) lines[count++] = changed;
      }
      lines[count++] = "";
      lines[count++] = Translated("K  keep mine: save over them");
      lines[count++] =
          Translated("T  take theirs: show the files as they are (Ctrl+Z brings mine back)");
      lines[count++] = Translated("A  save mine as a new stage in your stages folder");
      lines[count++] = Translated("Escape  go on editing, nothing saved");
      break;
    case DialogFindings:
    case DialogRewrite: {
      const bool rewrite = editor.dialog == DialogRewrite;
      lines[count++] = rewrite ? Translated("Saving rewrites the stage in the stage files' format:")
                               : Translated(
                                     "The files depart from the stage files' format; the "
                                     "editor shows them as the game reads them:");
      // At most eight findings are listed, to keep the box small. If there are 11 in all, a last
      // line says that 3 more exist.
      const int32_t shown = editor.openFindingCount < 8 ? editor.openFindingCount : 8;
      for (int32_t i = 0; i < shown; i++) lines[count++] = editor.openFindings[i];
      if (editor.openFindingTotal > shown) {
        FormatTranslated(first, sizeof first,
                         "... and %d more (spellrun --check-stages FILE lists them all)",
                         editor.openFindingTotal - shown);
        lines[count++] = first;
      }
      lines[count++] = "";
      if (rewrite) {
        lines[count++] = Translated(
            "What the game reads is kept; the file's lines become 20 rows "
            "of 129, so what is found above is no longer in it.");
        lines[count++] = Translated("S  save it so");
        lines[count++] = Translated("Escape  go on editing, nothing saved");
      } else {
        lines[count++] = Translated(
            "Saving would rewrite them so: Ctrl+S asks first. Any key "
            "goes on.");
      }
      break;
    }
    case DialogSaveAs: {
      if (editor.saveAsReason[0]) lines[count++] = editor.saveAsReason;
      char folder[PlayerPathLength];
      // Without a folder the path is made an empty string, so the text below is still well formed.
      if (!OwnStagesFolder(folder, sizeof folder)) folder[0] = '\0';
      char shownFolder[EditTextLength];
      // The path comes from the system and may hold characters that cannot be shown as they are,
      // so it is escaped before it goes into the line. `where` takes a copy, which is why
      // `shownFolder` may end with this case.
      EscapeForTerminal(folder, static_cast<int>(strlen(folder)), shownFolder, sizeof shownFolder);
      FormatTranslated(where, sizeof where,
                       "Save it as a stage of your own, in %s, called:", shownFolder);
      // The underscore after the typed name stands for the text cursor.
      FormatInto(name, sizeof name, "    %s_", editor.typed);
      lines[count++] = where;
      lines[count++] = name;
      lines[count++] = Translated("(NAME or SET/NAME: letters, digits, '.', '_' and '-')");
      lines[count++] = "";
      lines[count++] = Translated("Enter  save it so   Escape  go back");
      break;
    }
    case DialogFacts: {
      const char* marks[3] = {"  ", "  ", "  "};
      // The marks are all two characters long, so the chosen row changes only in the sign before
      // it.
      marks[editor.factRow] = "> ";
      FormatTranslated(factRows[0], EditTextLength, "%stitle: %s", marks[0], editor.facts.title);
      FormatTranslated(factRows[1], EditTextLength, "%sauthor: %s", marks[1], editor.facts.author);
      // A look below 1 means the facts name none; the theme the editor is showing is then given
      // instead.
      const int32_t look = editor.facts.look >= 1 ? editor.facts.look : editor.themeStage;
      FormatTranslated(factRows[2], EditTextLength, "%slook: %d, %s (its scenery and tune)",
                       marks[2], look, LookName(look));
      lines[count++] = Translated("The stage's facts, kept in its tile file's comment lines:");
      lines[count++] = "";
      for (const char* row : factRows) lines[count++] = row;
      lines[count++] = "";
      lines[count++] =
          Translated("Up/Down choose, type to change, Left/Right the look, Enter ends");
      break;
    }
    case DialogKeys: break;
    // This dialog draws its own box, so it must not reach the common drawing below, which would
    // put an empty box on top of it.
    case DialogUpload: DrawUploadDialog(); return;
    case DialogNone: break;
  }
  const bool keys = editor.dialog == DialogKeys;
  // For the key help `lines` stays null throughout and only the count is set. The code below must
  // therefore look at `keys` before it touches `lines[i]`.
  if (keys) count = sizeof editKeys / sizeof editKeys[0];
  // A line too long for the box takes two.
  const int32_t width = ScreenWidth - 160;
  int32_t rows[24] = {}, total = 0;
  for (int32_t i = 0; i < count; i++) {
    // Two rows are the most a line can get; WrappedText ends it with dots if it is longer still.
    rows[i] = !keys && TextWidthInFont(lines[i], editor.font) > width ? 2 : 1;
    total += rows[i];
  }
  // Half the box's height above the screen's middle. Five single rows give 5 * 22 + 24 = 134
  // pixels, so the box starts 67 above it.
  const int32_t top = ScreenHeight / 2 - (total * 22 + 24) / 2;
  Box(60, top, ScreenWidth - 60, top + total * 22 + 24, Black, 230);
  Frame(60, top, ScreenWidth - 60, top + total * 22 + 24, 2, White);
  // `y` moves on by the height of the row just drawn, so it has to be raised before `i` is.
  for (int32_t i = 0, y = top + 12; i < count; y += rows[i] * 22, i++) {
    if (keys) {
      Text(80, y, Translated(editKeys[i].keys), Yellow);
      Text(350, y, Translated(editKeys[i].does), White);
    } else if (rows[i] == 1) {
      Text(80, y, lines[i], White);
    } else {
      WrappedText(80, y, 22, width, rows[i], lines[i], White, editor.font);
    }
  }
}

}  // namespace

// Only the files whose grids differ from what they hold.
void QuitQuestion(char* out, int outSize) {
  // Equal answers are read as both files being unsaved, since the question is about changes that
  // exist; otherwise the one unsaved file is named alone.
  if (FileUnsaved(EditTileFile) == FileUnsaved(EditPlacementFile)) {
    FormatTranslated(out, outSize, "%s and %s have changes that are not saved.",
                     editor.files[0].shown, editor.files[1].shown);
  } else {
    FormatTranslated(out, outSize, "%s has changes that are not saved.",
                     editor.files[FileUnsaved(EditTileFile) ? 0 : 1].shown);
  }
}

// Turns a place on the screen into a cell of the stage. `row` and `column` are set only when it
// returns true, so callers must test the result before reading them.
bool EditorCellAt(int32_t x, int32_t y, int32_t* row, int32_t* column) {
  if (x < 0 || y < 0 || x >= ScreenWidth || y >= StageRows * TileSize) return false;
  // The palette's column, bars included: no cell there is reached, so a
  // click beside an entry never paints.
  if (editor.showPalette && x >= PaletteLeft) return false;
  // The scroll is added before dividing, so a view that stands in the middle of a tile still gives
  // the right column.
  const int32_t c = (x + editor.viewX) / TileSize;
  if (c < 0 || c >= GridColumns) return false;
  *row = y / TileSize;
  *column = c;
  return true;
}

// Finds the item from the same positions that DrawPalette uses, so what is clicked is what is
// seen. The outputs are set only on true.
bool PaletteItemAt(int32_t x, int32_t y, EditLayer* layer, int32_t* value) {
  if (!editor.showPalette || x < PaletteLeft || x >= ScreenWidth) return false;
  // The last 22 pixels above the enemies belong to their heading, so they are not counted as part
  // of the tiles.
  if (y >= PaletteTilesTop && y < PaletteEnemiesTop() - 22) {
    const int32_t column = (x - PaletteLeft) / PaletteCell;
    // The row times 16 plus the column gives the place in the grid: 40 pixels right and 20 down is
    // column 2 of row 1, so index 18. That is a place among the shown tiles, not a tile number,
    // and PaletteTileAt turns it into one.
    const int32_t tile =
        column < PaletteColumns
            ? PaletteTileAt((y - PaletteTilesTop) / PaletteCell * PaletteColumns + column)
            : -1;
    // The last row may be only partly filled; a place after its last tile is no item.
    if (tile < 0) return false;
    *layer = LayerTiles;
    *value = tile;
    return true;
  }
  const int32_t height = PaletteEntryHeight();
  for (int32_t kind = 1; kind < EnemyKindCount; kind++) {
    int32_t ex, ey;
    if (!PaletteEntry(kind, &ex, &ey)) continue;
    if (x >= ex && x < ex + PaletteEnemyWidth && y >= ey && y < ey + height) {
      *layer = LayerEnemies;
      *value = kind;
      return true;
    }
  }
  return false;
}

// Later calls paint over earlier ones. DrawStage comes first because it fills the whole view, the
// marks and the cursor lie on the stage, the palette and bars cover those, and the dialog comes
// last because it darkens everything beneath it.
void DrawEditor() {
  DrawStage();
  DrawGrid();
  DrawStartAndFinish();
  DrawFindingMarks();
  DrawFairnessMarks();
  DrawVerdictMark();
  DrawCursor();
  DrawPalette();
  DrawFairnessReport();
  DrawTopBar();
  DrawBottomBar();
  DrawDialog();
}

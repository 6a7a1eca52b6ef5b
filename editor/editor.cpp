// The stage editor's state and its edits: the stage being edited, the
// painting, filling and erasing of cells, the undo history of whole steps,
// and the message line. The run and its input are in editor_input.cpp, the
// files in editor_files.cpp, the checks in editor_checks.cpp, the view in
// editor_view.cpp; all of them edit through here.
#include "editor/editor.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/language.h"

// Keeps the stage being edited as one live pair of grids and a ring of whole copies of it. Cell
// edits go through SetCell, which marks the stroke and moves the version; CommitStep then copies
// the live grids into the ring as one step. Undo and redo commit first, then copy a neighbouring
// state back over the live grids. StartHistory has to follow the loading of a stage, because
// Unsaved and CommitStep compare against the ring.
EditorState editor;
EditHistory editHistory;
EditBuffers editBuffers;

namespace {

const int32_t MessageMs = 6000;

int32_t Cell(int32_t row, int32_t column) { return row * GridColumns + column; }
bool InStage(int32_t row, int32_t column) {
  return row >= 0 && row < StageRows && column >= 0 && column < GridColumns;
}

int32_t& Layer(EditLayer layer, int32_t row, int32_t column) {
  return layer == LayerTiles ? editor.stage.tiles[Cell(row, column)]
                             : editor.stage.placement[Cell(row, column)];
}

// Cells off the stage are ignored, so fills may run past the border. Writing the value already
// there returns before the flags, so the version moves only for a real change.
void SetCell(EditLayer layer, int32_t row, int32_t column, int32_t value) {
  if (!InStage(row, column)) return;
  int32_t& cell = Layer(layer, row, column);
  if (cell == value) return;
  cell = value;
  editor.strokeChanged = true;
  editor.version++;
}

// The history's state now, and whether the stage differs from it.
EditGrids& HistoryNow() { return editHistory.states[editHistory.current]; }
// Comparing bytes is comparing values here: EditGrids is two int32_t arrays with no padding.
bool DiffersFromHistory() { return memcmp(&editor.stage, &HistoryNow(), sizeof(EditGrids)) != 0; }

// For use once the stage and the current history state agree. Undo and redo overwrite the grids
// without SetCell, so the version has to move here.
void ChangedState() {
  editor.version++;
  editor.strokeChanged = false;
}

}  // namespace

// With all three indices on slot 0 there is nothing to undo or redo. savedSerial is not touched
// and has to be set separately to match the restarted numbering.
void StartHistory() {
  editHistory.current = editHistory.oldest = editHistory.newest = 0;
  editHistory.nextSerial = 1;
  editHistory.serials[0] = 0;
  HistoryNow() = editor.stage;
}

// Identifies a state, not its slot: slots are reused as the ring turns, serials are not, so
// undoing back to the saved state matches savedSerial again.
int64_t CurrentSerial() { return editHistory.serials[editHistory.current]; }

// Goes by serial as well as content: after a save at serial 0, painting a cell and painting it
// back as two steps gives serial 2, which still counts as unsaved.
bool Unsaved() {
  return CurrentSerial() != editHistory.savedSerial || editor.strokeChanged ||
         DiffersFromHistory() || editor.factsChanged;
}

namespace {

// A ground family's plain tile (its top or its inner one): painting with it
// is painting ground, whose ends and edges follow its neighbours.
bool PlainGround(int32_t tile) {
  const TileFamily* family = FamilyOfTile(tile);
  return family && (tile == family->top || tile == family->inner);
}

// Off the stage counts as not of the family, so ground at the border is picked as if beside a gap.
bool OfFamily(int32_t row, int32_t column, const TileFamily* family) {
  return InStage(row, column) && FamilyOfTile(Layer(LayerTiles, row, column)) == family;
}

// A cell of a ground family takes the tile its neighbours give it, as the
// stage drawings do (world/world.h's PickFamilyTile).
void Retile(int32_t row, int32_t column) {
  if (!InStage(row, column)) return;
  const TileFamily* family = FamilyOfTile(Layer(LayerTiles, row, column));
  if (!family) return;
  SetCell(LayerTiles, row, column,
          PickFamilyTile(*family, OfFamily(row - 1, column, family),
                         OfFamily(row + 1, column, family), OfFamily(row, column - 1, family),
                         OfFamily(row, column + 1, family), row, column));
}

// Retile looks at the four direct neighbours, so a change here can affect these five cells and no
// diagonal one.
void RetileAround(int32_t row, int32_t column) {
  Retile(row, column);
  Retile(row - 1, column);
  Retile(row + 1, column);
  Retile(row, column - 1);
  Retile(row, column + 1);
}

}  // namespace

void PaintCell(int32_t row, int32_t column, EditLayer layer, int32_t value) {
  SetCell(layer, row, column, value);
  if (layer == LayerTiles && PlainGround(value)) RetileAround(row, column);
}

// The enemy there, or else the tile; the ground around a gap gets its edges.
void EraseCell(int32_t row, int32_t column) {
  // Needed before Layer, which indexes the grids without a range check.
  if (!InStage(row, column)) return;
  if (Layer(LayerEnemies, row, column) != 0) {
    SetCell(LayerEnemies, row, column, 0);
  } else if (Layer(LayerTiles, row, column) != 0) {
    SetCell(LayerTiles, row, column, 0);
    RetileAround(row, column);
  }
}

namespace {

void Order(int32_t* a, int32_t* b) {
  if (*a > *b) {
    const int32_t t = *a;
    *a = *b;
    *b = t;
  }
}

}  // namespace

void FillRectangle(int32_t row0, int32_t column0, int32_t row1, int32_t column1, EditLayer layer,
                   int32_t value) {
  // A drag may end above or left of its start: corners (5, 9) and (3, 7) become rows 3-5, columns
  // 7-9, ends included.
  Order(&row0, &row1);
  Order(&column0, &column1);
  for (int32_t r = row0; r <= row1; r++) {
    for (int32_t c = column0; c <= column1; c++) SetCell(layer, r, c, value);
  }
  // Ground, or a hole in it: the rectangle and the ring around it take
  // their edges.
  if (layer == LayerTiles && (value == 0 || PlainGround(value))) {
    // A second pass, since a tile picked during the fill would see neighbours not yet written.
    // Rows 3-5, columns 7-9 make it cover rows 2-6, columns 6-10.
    for (int32_t r = row0 - 1; r <= row1 + 1; r++) {
      for (int32_t c = column0 - 1; c <= column1 + 1; c++) Retile(r, c);
    }
  }
}

// Neither fill commits, so both layers are cleared within the same undo step.
void ClearRectangle(int32_t row0, int32_t column0, int32_t row1, int32_t column1) {
  FillRectangle(row0, column0, row1, column1, LayerTiles, 0);
  FillRectangle(row0, column0, row1, column1, LayerEnemies, 0);
}

void CommitStep() {
  if (!DiffersFromHistory()) {
    editor.strokeChanged = false;
    return;
  }
  EditHistory& h = editHistory;
  h.current = (h.current + 1) % EditHistoryStates;
  // Cuts off the states that could have been redone.
  h.newest = h.current;
  // A full ring gives up its oldest state: from current 255 and oldest 0, the new state takes slot
  // 0 and oldest becomes 1, leaving 255 steps to undo.
  if (h.current == h.oldest) h.oldest = (h.oldest + 1) % EditHistoryStates;
  h.serials[h.current] = h.nextSerial++;
  HistoryNow() = editor.stage;
  ChangedState();
}

bool UndoStep() {
  // A stroke in progress becomes a step first, so it is what gets undone and redo can bring it
  // back.
  CommitStep();
  EditHistory& h = editHistory;
  if (h.current == h.oldest) {
    ShowMessage(false, "%s", Translated("Nothing more to undo."));
    return false;
  }
  h.current = (h.current + EditHistoryStates - 1) % EditHistoryStates;
  char change[EditTextLength];
  // Described before the copy below, which makes the two grids equal.
  DescribeEdits(editor.stage, HistoryNow(), change, sizeof change);
  editor.stage = HistoryNow();
  ChangedState();
  ShowTranslated(false, "Undone: %s", change);
  return true;
}

bool RedoStep() {
  // Uncommitted changes become the newest state here, so after them there is nothing to redo.
  CommitStep();
  EditHistory& h = editHistory;
  if (h.current == h.newest) {
    ShowMessage(false, "%s", Translated("Nothing to redo."));
    return false;
  }
  h.current = (h.current + 1) % EditHistoryStates;
  char change[EditTextLength];
  DescribeEdits(editor.stage, HistoryNow(), change, sizeof change);
  editor.stage = HistoryNow();
  ChangedState();
  ShowTranslated(false, "Redone: %s", change);
  return true;
}

bool FileUnsaved(EditFileKind kind) {
  if (!editor.files[kind].existed) return true;
  if (kind == EditTileFile && editor.factsChanged) return true;
  const int32_t* now = kind == EditTileFile ? editor.stage.tiles : editor.stage.placement;
  const int32_t* saved = kind == EditTileFile ? editor.onDisk.tiles : editor.onDisk.placement;
  return memcmp(now, saved, sizeof editor.stage.tiles) != 0;
}

void DescribeEdits(const EditGrids& from, const EditGrids& to, char* out, int outSize) {
  int32_t tiles = 0, enemies = 0;
  // The box starts inside out so that the first changed cell sets all four sides. Changes at row
  // 3, column 10 and row 5, column 8 give columns 8-10, rows 3-5.
  int32_t row0 = StageRows, row1 = -1, column0 = GridColumns, column1 = -1;
  for (int32_t cell = 0; cell < StageCells; cell++) {
    const bool tile = from.tiles[cell] != to.tiles[cell];
    const bool enemy = from.placement[cell] != to.placement[cell];
    if (!tile && !enemy) continue;
    tiles += tile;
    enemies += enemy;
    const int32_t row = cell / GridColumns, column = cell % GridColumns;
    row0 = row < row0 ? row : row0;
    row1 = row > row1 ? row : row1;
    column0 = column < column0 ? column : column0;
    column1 = column > column1 ? column : column1;
  }
  if (tiles + enemies == 0) {
    FormatInto(out, outSize, "%s", Translated("nothing on the stage changed"));
    return;
  }
  char where[64];
  if (row0 == row1 && column0 == column1) {
    FormatTranslated(where, sizeof where, "column %d, row %d", column0, row0);
  } else {
    FormatTranslated(where, sizeof where, "columns %d-%d, rows %d-%d", column0, column1, row0,
                     row1);
  }
  FormatTranslated(out, outSize, "%d tile and %d enemy changes at %s", tiles, enemies, where);
}

namespace {

bool Solid(const EditGrids& grids, int32_t row, int32_t column) {
  return InStage(row, column) && grids.tiles[Cell(row, column)] != 0;
}

// Off-stage cells are not Solid, so without row >= 2 the top two rows would pass as having free
// space above.
bool IsFloor(const EditGrids& grids, int32_t row, int32_t column) {
  return row >= 2 && Solid(grids, row, column) && !Solid(grids, row - 1, column) &&
         !Solid(grids, row - 2, column);
}

}  // namespace

bool FloorAtOrLeftOf(const EditGrids& grids, int32_t row, int32_t column, int32_t* floorRow,
                     int32_t* floorColumn) {
  if (column >= GridColumns) column = GridColumns - 1;
  if (row < 0) row = 0;
  for (int32_t c = column; c >= 0; c--) {
    // Nearest to the row: the ones below it first, then above.
    for (int32_t d = 0; d < StageRows; d++) {
      // Alternates outward by distance: from row 10 the order is 10, 9, 11, 8, 12, 7.
      for (int32_t r : {row + d, row - d - 1}) {
        if (r < 0 || r >= StageRows || !IsFloor(grids, r, c)) continue;
        *floorRow = r;
        *floorColumn = c;
        return true;
      }
    }
  }
  return false;
}

float RestingY(int32_t kind, int32_t row, int32_t column) {
  const ObjectDef* def = EnemyKindRow(kind);
  if (!def) return static_cast<float>(row * TileSize);
  // As a placed enemy spawns: centred on its picture with the top-left
  // corner on the cell, then falling as the game's gravity lets it.
  const float x = static_cast<float>(column * TileSize + def->cellWidth / 2);
  const float spawnY = static_cast<float>(row * TileSize + def->cellHeight / 2);
  float y = spawnY, vy = 0;
  // Each frame tries the next position and moves only if it is free. A blocked frame resets the
  // speed instead, so later frames approach in small steps and narrow the gap left by a fast fall.
  for (int32_t frame = 0; frame < 120; frame++) {
    vy = FallSpeedAfterGravity(vy);
    const TileContacts c =
        ProbeTiles(x, y + vy, def->hitLeft, def->hitRight, def->hitTop, def->hitBottom);
    const bool ground = c.bottomLeft != 0 || c.belowCentre != 0 || c.bottomRight != 0;
    if (!ground && c.topLeft == 0 && c.topRight == 0 && c.topCentre == 0) {
      y += vy;
    } else {
      vy = 0;
    }
    if (y > FallOutY) return spawnY;  // nothing holds it: where it is placed
  }
  return y;
}

// An enemy goes before the tile under it, as in EraseCell. An empty cell leaves the brush as it
// was.
void PickCell(int32_t row, int32_t column) {
  if (!InStage(row, column)) return;
  const int32_t kind = Layer(LayerEnemies, row, column);
  const int32_t tile = Layer(LayerTiles, row, column);
  if (kind != 0) {
    editor.layer = LayerEnemies;
    editor.kind = kind;
  } else if (tile != 0) {
    editor.layer = LayerTiles;
    editor.tile = tile;
  } else {
    ShowMessage(false, "%s", Translated("Nothing to pick up there: the cell is empty."));
  }
}

// The format is read as printf reads it, so translated text goes in as a %s argument. Overlong
// text is cut to fit, and no argument may point into editor.message, which is being written.
void ShowMessage(bool trouble, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(editor.message, sizeof editor.message, format, args);
  va_end(args);
  editor.messageIsTrouble = trouble;
  editor.messageUntilMs = MillisecondClock() + MessageMs;
}

// Fills the same fields as ShowMessage, so the later call of either replaces the message and
// restarts its time.
void ShowTranslated(bool trouble, const char* msgid, ...) {
  va_list args;
  va_start(args, msgid);
  FormatTranslatedList(editor.message, sizeof editor.message, msgid, args);
  va_end(args);
  editor.messageIsTrouble = trouble;
  editor.messageUntilMs = MillisecondClock() + MessageMs;
}

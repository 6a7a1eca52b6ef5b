// The stage editor's state and its edits: the stage being edited, the
// painting, filling and erasing of cells, the undo history of whole steps,
// and the message line. The run and its input are in editor_input.cpp, the
// files in editor_files.cpp, the checks in editor_checks.cpp, the view in
// editor_view.cpp; all of them edit through here.
#include "editor/editor.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/language.h"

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
bool DiffersFromHistory() { return memcmp(&editor.stage, &HistoryNow(), sizeof(EditGrids)) != 0; }

void ChangedState() {
  editor.version++;
  editor.strokeChanged = false;
}

}  // namespace

void StartHistory() {
  editHistory.current = editHistory.oldest = editHistory.newest = 0;
  editHistory.nextSerial = 1;
  editHistory.serials[0] = 0;
  HistoryNow() = editor.stage;
}

int64_t CurrentSerial() { return editHistory.serials[editHistory.current]; }

bool Unsaved() {
  return CurrentSerial() != editHistory.savedSerial || editor.strokeChanged || DiffersFromHistory();
}

void PaintCell(int32_t row, int32_t column, EditLayer layer, int32_t value) {
  SetCell(layer, row, column, value);
}

// The enemy there, or else the tile.
void EraseCell(int32_t row, int32_t column) {
  if (!InStage(row, column)) return;
  if (Layer(LayerEnemies, row, column) != 0) {
    SetCell(LayerEnemies, row, column, 0);
  } else {
    SetCell(LayerTiles, row, column, 0);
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
  Order(&row0, &row1);
  Order(&column0, &column1);
  for (int32_t r = row0; r <= row1; r++) {
    for (int32_t c = column0; c <= column1; c++) SetCell(layer, r, c, value);
  }
}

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
  h.newest = h.current;
  if (h.current == h.oldest) h.oldest = (h.oldest + 1) % EditHistoryStates;
  h.serials[h.current] = h.nextSerial++;
  HistoryNow() = editor.stage;
  ChangedState();
}

bool UndoStep() {
  CommitStep();
  EditHistory& h = editHistory;
  if (h.current == h.oldest) {
    ShowMessage(false, "%s", Translated("Nothing more to undo."));
    return false;
  }
  h.current = (h.current + EditHistoryStates - 1) % EditHistoryStates;
  editor.stage = HistoryNow();
  ChangedState();
  return true;
}

bool RedoStep() {
  CommitStep();
  EditHistory& h = editHistory;
  if (h.current == h.newest) {
    ShowMessage(false, "%s", Translated("Nothing to redo."));
    return false;
  }
  h.current = (h.current + 1) % EditHistoryStates;
  editor.stage = HistoryNow();
  ChangedState();
  return true;
}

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

int FormatText(char* out, int outSize, const char* format, ...) {
  if (!out || outSize <= 0) return 0;
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(out, static_cast<size_t>(outSize), format, args);
  va_end(args);
  return length;
}

void ShowMessage(bool trouble, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(editor.message, sizeof editor.message, format, args);
  va_end(args);
  editor.messageIsTrouble = trouble;
  editor.messageUntilMs = MillisecondClock() + MessageMs;
}

void ShowTranslated(bool trouble, const char* msgid, ...) {
  va_list args;
  va_start(args, msgid);
  FormatTranslatedList(editor.message, sizeof editor.message, msgid, args);
  va_end(args);
  editor.messageIsTrouble = trouble;
  editor.messageUntilMs = MillisecondClock() + MessageMs;
}

// The stage checker: what a tile or placement file holds that the game would
// read otherwise than its maker meant, and what would otherwise show only in
// play. It watches the tokens of the game's own reader, so it sees exactly
// what the game sees, and it writes its texts into one fixed buffer.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "world/world.h"

// Turns a stream of grid values into findings about a stage file. A check starts with
// BeginStageCheck, is fed token by token through StageCheckWatch, and closes with EndStageCheck,
// which reports what can be known just at the end, such as missing ground or missing values. The
// StageCheck passed along carries the running state: the cell count, the current line and the
// flags on ground and floor. Findings go through Say to an optional sink. In play there is no
// sink, and TellStageCheck reports the first finding with a count, while the mask below limits
// this to one check per stage and file kind.
int32_t stageFilesChecked;

namespace {

const int32_t TileImages = 256;

// The wizard's start in cells: the cells his box covers there, and the rows
// below it where a floor catches him before he falls out of the world (a
// floor lower down is reached only below the fall-out line). All positive,
// so dividing truncates as the tile probe does.
const int32_t StartLeft = static_cast<int32_t>(PlayerStartX + PlayerHitLeft) / TileSize;
const int32_t StartRight = static_cast<int32_t>(PlayerStartX + PlayerHitRight) / TileSize;
const int32_t StartColumn = static_cast<int32_t>(PlayerStartX) / TileSize;
const int32_t StartTop = static_cast<int32_t>(PlayerStartY + PlayerHitTop) / TileSize;
// The 1 taken off keeps a box whose bottom lies exactly on a cell border from covering the row
// beneath, which is where his floor belongs.
const int32_t StartBottom = static_cast<int32_t>(PlayerStartY + PlayerHitBottom - 1) / TileSize;
const int32_t LastFloorRow = static_cast<int32_t>(FallOutY + PlayerHitBottom) / TileSize;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Empty text counts as all space, so a token with nothing in it and one of blanks take the same
// path in the watcher.
bool AllSpace(const char* text) {
  for (; *text; text++) {
    if (!IsSpace(*text)) return false;
  }
  return true;
}

// Whatever follows the number (besides white space, such as the carriage
// return of a CR LF line) is ignored by the game.
bool HasTextAfterNumber(const char* text) {
  while (IsSpace(*text)) text++;
  // One sign at most is skipped: "-12" has nothing after its number, while "12abc" and "+-3" do.
  if (*text == '-' || *text == '+') text++;
  while (*text >= '0' && *text <= '9') text++;
  return !AllSpace(text);
}

// A token as it can be shown: quoted, control and high bytes in hex.
struct Quoted {
  // A character takes at most four bytes, as \x and two hex digits; the 3 more are the two quotes
  // and the terminator.
  char text[GridTokenLength * 4 + 3];
};
Quoted Quote(const char* text) {
  Quoted q;
  int used = 0;
  // Holds back two bytes, so the closing quote and the terminator fit however the loop ends.
  const int room = static_cast<int>(sizeof q.text) - 2;
  q.text[used++] = '\'';
  for (; *text && used < room; text++) {
    const unsigned char c = static_cast<unsigned char>(*text);
    if (c == '\r' && used + 2 <= room) {
      q.text[used++] = '\\';
      q.text[used++] = 'r';
    } else if ((c < 32 || c >= 127) && used + 4 <= room) {
      // Size 5 is four characters and the terminator, which the next write covers. The byte must
      // be unsigned here: a negative char would print as more than two hex digits.
      used += snprintf(q.text + used, 5, "\\x%02X", c);
    } else if (c >= 32 && c < 127) {
      q.text[used++] = static_cast<char>(c);
    }
  }
  q.text[used++] = '\'';
  q.text[used] = '\0';
  return q;
}

struct CellName {
  char text[40];
};
CellName NameCell(int32_t row, int32_t column) {
  CellName name;
  snprintf(name.text, sizeof name.text, "row %d, column %d", row, column);
  return name;
}

// The enemy table's name as a person reads it.
struct TableName {
  char text[64];
};
TableName NameTable() {
  TableName name;
  snprintf(name.text, sizeof name.text, "%s", EnemyTablePath);
  for (char* c = name.text; *c; c++) {
    if (*c == '\\') *c = '/';
  }
  return name;
}

// The tile list's name as a person reads it.
TableName TileListName() {
  TableName name;
  snprintf(name.text, sizeof name.text, "%s", TileNamesPath);
  for (char* c = name.text; *c; c++) {
    if (*c == '\\') *c = '/';
  }
  return name;
}

void Say(StageCheck& check, int32_t line, int32_t row, int32_t column, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Formats into check.text, which the next finding overwrites, so a sink that keeps the text must
// copy it before returning. Row and column are -1 when a finding concerns no single cell.
void Say(StageCheck& check, int32_t line, int32_t row, int32_t column, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(check.text, sizeof check.text, format, args);
  va_end(args);
  check.findings++;
  // A line of at least 1 lets firstLine == 0 mean that nothing has been found yet.
  if (line < 1) line = 1;
  if (check.firstLine == 0) {
    check.firstLine = line;
    memcpy(check.first, check.text, sizeof check.first);
  }
  // Without a sink the finding has still been counted and the first one kept, which is what
  // TellStageCheck needs.
  if (!check.sink) return;
  StageFinding finding = {line, row, column, check.text};
  check.sink(finding, check.context);
}

// Checks no bounds and no null: callers must have tiles and stay inside the grid.
bool TileSolid(const StageCheck& check, int32_t row, int32_t column) {
  return check.tiles[row * GridColumns + column] != 0;
}

// Where an enemy's picture lies (its top-left corner on its cell): inside
// solid ground, running out of the stage, or in a pocket of ground just its
// size, with ground above it and on both sides.
void CheckEnemyGround(StageCheck& check, const GridToken& token, int32_t row, int32_t column,
                      const ObjectDef& def) {
  // Size in cells, rounded up: if TileSize were 32, a picture 40 wide would take (40 + 31) / 32 =
  // 2 cells. A size of zero or less counts as one cell.
  const int32_t wide = def.cellWidth > 0 ? (def.cellWidth + TileSize - 1) / TileSize : 1;
  const int32_t high = def.cellHeight > 0 ? (def.cellHeight + TileSize - 1) / TileSize : 1;
  const CellName at = NameCell(row, column);
  // Must come before the ground checks: once it has passed, the loops over the picture's cells
  // cannot read outside the stage.
  if (column + wide > GridColumns || row + high > StageRows) {
    Say(check, token.line, row, column,
        "enemy kind %d at %s does not fit in the stage: its picture (%d x %d) runs past %s; "
        "place it further %s",
        token.value, at.text, def.cellWidth, def.cellHeight,
        column + wide > GridColumns ? "the right end" : "the bottom row",
        column + wide > GridColumns ? "left" : "up");
    return;
  }
  if (!check.tiles) return;
  for (int32_t r = row; r < row + high; r++) {
    for (int32_t c = column; c < column + wide; c++) {
      if (!TileSolid(check, r, c)) continue;
      const CellName solid = NameCell(r, c);
      Say(check, token.line, row, column,
          "enemy kind %d at %s is inside solid ground: its picture (%d x %d) covers tile %d at "
          "%s; place it on an empty cell above the ground",
          token.value, at.text, def.cellWidth, def.cellHeight, check.tiles[r * GridColumns + c],
          solid.text);
      // One covered cell is enough; going on would repeat the finding for the other cells of the
      // same picture.
      return;
    }
  }
  // A side on the stage's edge counts as open. Starting it as false also stops its loop before it
  // reads row -1, column -1 or a column past the row's end.
  bool above = row > 0, left = column > 0, right = column + wide < GridColumns;
  for (int32_t c = column; c < column + wide && above; c++) above = TileSolid(check, row - 1, c);
  for (int32_t r = row; r < row + high && left; r++) left = TileSolid(check, r, column - 1);
  for (int32_t r = row; r < row + high && right; r++) right = TileSolid(check, r, column + wide);
  if (above && left && right) {
    Say(check, token.line, row, column,
        "enemy kind %d at %s is buried in solid ground (ground above it and on both sides): it "
        "can neither move nor be reached; place it on the ground's surface",
        token.value, at.text);
  }
}

void CheckKind(StageCheck& check, const GridToken& token, int32_t cell) {
  const int32_t kind = token.value;
  const int32_t row = cell / GridColumns, column = cell % GridColumns;
  // Nothing below the stage is placed: said where the values ran past it.
  if (kind == 0 || row >= StageRows) return;
  const CellName at = NameCell(row, column);
  const ObjectDef* def = kind > 0 ? EnemyKindRow(kind) : nullptr;
  // The second case, a row with no picture, is judged only when the kind table is there. Such a
  // kind still has a row and is placed, so it goes on to be counted below; one without a row
  // leaves at once.
  if (!def || (check.haveKindTable && def->imagePath[0] == '\0')) {
    char kinds[96];
    EnemyKindList(kinds, sizeof kinds);
    const TableName table = NameTable();
    if (!def) {
      Say(check, token.line, row, column,
          "kind number %d at %s has no row in the enemy table, %s: its kinds are %s (0 places "
          "nothing)",
          kind, at.text, table.text, kinds);
    } else {
      Say(check, token.line, row, column,
          "kind number %d at %s is not a kind of the enemy table: line %d of %s names no "
          "picture; its kinds are %s (0 places nothing)",
          kind, at.text, kind + 1, table.text, kinds);
    }
    if (!def) return;
  }
  // The game places the first MaxEnemies kinds with a table row, in file order.
  if (++check.enemies == MaxEnemies + 1) {
    // The test for equality makes this come once per file, at the first enemy over the limit,
    // though the count keeps rising.
    Say(check, token.line, row, column,
        "enemy number %d at %s and every one after it are never placed: a stage holds at most "
        "%d enemies",
        check.enemies, at.text, MaxEnemies);
  }
  if (check.enemies > MaxEnemies) return;
  CheckEnemyGround(check, token, row, column, *def);
}

// Judges one tile by its number, then by its place. The place part also notes ground and floor for
// EndStageCheck, which can tell that they are missing only after the last value.
void CheckTile(StageCheck& check, const GridToken& token, int32_t cell) {
  const int32_t tile = token.value;
  const int32_t row = cell / GridColumns, column = cell % GridColumns;
  const CellName at = NameCell(row, column);
  if ((tile < 0 || tile >= TileImages) && row < StageRows) {
    Say(check, token.line, row, column,
        "tile number %d at %s has no image: tiles are 0 (empty) or 1-255 (the cells of "
        "graph/map2.bmp)",
        tile, at.text);
  }
  if (tile > 0 && tile < TileImages && !TilePictured(tile) && row < StageRows) {
    char pictured[96];
    PicturedTileList(pictured, sizeof pictured);
    Say(check, token.line, row, column,
        "tile number %d at %s is a placeholder: graph/map2.bmp has no picture for it, so it "
        "shows as a violet checker with its number; the tiles with a picture are %s (%s names "
        "them)",
        tile, at.text, pictured, TileListName().text);
  }
  // Noted before empty tiles leave, because an empty cell here is just the one the missing floor
  // finding points to.
  if (row == StageRows - 1 && column == StartColumn) check.floorLine = token.line;
  if (tile == 0) return;
  if (row < StageRows) check.anyGround = true;
  if (column < StartLeft || column > StartRight) return;
  if (row >= StartTop && row <= StartBottom) {
    if (!check.startBlocked) {
      Say(check, token.line, row, column,
          "tile %d at %s is where the wizard starts (rows %d-%d, columns %d-%d must be empty): he "
          "would be stuck in the ground",
          tile, at.text, StartTop, StartBottom, StartLeft, StartRight);
    }
    check.startBlocked = true;
  } else if (row > StartBottom && row <= LastFloorRow) {
    // One solid cell under one of the start columns is enough to count as a floor.
    check.floorFound = true;
  }
}

// The count of the line that just ended; a blank line was said already.
void EndLine(StageCheck& check) {
  const int32_t count = check.valuesOnLine;
  // A line may hold several rows, since only the remainder matters. With rows of 20, 40 values
  // pass and 39 are reported.
  if (count % GridColumns != 0 && !check.blankLine) {
    Say(check, check.line, -1, -1,
        "the line holds %d %s; lines must hold whole rows of %d (a stray or missing comma?)", count,
        count == 1 ? "value" : "values", GridColumns);
  }
  check.valuesOnLine = 0;
  check.separatorBefore = 0;
  check.blankLine = false;
}

}  // namespace

void BeginStageCheck(StageCheck* check, StageFileKind kind, const int32_t* tiles,
                     bool haveKindTable, StageFindingSink sink, void* context) {
  // Zeroes the counters and flags that the watcher builds on, so a check can be used again after
  // this call. The tiles are kept as a pointer and must outlive the check; null skips the ground
  // checks for enemies.
  memset(check, 0, sizeof *check);
  check->kind = kind;
  check->tiles = tiles;
  check->haveKindTable = haveKindTable;
  check->sink = sink;
  check->context = context;
  check->line = 1;
  check->endLine = 1;
}

void StageCheckWatch(const GridToken& token, void* context) {
  StageCheck& check = *static_cast<StageCheck*>(context);
  if (token.line != check.line) {
    // A line's end shows only when a token with another line number arrives, so the line before is
    // closed here. Lines with comments alone hold no values and are not counted.
    if (check.valuesOnLine > 0) EndLine(check);
    check.line = token.line;
    check.separatorBefore = 0;
  }
  if (!token.empty && !AllSpace(token.text)) check.endLine = token.line;

  if (token.cut) {
    Say(check, token.line, -1, -1,
        "a value longer than %d characters is cut: %s...; a value is a whole number",
        GridTokenLength, Quote(token.text).text);
  }
  // The usual comment line has nothing before its slash and passes silently. Either way the token
  // fills no cell, so it leaves before the count goes up.
  if (token.separator == '/') {
    if (!AllSpace(token.text)) {
      Say(check, token.line, -1, -1,
          "value %s runs into a comment and is lost (no comma or line feed): put comments on "
          "lines of their own",
          Quote(token.text).text);
    }
    return;
  }
  if (token.separator == '\0') {
    if (!AllSpace(token.text)) {
      Say(check, token.line, -1, -1,
          "the last value %s has no comma or line feed after it and is lost: end the file with "
          "a line feed",
          Quote(token.text).text);
    }
    if (token.endedByFF) {
      Say(check, token.line, -1, -1,
          "a 0xFF byte ends the reading here; the rest of the file is lost: save the file as "
          "plain text");
    }
    return;
  }

  // The running count is the cell's index. Empty values take a number too, which is why a stray
  // comma shifts what follows.
  const int32_t cell = check.values++;
  check.endLine = token.line;
  // Has to be worked out before the count of the line goes up; likewise the previous separator is
  // saved before this token's replaces it.
  const bool onlyValueOfLine = check.valuesOnLine == 0 && token.separator == '\n';
  check.valuesOnLine++;
  const char before = check.separatorBefore;
  check.separatorBefore = token.separator;
  const int32_t row = cell / GridColumns, column = cell % GridColumns;
  const CellName at = NameCell(row, column);

  // Equality reports the overrun once, at the first value past the stage.
  if (cell == StageCells) {
    if (check.kind == StageTileFile) {
      Say(check, token.line, row, column,
          "values from here on lie below the stage's %d rows of %d: never drawn, yet solid "
          "where not 0; remove them",
          StageRows, GridColumns);
    } else {
      Say(check, token.line, row, column,
          "values from here on lie below the stage's %d rows of %d and place nothing; remove "
          "them",
          StageRows, GridColumns);
    }
  }
  // The order tells three cases apart: "1,2," and a line feed leaves an empty value after a comma;
  // a blank line is an empty value alone on its line; what remains is an empty value before a
  // comma, as in "1,,2".
  if (token.empty || AllSpace(token.text)) {
    if (token.separator == '\n' && before == ',') {
      Say(check, token.line, row, column,
          "a comma at the end of the line adds a 0 cell at %s and shifts the rest of the file: "
          "remove that comma",
          at.text);
    } else if (onlyValueOfLine) {
      // Keeps EndLine from reporting the same line again for holding 1 value.
      check.blankLine = true;
      Say(check, token.line, row, column,
          "a blank line adds a 0 cell at %s and shifts the rest of the file: remove the line",
          at.text);
    } else {
      Say(check, token.line, row, column,
          "an empty value adds a 0 cell at %s and shifts the rest of the file: write 0 or remove "
          "a comma",
          at.text);
    }
  } else if (!token.hasDigits) {
    Say(check, token.line, row, column,
        "%s at %s is not a number and reads as 0: write a whole number", Quote(token.text).text,
        at.text);
  } else if (HasTextAfterNumber(token.text)) {
    Say(check, token.line, row, column,
        "%s at %s reads as %d; the rest is ignored: write the number alone", Quote(token.text).text,
        at.text, token.value);
  }
  if (cell >= GridCells) return;  // the game keeps none of it
  if (check.kind == StageTileFile) {
    CheckTile(check, token, cell);
  } else {
    CheckKind(check, token, cell);
  }
}

void EndStageCheck(StageCheck* check) {
  // No later token closes the last line, so it is closed here.
  if (check->valuesOnLine > 0) EndLine(*check);
  const int32_t line = check->endLine;
  // The two findings exclude each other: a stage without ground also lacks a floor, and a blocked
  // start is reported already, so the floor is not mentioned then.
  if (check->kind == StageTileFile && !check->anyGround) {
    Say(*check, line, -1, -1,
        "the stage has no ground at all (every tile of rows 0-%d is 0): the wizard falls out at "
        "once",
        StageRows - 1);
  } else if (check->kind == StageTileFile && !check->startBlocked && !check->floorFound) {
    const CellName floor = NameCell(StageRows - 1, StartColumn);
    // floorLine is still 0 when the file ended before that cell; the last line with content stands
    // in.
    Say(*check, check->floorLine > 0 ? check->floorLine : line, StageRows - 1, StartColumn,
        "no floor under the wizard's start: columns %d-%d are empty from row %d down, so he "
        "falls out of the stage at once; put ground there (%s, say)",
        StartLeft, StartRight, StartBottom + 1, floor.text);
  }
  if (check->values < StageCells) {
    Say(*check, line, -1, -1,
        "the file ends after only %d values; a stage holds %d (%d rows of %d), so its last "
        "cells stay 0",
        check->values, StageCells, StageRows, GridColumns);
  }
}

void CheckStageText(StageCheck* check, const char* text, int32_t size) {
  // No grid is passed, as only the watcher's view of the tokens matters. BeginStageCheck must have
  // been called on the check before.
  ReadGridText(text, size, nullptr, 0, StageCheckWatch, check);
  EndStageCheck(check);
}

namespace {

// Indexes the table directly, so kind must lie within it; EnemyKindList asks for 1 to
// EnemyKindCount - 1.
bool KindPictured(int32_t kind) { return enemyKinds[kind].imagePath[0] != '\0'; }

// The numbers from `first` to `last` that `has`, as "1-16" or "1-3, 5, 9-12".
void RangeList(bool (*has)(int32_t), int32_t first, int32_t last, char* out, int32_t outSize) {
  if (!out || outSize <= 0) return;
  out[0] = '\0';
  int used = 0;
  for (int32_t n = first; n <= last; n++) {
    if (!has(n)) continue;
    int32_t end = n;
    while (end + 1 <= last && has(end + 1)) end++;
    const char* comma = used > 0 ? ", " : "";
    // If 1, 2, 3 and 5 pass, the first round writes "1-3" and sets n to 3, 4 is skipped, and the
    // next writes ", 5".
    int wrote = end == n ? snprintf(out + used, outSize - used, "%s%d", comma, n)
                         : snprintf(out + used, outSize - used, "%s%d-%d", comma, n, end);
    // snprintf returns the length it wanted, without the terminator, so a sum equal to outSize is
    // already cut off.
    if (wrote < 0 || used + wrote >= outSize) {
      // No room for all of them: end with the ones that fit, and say so.
      out[used] = '\0';
      // ", ..." is five characters, and the strict comparison leaves a byte for the terminator.
      if (used + 5 < outSize) snprintf(out + used, outSize - used, ", ...");
      return;
    }
    used += wrote;
    n = end;
  }
  if (used == 0) snprintf(out, outSize, "none");
}

}  // namespace

void EnemyKindList(char* out, int32_t outSize) {
  // Starts at 1 because kind 0 places nothing.
  RangeList(KindPictured, 1, EnemyKindCount - 1, out, outSize);
}

void PicturedTileList(char* out, int32_t outSize) {
  RangeList(TilePictured, 1, TileCount - 1, out, outSize);
}

StageCheck* FirstStageCheck(StageCheck* check, StageFileKind kind, const int32_t* tiles) {
  // Two bits per stage, kept below the sign bit: stage 14 gives 29 and passes, stage 15 gives 31
  // and gets no check. Null means the caller reads the file unwatched.
  if (stageNumber < 0 || 2 * stageNumber + 1 >= 31) return nullptr;
  // With stage 3, a kind of value 0 uses bit 6 and one of value 1 uses bit 7.
  const int32_t bit = 1 << (2 * stageNumber + kind);
  if (stageFilesChecked & bit) return nullptr;
  stageFilesChecked |= bit;
  BeginStageCheck(check, kind, tiles, true, nullptr, nullptr);
  return check;
}

// Accepts the null that FirstStageCheck returns for a file already checked. Call it after the
// reading is done, since it closes the check itself.
void TellStageCheck(const char* path, StageCheck* check) {
  if (!check) return;
  EndStageCheck(check);
  if (check->findings == 0) return;
  // The extra 96 bytes hold the tail with its two numbers, at most 70 characters.
  char line[sizeof check->first + 96];
  if (check->findings == 1) {
    snprintf(line, sizeof line, "%s", check->first);
  } else {
    snprintf(line, sizeof line, "%s (and %d more: spellrun --check-stages %d lists them)",
             check->first, check->findings - 1, stageNumber);
  }
  ReportDataFileLine(path, check->firstLine, line);
}

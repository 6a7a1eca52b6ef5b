// The fairness check's input and report: see report.h.
#include "tools/playtest/report.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/player_file.h"
#include "world/world.h"

namespace {

// What the input holds, token by token, as the game's reader sees it.
struct InputCheck {
  // Counts only tokens ended by a comma or a line feed, so text cut off by a comment or by the end
  // of the input adds nothing.
  int32_t values = 0;
  std::string fault;  // the first token that is not a whole number, said
};

bool Blank(const char* text) {
  for (; *text; text++) {
    if (!std::isspace(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

// A whole number with nothing but white space around it (a CR LF line's CR).
bool WholeNumber(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) text++;
  if (*text == '-' || *text == '+') text++;
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  while (std::isdigit(static_cast<unsigned char>(*text))) text++;
  return Blank(text);
}

std::string Quoted(const char* text) {
  // One byte can take four characters on screen, as 0x1B becomes \x1B, hence four times the token
  // length and a little spare.
  char shown[4 * GridTokenLength + 8];
  EscapeForTerminal(text, static_cast<int>(std::strlen(text)), shown, sizeof shown);
  return std::string("'") + shown + "'";
}

void WatchInput(const GridToken& token, void* context) {
  InputCheck& check = *static_cast<InputCheck*>(context);
  const std::string line = "line " + std::to_string(token.line);
  if (token.separator == ',' || token.separator == '\n') check.values++;
  // The first fault is kept, so the message names the earliest bad line; the count above still
  // runs on.
  if (!check.fault.empty()) return;
  // The end of the input also arrives as a token. A file ending in a line feed leaves it blank,
  // which is accepted; "hello" with no line feed is a fault.
  if (token.separator == '\0') {
    if (token.endedByFF) {
      check.fault = line + ": a 0xFF byte, which is not text";
    } else if (!Blank(token.text)) {
      check.fault = line + ": the last value " + Quoted(token.text) + " has no line feed after it";
    }
  } else if (token.separator == '/') {
    // Blank text before the slash is a comment on its own line; "3/ a note" would leave 3
    // uncounted, so it is refused by name.
    if (!Blank(token.text))
      check.fault = line + ": the value " + Quoted(token.text) + " runs into a comment";
  } else if (!WholeNumber(token.text)) {
    check.fault = line + ": " +
                  (Blank(token.text) ? std::string("an empty value (a stray comma?)")
                                     : Quoted(token.text) + " is not a whole number");
  }
}

}  // namespace

bool ReadStagePair(const std::string& text, std::vector<int32_t>& grids, std::string& why) {
  // Sized before any refusal, so the caller gets a full pair of grids, zeros where nothing was
  // read.
  grids.assign(2 * StageCells, 0);
  // Comes before the casts to int32_t below, which a larger size could overflow.
  if (text.size() > FairnessMaxInput) {
    why = "the input is larger than " + std::to_string(FairnessMaxInput) +
          " bytes (1 MiB); a stage pair in the stage files' format is about 11 KB";
    return false;
  }
  if (text.empty()) {
    why = "no stage came on the standard input";
    return false;
  }
  InputCheck check;
  ReadGridText(text.data(), static_cast<int32_t>(text.size()), grids.data(),
               static_cast<int32_t>(grids.size()), WatchInput, &check);
  // Reported ahead of the count, since a malformed token often spoils the count too and its line
  // number says more.
  if (!check.fault.empty()) {
    why = "the input is not a stage pair in the stage files' format: " + check.fault;
    return false;
  }
  // The callback sees values past the grids' capacity as well, so one extra value gives 5161 and
  // is refused, not dropped.
  if (check.values != 2 * StageCells) {
    why = "the input holds " + std::to_string(check.values) + " values, not a stage pair's " +
          std::to_string(2 * StageCells) + ": the tiles' " + std::to_string(StageRows) +
          " rows of " + std::to_string(GridColumns) + ", then the enemies' " +
          std::to_string(StageRows) + " rows (one stage file alone holds " +
          std::to_string(StageCells) + ")";
    return false;
  }
  return true;
}

namespace {

bool Floor(int32_t row, int32_t column) {
  auto solid = [](int32_t r, int32_t c) { return tileGrid[r * GridColumns + c] != 0; };
  // The test on row comes first because the cells one and two rows up are read; without it rows 0
  // and 1 would index before the grid.
  return row >= 2 && solid(row, column) && !solid(row - 1, column) && !solid(row - 2, column);
}

int32_t ColumnOf(float x) {
  // Clamped because callers index tileGrid with the result, and a fall may lie beyond either side.
  const int32_t column = static_cast<int32_t>(x) / TileSize;
  return column < 0 ? 0 : column >= GridColumns ? GridColumns - 1 : column;
}

// Nothing solid in the column from the player's row down: he is falling
// out of the stage.
bool OverAPit(float x, float y) {
  const int32_t column = ColumnOf(x);
  int32_t row = static_cast<int32_t>(y) / TileSize;
  // A player above the stage is checked from row 0; one below it skips the loop and counts as over
  // a pit.
  for (row = row < 0 ? 0 : row; row < StageRows; row++) {
    if (tileGrid[row * GridColumns + column] != 0) return false;
  }
  return true;
}

}  // namespace

Placed PlaceInStage(float x, float y, float* placeX, float* placeY) {
  *placeX = x;
  *placeY = y;
  const float bottom = static_cast<float>(StageRows * TileSize);
  // Height alone does not decide: at x 1300, y 300 with columns 40-47 empty, the player is still
  // in the air but already counts as fallen.
  if (y < bottom && !OverAPit(x, y)) return Placed::Inside;
  // Columns go leftwards from the fall and rows upwards from the bottom, so the nearest column
  // wins, then its lowest floor. A fall at x 1300 starts in column 40, finds row 15 in column 39,
  // and gives x 39 * 32 + 16 = 1264 and y 456, just above the floor.
  for (int32_t c = ColumnOf(x); c >= 0; c--) {
    for (int32_t row = StageRows - 1; row >= 2; row--) {
      if (!Floor(row, c)) continue;
      *placeX = static_cast<float>(c * TileSize + TileSize / 2);
      *placeY = static_cast<float>(row * TileSize - PlayerHitBottom - 1);
      return Placed::AtTheEdge;
    }
  }
  // Only a fall below the stage is lifted, to 640 - 16 = 624 in row 19; over a pit but still
  // inside, y stays as it was.
  if (y >= bottom) *placeY = bottom - TileSize / 2;
  return Placed::AtTheBottom;
}

std::string WhyStopped(const std::string& searchSays, float x, float placeX, float placeY,
                       Placed placed) {
  if (placed == Placed::Inside) return searchSays;
  // Taken from the fall's own x, not the mark's, since a mark at the edge stands outside the pit.
  // The range then widens both ways over empty bottom-row cells, from 40 to 40-47.
  const int32_t column = ColumnOf(x);
  int32_t from = column, to = column;
  auto open = [](int32_t c) { return tileGrid[(StageRows - 1) * GridColumns + c] == 0; };
  while (from > 0 && open(from - 1)) from--;
  while (to + 1 < GridColumns && open(to + 1)) to++;
  // This is the row the player's position is in, not the floor's: y 456 gives row 14 above a floor
  // in row 15.
  const int32_t markColumn = ColumnOf(placeX), markRow = static_cast<int32_t>(placeY) / TileSize;
  char text[320];
  if (placed == Placed::AtTheEdge) {
    std::snprintf(text, sizeof text,
                  "fell into the pit at columns %d-%d, jumping from the edge at column %d, row "
                  "%d (the mark)",
                  from, to, markColumn, markRow);
  } else {
    std::snprintf(text, sizeof text,
                  "fell into the pit at columns %d-%d, with no floor on its left to jump from "
                  "(the mark: where he fell, column %d, row %d)",
                  from, to, markColumn, markRow);
  }
  return text;
}

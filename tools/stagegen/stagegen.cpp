// stagegen: turns the ASCII stage drawings in maps/ into the game's stage and
// enemy placement files.
//
//   stagegen SOURCE_DIR MAPDATA_DIR ENEMY_TABLE [--check | --draw]
//
// SOURCE_DIR holds legend.txt (which character is which tile or enemy) and
// maps/stageN.txt (one drawing of 20 lines of 129 characters per stage; lines
// of digits and spaces alone are column rulers and are skipped; a 'cells'
// section after the map lists each cell the legend cannot express, as
// "tile ROW COLUMN N" or "enemy ROW COLUMN KIND"). For every drawing it
// writes MAPDATA_DIR/stageN.txt and enemyposN.txt. With --check it writes
// nothing and fails when a file in MAPDATA_DIR differs from what it would
// write, or a drawing from what --draw would write, so a drawing and its
// stage files that drift apart are caught by the tests.
//
// The stage files are the source (the stage editor, spellrun --edit, edits
// them); the drawings are their readable, diffable view. --draw writes each
// drawing from its stage files: for every cell the legend character whose
// auto-tiling gives its tile (the drawing's own character where it still
// does), and the cells no character gives in the 'cells' section. The
// drawing's comment lines and theme are kept, and the files it generates
// are the stage files exactly.
//
// The files it would write go through the game's own stage checker (the one
// `spellrun --check-stages` runs), so a drawing with no floor under the
// start or an enemy inside the ground is refused, each finding named by the
// drawing's file and line. ENEMY_TABLE (enemydata1.csv) gives the enemy kinds
// and their sizes; its own rows are checked too. Every message reads
// FILE:LINE: what is wrong, and what to do.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "world/world.h"

namespace {

constexpr int Columns = GridColumns;
constexpr int Rows = StageRows;

// How one drawing character becomes tiles: a family of ground tiles
// (world/world.h), the same rule the stage editor paints with. A cell is a
// "top" when the cell above holds another character, "under" when the cell
// below does (and it is not the bottom row), and open on a side when its
// neighbour there differs (the stage's left and right ends count as the same
// character).
using TileRule = TileFamily;

struct LegendEnemy {
  int kind = 0;
  std::string creature;
};

struct Legend {
  std::string path;
  std::map<char, TileRule> tiles;
  std::map<char, LegendEnemy> enemies;
  std::string characters;  // every character it knows, for the messages
};

struct EnemyKind {
  bool filled = false;
  int hitPoints = 0, cellWidth = 0, cellHeight = 0;
  int hitLeft = 0, hitRight = 0, hitTop = 0, hitBottom = 0;
  int movePattern = 0, firePattern = 0, shotMagic = 0;
};

int errors = 0;

void Fail(const std::string& where, const std::string& what) {
  if (errors < 30) std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  errors++;
}

std::string At(const std::string& path, int line) { return path + ":" + std::to_string(line); }

// Legend lines starting with '#' are comments ('#' is also a drawing
// character, so there are no comments at the end of a line).
std::string StripComment(const std::string& line) {
  return !line.empty() && line[0] == '#' ? "" : line;
}

bool ReadLegend(const std::string& path, Legend& legend) {
  legend.path = path;
  std::ifstream in(path);
  if (!in) {
    Fail(path, "cannot open");
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    number++;
    std::istringstream words(StripComment(line));
    std::string kind, symbol;
    if (!(words >> kind)) continue;
    std::string where = At(path, number);
    if (!(words >> symbol) || symbol.size() != 1) {
      Fail(where, "expected one character after '" + kind + "'");
      continue;
    }
    char c = symbol[0];
    if (legend.tiles.count(c) || legend.enemies.count(c) || c == '.' || c == ' ') {
      Fail(where, std::string("character '") + c + "' is defined twice ('.' and ' ' are empty)");
      continue;
    }
    if (c >= '0' && c <= '9') {
      Fail(where, "digits mark the column rulers; choose another character");
      continue;
    }
    if (kind == "tile") {
      TileRule rule;
      char why[160];
      std::string rest;
      std::getline(words, rest);
      if (!ParseTileFamily((std::string(1, c) + " " + rest).c_str(), &rule, why, sizeof why)) {
        Fail(where, why);
        continue;
      }
      legend.tiles[c] = rule;
      legend.characters += c;
    } else if (kind == "enemy") {
      LegendEnemy enemy;
      if (!(words >> enemy.kind) || enemy.kind < 1 || enemy.kind >= EnemyKindCount) {
        Fail(where, "an enemy needs a kind number 1 to " + std::to_string(EnemyKindCount - 1));
        continue;
      }
      std::getline(words >> std::ws, enemy.creature);
      legend.enemies[c] = enemy;
      legend.characters += c;
    } else {
      Fail(where, "unknown entry '" + kind + "' (tile or enemy)");
    }
  }
  return true;
}

// "the legend (tools/stagegen/legend.txt) knows ..." for a message.
std::string KnownCharacters(const Legend& legend) {
  std::string tiles, enemies;
  for (const auto& [c, rule] : legend.tiles) tiles += c;
  for (const auto& [c, enemy] : legend.enemies) enemies += c;
  return "'.' or ' ' for empty, the tiles " + tiles + " and the enemies " + enemies + " (" +
         legend.path + ")";
}

// Reads the enemy table the way the game lines it up: row k is line k + 1,
// the image path first, then 14 numbers.
std::vector<EnemyKind> ReadEnemyTable(const std::string& path) {
  std::vector<EnemyKind> kinds(EnemyKindCount);
  std::ifstream in(path);
  if (!in) {
    Fail(path, "cannot open");
    return kinds;
  }
  std::string line;
  for (int row = 0; row < EnemyKindCount && std::getline(in, line); row++) {
    std::vector<std::string> fields;
    std::stringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) fields.push_back(cell);
    if (fields.size() < 15) continue;
    EnemyKind& k = kinds[row];
    auto field = [&](int i) { return std::atoi(fields[i].c_str()); };
    k.filled = true;
    k.hitPoints = field(1);
    k.hitLeft = field(6);
    k.hitRight = field(7);
    k.hitTop = field(8);
    k.hitBottom = field(9);
    k.cellWidth = field(10);
    k.cellHeight = field(11);
    k.movePattern = field(12);
    k.firePattern = field(13);
    k.shotMagic = field(14);
  }
  return kinds;
}

// The table itself: numbers the rules know, hit boxes inside the picture with
// the feet on its bottom row (so a kind placed above a floor stands on it),
// and between the kinds every movement and every fire pattern.
void CheckEnemyTable(const std::string& path, const std::vector<EnemyKind>& kinds) {
  bool moves[5] = {}, fires[5] = {};
  for (int k = 1; k < static_cast<int>(kinds.size()); k++) {
    const EnemyKind& e = kinds[k];
    if (!e.filled) continue;
    std::string where = At(path, k + 1) + ": kind " + std::to_string(k);
    if (e.hitPoints <= 0) Fail(where, "needs hit points above 0 (second field)");
    if (e.movePattern < 0 || e.movePattern > 4) Fail(where, "movement pattern is 0 to 4");
    if (e.firePattern < 0 || e.firePattern > 4) Fail(where, "fire pattern is 0 to 4");
    if (e.shotMagic < 0 || e.shotMagic > 7) Fail(where, "magic kind is 0 to 7");
    if (e.cellWidth <= 0 || e.cellHeight <= 0) Fail(where, "needs a cell size");
    if (e.hitLeft >= e.hitRight || e.hitTop >= e.hitBottom || -e.hitLeft > e.cellWidth / 2 ||
        e.hitRight > e.cellWidth / 2 || -e.hitTop > e.cellHeight / 2)
      Fail(where, "hit box must lie inside the picture");
    if (e.hitBottom != e.cellHeight / 2)
      Fail(where, "hit box bottom must be half the cell height (feet on the floor)");
    if (e.movePattern >= 0 && e.movePattern <= 4) moves[e.movePattern] = true;
    if (e.firePattern >= 0 && e.firePattern <= 4) fires[e.firePattern] = true;
  }
  for (int p = 0; p <= 4; p++) {
    if (!moves[p]) Fail(path, "no kind uses movement pattern " + std::to_string(p));
    if (!fires[p]) Fail(path, "no kind uses fire pattern " + std::to_string(p));
  }
}

struct Stage {
  std::string path;
  int number = 0;
  std::string theme;
  int themeLine = 0, mapLine = 0;
  std::vector<std::string> rows;
  std::vector<int> rowLines;          // the file line of each row
  std::vector<std::string> comments;  // the '#' lines before the theme, kept by --draw
  struct Override {
    bool enemy;
    int row, column, value;
  };
  std::vector<Override> overrides;  // the 'cells' section

  char At(int r, int c) const {
    if (r < 0 || r >= static_cast<int>(rows.size()) || c < 0 ||
        c >= static_cast<int>(rows[r].size()))
      return '.';
    return rows[r][c];
  }
  int LineOf(int row) const {
    return row >= 0 && row < static_cast<int>(rowLines.size()) ? rowLines[row] : mapLine;
  }
};

// A column ruler: digits and spaces only, at least one digit.
bool IsRuler(const std::string& line) {
  bool digit = false;
  for (char c : line) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != ' ') {
      return false;
    }
  }
  return digit;
}

bool ReadStage(const std::string& path, int number, Stage& stage) {
  std::ifstream in(path);
  if (!in) return false;
  stage.path = path;
  stage.number = number;
  std::string line;
  bool inMap = false;
  int lineNumber = 0;
  bool inCells = false;
  while (std::getline(in, line)) {
    lineNumber++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inCells) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string what, extra;
      Stage::Override cell{};
      if (!(words >> what >> cell.row >> cell.column >> cell.value) || (words >> extra) ||
          (what != "tile" && what != "enemy") || cell.row < 0 || cell.row >= Rows ||
          cell.column < 0 || cell.column >= Columns || cell.value < 0 ||
          cell.value > (what == "tile" ? 255 : EnemyKindCount - 1)) {
        Fail(At(path, lineNumber),
             "expected 'tile ROW COLUMN N' (N 0 to 255) or 'enemy ROW COLUMN KIND' (KIND 0 to " +
                 std::to_string(EnemyKindCount - 1) + "), rows 0-19 and columns 0-128");
        continue;
      }
      cell.enemy = what == "enemy";
      stage.overrides.push_back(cell);
      continue;
    }
    if (inMap) {
      if (IsRuler(line)) continue;
      if (line.empty() && stage.rows.size() == Rows) continue;
      if (line == "cells" && stage.rows.size() == Rows) {
        inCells = true;
        continue;
      }
      stage.rows.push_back(line);
      stage.rowLines.push_back(lineNumber);
      continue;
    }
    if (!line.empty() && line[0] == '#' && stage.themeLine == 0) stage.comments.push_back(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("theme ", 0) == 0) {
      stage.theme = line.substr(6);
      stage.themeLine = lineNumber;
    } else if (line == "map") {
      inMap = true;
      stage.mapLine = lineNumber;
    } else {
      Fail(At(path, lineNumber), "expected 'theme ...' or 'map'");
    }
  }
  if (stage.mapLine == 0) {
    Fail(At(path, lineNumber > 0 ? lineNumber : 1),
         "no 'map' line: the drawing's 20 lines follow a line that reads map");
    return true;
  }
  if (stage.rows.size() != Rows) {
    const int last = stage.rows.empty() ? stage.mapLine : stage.rowLines.back();
    Fail(At(path, stage.rows.size() > Rows ? stage.rowLines[Rows] : last),
         "the map has " + std::to_string(stage.rows.size()) + " rows, not " + std::to_string(Rows) +
             ": one line of " + std::to_string(Columns) +
             " characters per row after the 'map' line (" +
             (stage.rows.size() > Rows ? "remove the lines from here on" : "add the missing rows") +
             ")");
  }
  // A row of the wrong length is said, and its cells that are there are
  // still drawn and checked, so one short row hides nothing after it.
  for (size_t r = 0; r < stage.rows.size() && r < Rows; r++) {
    const int size = static_cast<int>(stage.rows[r].size());
    if (size != Columns)
      Fail(At(path, stage.rowLines[r]),
           "row " + std::to_string(r) + " has " + std::to_string(size) + " characters, not " +
               std::to_string(Columns) + ": " +
               (size + 1 == Columns
                    ? "column " + std::to_string(size) + " is missing and stays empty"
                : size < Columns ? "columns " + std::to_string(size) + "-" +
                                       std::to_string(Columns - 1) + " are missing and stay empty"
                                 : "columns " + std::to_string(Columns) + " and on are ignored") +
               "; the rulers above and below the map count the columns");
  }
  if (stage.theme.find('/') != std::string::npos)
    Fail(At(path, stage.themeLine),
         "the theme may not hold '/' (it starts a comment in the game's files)");
  return true;
}

int PickTile(const TileRule& t, const Stage& stage, int r, int c) {
  const char ch = stage.At(r, c);
  return PickFamilyTile(t, r > 0 && stage.At(r - 1, c) == ch,
                        r + 1 < Rows && stage.At(r + 1, c) == ch, c > 0 && stage.At(r, c - 1) == ch,
                        c + 1 < Columns && stage.At(r, c + 1) == ch, r, c);
}

// The families of mapdata/tiles.txt, the ground's characters, beside the
// legend's own.
void ReadFamilies(const std::string& path, Legend& legend) {
  std::ifstream in(path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    number++;
    if (line.rfind("family ", 0) != 0) continue;
    TileRule rule;
    char why[160];
    if (!ParseTileFamily(line.c_str() + 7, &rule, why, sizeof why)) {
      Fail(At(path, number), why);
      continue;
    }
    if (legend.tiles.count(rule.symbol) || legend.enemies.count(rule.symbol)) {
      Fail(At(path, number), std::string("character '") + rule.symbol + "' is defined twice");
      continue;
    }
    legend.tiles[rule.symbol] = rule;
    legend.characters += rule.symbol;
  }
}

void Build(const Stage& stage, const Legend& legend, std::vector<int>& tiles,
           std::vector<int>& placement) {
  tiles.assign(Columns * Rows, 0);
  placement.assign(Columns * Rows, 0);
  const int rows = std::min<int>(Rows, static_cast<int>(stage.rows.size()));
  for (int r = 0; r < rows; r++) {
    const int columns = std::min<int>(Columns, static_cast<int>(stage.rows[r].size()));
    for (int c = 0; c < columns; c++) {
      char ch = stage.At(r, c);
      if (ch == '.' || ch == ' ') continue;
      auto tile = legend.tiles.find(ch);
      if (tile != legend.tiles.end()) {
        tiles[r * Columns + c] = PickTile(tile->second, stage, r, c);
        continue;
      }
      auto enemy = legend.enemies.find(ch);
      if (enemy == legend.enemies.end()) {
        Fail(At(stage.path, stage.LineOf(r)), "row " + std::to_string(r) + ", column " +
                                                  std::to_string(c) + ": unknown character '" + ch +
                                                  "'; the legend knows " + KnownCharacters(legend));
        continue;
      }
      placement[r * Columns + c] = enemy->second.kind;
    }
  }
  for (const Stage::Override& cell : stage.overrides) {
    (cell.enemy ? placement : tiles)[cell.row * Columns + cell.column] = cell.value;
  }
}

std::string Render(const std::vector<int>& grid, const std::string& title, int number,
                   const char* what) {
  std::string out;
  out += "/ Stage " + std::to_string(number) + ": " + title + "\n";
  out += std::string("/ ") + what + ", 129 x 20. Drawn in tools/stagegen/maps/stage" +
         std::to_string(number) + ".txt (stagegen --draw writes it from this file).\n";
  // The game's stage writer writes the rows after the comment lines.
  const StageFileParts parts = {out.data(), static_cast<int32_t>(out.size()), nullptr, 0};
  std::vector<char> text(static_cast<size_t>(StageFileTextMost(parts)));
  std::vector<int32_t> cells(grid.begin(), grid.end());
  const int32_t size =
      WriteStageFile(parts, cells.data(), text.data(), static_cast<int32_t>(text.size()));
  return std::string(text.data(), static_cast<size_t>(size));
}

// The game's stage checker over the files the drawing makes, each finding
// named by the drawing's line of its row (the drawing's 'map' line when it
// has no row).
struct DrawingFindings {
  const Stage* stage;
  const Legend* legend;
};

void SayDrawingFinding(const StageFinding& finding, void* context) {
  const DrawingFindings& d = *static_cast<DrawingFindings*>(context);
  std::string text = finding.text;
  const char ch = d.stage->At(finding.row, finding.column);
  auto enemy = d.legend->enemies.find(ch);
  if (finding.row >= 0 && enemy != d.legend->enemies.end()) {
    text += " (drawn as '" + std::string(1, ch) + "'";
    if (!enemy->second.creature.empty()) text += ", " + enemy->second.creature;
    text += ")";
  }
  Fail(At(d.stage->path, d.stage->LineOf(finding.row)), text);
}

void CheckAsTheGameWould(const Stage& stage, const Legend& legend, const std::string& tileText,
                         const std::string& placementText) {
  DrawingFindings context = {&stage, &legend};
  static int32_t tiles[GridCells];
  std::fill(std::begin(tiles), std::end(tiles), 0);
  StageCheck check;
  BeginStageCheck(&check, StageTileFile, nullptr, true, SayDrawingFinding, &context);
  ReadGridText(tileText.data(), static_cast<int32_t>(tileText.size()), tiles, GridCells,
               StageCheckWatch, &check);
  EndStageCheck(&check);
  BeginStageCheck(&check, StagePlacementFile, tiles, true, SayDrawingFinding, &context);
  CheckStageText(&check, placementText.data(), static_cast<int32_t>(placementText.size()));
}

bool SameAsFile(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str() == text;
}

// Written beside and renamed over, so an interrupted run never leaves half a
// stage file.
bool WriteFile(const std::string& path, const std::string& text) {
  const std::string partial = path + ".new";
  {
    std::ofstream out(partial, std::ios::binary);
    out << text;
    out.flush();
    if (!out) {
      std::remove(partial.c_str());
      return false;
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

// ---- drawing a stage from its files (--draw) ----

// Every tile a legend character's auto-tiling can give.
std::vector<int> TilesOf(const TileRule& t) {
  return {t.top,  t.topLeft, t.topRight,  t.topBoth,    t.inner,    t.left,       t.right,
          t.both, t.under,   t.underLeft, t.underRight, t.sprinkle, t.topSprinkle};
}

bool Gives(const TileRule& t, int tile) {
  const std::vector<int> tiles = TilesOf(t);
  return std::find(tiles.begin(), tiles.end(), tile) != tiles.end();
}

// Whether the drawing's cell gives the stage's tile there.
bool Right(const Stage& draft, const Legend& legend, const std::vector<int>& tiles, int r, int c) {
  const int wanted = tiles[r * Columns + c];
  auto rule = legend.tiles.find(draft.At(r, c));
  if (rule == legend.tiles.end()) return wanted == 0;
  return PickTile(rule->second, draft, r, c) == wanted;
}

int WrongAround(const Stage& draft, const Legend& legend, const std::vector<int>& tiles, int r,
                int c) {
  int wrong = 0;
  for (int dr = -1; dr <= 1; dr++) {
    for (int dc = -1; dc <= 1; dc++) {
      const int rr = r + dr, cc = c + dc;
      if (rr >= 0 && rr < Rows && cc >= 0 && cc < Columns)
        wrong += !Right(draft, legend, tiles, rr, cc);
    }
  }
  return wrong;
}

// Column rulers: the tens over the units (under the map: the units first).
std::string TensRuler() {
  std::string line;
  for (int c = 0; c < Columns; c += 10) {
    std::string tens = std::to_string(c / 10);
    line += tens + std::string(c + 10 < Columns ? 10 - tens.size() : 0, ' ');
  }
  return line;
}
std::string UnitsRuler() {
  std::string line;
  for (int c = 0; c < Columns; c++) line += static_cast<char>('0' + c % 10);
  return line;
}

// The drawing of a stage's grids, beginning from `old` (its comments, theme
// and characters); false when it cannot give the grids back exactly.
bool DrawStage(const Stage& old, const Legend& legend, const std::vector<int>& tiles,
               const std::vector<int>& placement, int number, const std::string& theme,
               std::string& text) {
  Stage draft;
  draft.rows.assign(Rows, std::string(Columns, '.'));
  std::map<int, char> letters;  // enemy kind -> its letter
  for (const auto& [c, enemy] : legend.enemies) letters.emplace(enemy.kind, c);
  for (int r = 0; r < Rows; r++) {
    for (int c = 0; c < Columns; c++) {
      const int tile = tiles[r * Columns + c], kind = placement[r * Columns + c];
      char& ch = draft.rows[r][c];
      if (tile == 0) {
        if (kind != 0 && letters.count(kind)) ch = letters[kind];
        continue;
      }
      auto own = legend.tiles.find(old.At(r, c));
      if (own != legend.tiles.end() && Gives(own->second, tile)) {
        ch = own->first;
        continue;
      }
      for (const auto& [candidate, rule] : legend.tiles) {
        if (Gives(rule, tile)) {
          ch = candidate;
          break;
        }
      }
    }
  }
  // Each cell the auto-tiling gets wrong tries every character that could
  // give its tile (any tile character, when none can), keeping the one that
  // leaves the fewest wrong cells around it.
  for (int pass = 0; pass < 8; pass++) {
    bool changed = false;
    for (int r = 0; r < Rows; r++) {
      for (int c = 0; c < Columns; c++) {
        const int tile = tiles[r * Columns + c];
        if (tile == 0 || Right(draft, legend, tiles, r, c)) continue;
        bool any = false;
        for (const auto& [candidate, rule] : legend.tiles) any |= Gives(rule, tile);
        char& ch = draft.rows[r][c];
        char best = ch;
        int fewest = WrongAround(draft, legend, tiles, r, c);
        for (const auto& [candidate, rule] : legend.tiles) {
          if (any && !Gives(rule, tile)) continue;
          ch = candidate;
          const int wrong = WrongAround(draft, legend, tiles, r, c);
          if (wrong < fewest) fewest = wrong, best = candidate;
        }
        changed |= ch != best || best != draft.rows[r][c];
        ch = best;
      }
    }
    if (!changed) break;
  }
  for (int r = 0; r < Rows; r++) {
    for (int c = 0; c < Columns; c++) {
      const int tile = tiles[r * Columns + c], kind = placement[r * Columns + c];
      if (!Right(draft, legend, tiles, r, c)) draft.overrides.push_back({false, r, c, tile});
      if (kind != 0 && (tile != 0 || !letters.count(kind)))
        draft.overrides.push_back({true, r, c, kind});
    }
  }
  std::vector<int> gotTiles, gotPlacement;
  Build(draft, legend, gotTiles, gotPlacement);
  if (gotTiles != tiles || gotPlacement != placement) return false;

  text.clear();
  if (old.comments.empty()) {
    text +=
        "# Stage " + std::to_string(number) + ", drawn by stagegen --draw from its stage files.\n";
  }
  for (const std::string& line : old.comments) text += line + "\n";
  text += "theme " + theme + "\nmap\n" + TensRuler() + "\n" + UnitsRuler() + "\n";
  for (const std::string& row : draft.rows) text += row + "\n";
  text += UnitsRuler() + "\n" + TensRuler() + "\n";
  if (!draft.overrides.empty()) {
    text += "cells\n# What the legend cannot draw: a tile or an enemy of its own in a cell.\n";
    for (const Stage::Override& cell : draft.overrides) {
      text += std::string(cell.enemy ? "enemy " : "tile ") + std::to_string(cell.row) + " " +
              std::to_string(cell.column) + " " + std::to_string(cell.value) + "\n";
    }
  }
  return true;
}

// A stage file's 20 rows, read as the game reads them; false when it is not there.
bool ReadGrid(const std::string& path, std::vector<int>& grid, std::string* firstLine) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::vector<int32_t> cells(GridCells, 0);
  ReadGridText(text.data(), static_cast<int32_t>(text.size()), cells.data(), GridCells);
  grid.assign(cells.begin(), cells.begin() + StageCells);
  if (firstLine) *firstLine = text.substr(0, text.find('\n'));
  return true;
}

// The theme a stage file's first line names: "/ Stage N: THEME".
std::string ThemeOfFile(const std::string& firstLine) {
  const size_t colon = firstLine.find(": ");
  return firstLine.rfind("/ Stage ", 0) == 0 && colon != std::string::npos
             ? firstLine.substr(colon + 2)
             : "Stage of the editor";
}

// The drawing the stage files of stage n make, beside the drawing there now.
bool DrawingOfFiles(const std::string& source, const std::string& out, int n, const Legend& legend,
                    std::string& path, std::string& text) {
  path = source + "/maps/stage" + std::to_string(n) + ".txt";
  std::vector<int> tiles, placement;
  std::string firstLine;
  if (!ReadGrid(out + "/stage" + std::to_string(n) + ".txt", tiles, &firstLine) ||
      !ReadGrid(out + "/enemypos" + std::to_string(n) + ".txt", placement, nullptr)) {
    return false;
  }
  Stage old;
  const int errorsBefore = errors;
  if (!ReadStage(path, n, old)) old = Stage{};
  errors = errorsBefore;  // a broken drawing is replaced, not judged
  const std::string theme = old.theme.empty() ? ThemeOfFile(firstLine) : old.theme;
  if (!DrawStage(old, legend, tiles, placement, n, theme, text)) {
    Fail(path, "the drawing cannot give the stage files back exactly (a fault of stagegen)");
    return false;
  }
  return true;
}

// The game's reader fills enemyKinds from the data folder above the table's.
void LoadKindsAsTheGameDoes(const std::string& table) {
  std::string root = table;
  for (int up = 0; up < 2; up++) {
    size_t slash = root.find_last_of('/');
    root = slash == std::string::npos ? "." : root.substr(0, slash);
  }
  HeadlessReset();
  HeadlessSetRecording(false);
  SetDataRoot(root.c_str());
  ReadEnemyKinds(false);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 5 ? argv[4] : "";
  if (argc < 4 || argc > 5 || (argc == 5 && mode != "--check" && mode != "--draw")) {
    std::fprintf(stderr, "usage: stagegen SOURCE_DIR MAPDATA_DIR ENEMY_TABLE [--check | --draw]\n");
    return 2;
  }
  std::string source = argv[1], out = argv[2], table = argv[3];
  bool check = mode == "--check";
  Legend legend;
  ReadLegend(source + "/legend.txt", legend);
  ReadFamilies(out + "/tiles.txt", legend);
  std::vector<EnemyKind> kinds = ReadEnemyTable(table);
  CheckEnemyTable(table, kinds);
  LoadKindsAsTheGameDoes(table);
  if (mode == "--draw") {
    int drawn = 0;
    for (int n = 1; n <= 99 && errors == 0; n++) {
      std::string path, text;
      if (!DrawingOfFiles(source, out, n, legend, path, text)) continue;
      if (!SameAsFile(path, text) && !WriteFile(path, text)) Fail(path, "cannot write");
      drawn++;
    }
    if (errors) return 1;
    std::printf("stagegen: %d drawing(s) written from %s\n", drawn, out.c_str());
    return 0;
  }
  int stages = 0, stale = 0;
  std::vector<std::pair<std::string, std::string>> writes;  // made only when all is well
  for (int n = 1; n <= 99; n++) {
    std::string path = source + "/maps/stage" + std::to_string(n) + ".txt";
    Stage stage;
    if (!ReadStage(path, n, stage)) continue;
    stages++;
    std::vector<int> tiles, placement;
    Build(stage, legend, tiles, placement);
    std::string files[2][2] = {
        {out + "/stage" + std::to_string(n) + ".txt", Render(tiles, stage.theme, n, "Tile map")},
        {out + "/enemypos" + std::to_string(n) + ".txt",
         Render(placement, stage.theme, n, "Enemy placement (enemy kind numbers)")}};
    CheckAsTheGameWould(stage, legend, files[0][1], files[1][1]);
    for (auto& file : files) {
      if (check) {
        if (!SameAsFile(file[0], file[1])) {
          std::fprintf(stderr,
                       "%s and its drawing %s differ: after editing the stage, write the "
                       "drawing (cmake --build <build folder> --target drawings); after editing "
                       "the drawing, write the stage files (--target stages)\n",
                       file[0].c_str(), path.c_str());
          stale++;
        }
        continue;
      }
      writes.emplace_back(file[0], file[1]);
    }
    // In step with its files, the drawing is also the one they draw.
    std::string drawingPath, drawing;
    if (check && errors == 0 && stale == 0 &&
        DrawingOfFiles(source, out, n, legend, drawingPath, drawing) &&
        !SameAsFile(drawingPath, drawing)) {
      std::fprintf(stderr,
                   "%s is not drawn as stagegen --draw draws it (write it with: cmake --build "
                   "<build folder> --target drawings)\n",
                   drawingPath.c_str());
      stale++;
    }
  }
  if (stages == 0) Fail(source + "/maps", "no stage drawings found");
  for (const auto& [path, text] : errors ? decltype(writes){} : writes)
    if (!WriteFile(path, text)) Fail(path, "cannot write");
  if (errors || stale) {
    std::fprintf(stderr, "stagegen: %d error(s), %d stale file(s)%s\n", errors, stale,
                 errors && !check ? "; nothing written" : "");
    return 1;
  }
  std::printf("stagegen: %d stage(s) %s\n", stages, check ? "up to date" : "written");
  return 0;
}

// stagegen: turns the ASCII stage drawings in maps/ into the game's stage and
// enemy placement files.
//
//   stagegen SOURCE_DIR MAPDATA_DIR ENEMY_TABLE [--check]
//
// SOURCE_DIR holds legend.txt (which character is which tile or enemy) and
// maps/stageN.txt (one drawing of 20 lines of 129 characters per stage).
// For every drawing it writes MAPDATA_DIR/stageN.txt and enemyposN.txt.
// With --check it writes nothing and fails when a file in MAPDATA_DIR differs
// from what it would write, so a stale generated file is caught by the tests.
// ENEMY_TABLE (enemydata1.csv) tells which enemy kinds exist and how big they
// are, so a drawing cannot place an enemy of an empty row or inside a wall;
// the table's own rows are checked too.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int Columns = 129;
constexpr int Rows = 20;

// How one drawing character becomes tiles. A cell is a "top" when the cell
// above holds another character, "under" when the cell below does (and it is
// not the bottom row), and open on a side when its neighbour there differs
// (the stage's left and right ends count as the same character). Keys left
// out of the legend fall back to a plainer one (topLeft to top, left to inner,
// and so on), so a plain block needs only top=N.
struct TileRule {
  int top = 0, topLeft = 0, topRight = 0, topBoth = 0;
  int inner = 0, left = 0, right = 0, both = 0;
  int under = 0, underLeft = 0, underRight = 0;
  int sprinkle = 0, topSprinkle = 0;  // now and then instead of inner / top
};

void FillFallbacks(TileRule& t) {
  auto fall = [](int& key, int fallback) {
    if (key == 0) key = fallback;
  };
  fall(t.topLeft, t.top);
  fall(t.topRight, t.top);
  fall(t.topBoth, t.top);
  fall(t.inner, t.top);
  fall(t.left, t.inner);
  fall(t.right, t.inner);
  fall(t.both, t.inner);
  fall(t.under, t.inner);
  fall(t.underLeft, t.under);
  fall(t.underRight, t.under);
}

struct Legend {
  std::map<char, TileRule> tiles;
  std::map<char, int> enemies;  // character -> enemy kind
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

// Legend lines starting with '#' are comments ('#' is also a drawing
// character, so there are no comments at the end of a line).
std::string StripComment(const std::string& line) {
  return !line.empty() && line[0] == '#' ? "" : line;
}

bool ReadLegend(const std::string& path, Legend& legend) {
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
    std::string where = path + ":" + std::to_string(number);
    if (!(words >> symbol) || symbol.size() != 1) {
      Fail(where, "expected one character after '" + kind + "'");
      continue;
    }
    char c = symbol[0];
    if (legend.tiles.count(c) || legend.enemies.count(c) || c == '.') {
      Fail(where, std::string("character '") + c + "' is defined twice");
      continue;
    }
    if (kind == "tile") {
      TileRule rule;
      std::map<std::string, int*> keys = {{"top", &rule.top},
                                          {"topLeft", &rule.topLeft},
                                          {"topRight", &rule.topRight},
                                          {"topBoth", &rule.topBoth},
                                          {"inner", &rule.inner},
                                          {"left", &rule.left},
                                          {"right", &rule.right},
                                          {"both", &rule.both},
                                          {"under", &rule.under},
                                          {"underLeft", &rule.underLeft},
                                          {"underRight", &rule.underRight},
                                          {"sprinkle", &rule.sprinkle},
                                          {"topSprinkle", &rule.topSprinkle}};
      std::string pair;
      while (words >> pair) {
        size_t eq = pair.find('=');
        auto key = keys.find(pair.substr(0, eq));
        int value = eq == std::string::npos ? 0 : std::atoi(pair.c_str() + eq + 1);
        if (key == keys.end() || value < 1 || value > 255) {
          Fail(where, "expected key=tile with a tile number 1 to 255, not '" + pair + "'");
          continue;
        }
        *key->second = value;
      }
      if (rule.top == 0) Fail(where, "a tile needs at least top=N");
      FillFallbacks(rule);
      legend.tiles[c] = rule;
    } else if (kind == "enemy") {
      int k = 0;
      if (!(words >> k) || k < 1 || k > 49) {
        Fail(where, "an enemy needs a kind number 1 to 49");
        continue;
      }
      legend.enemies[c] = k;
    } else {
      Fail(where, "unknown entry '" + kind + "' (tile or enemy)");
    }
  }
  return true;
}

// Reads the enemy table the way the game lines it up: row k is line k, the
// image path first, then 14 numbers.
std::vector<EnemyKind> ReadEnemyTable(const std::string& path) {
  std::vector<EnemyKind> kinds(50);
  std::ifstream in(path);
  if (!in) {
    Fail(path, "cannot open");
    return kinds;
  }
  std::string line;
  for (int row = 0; row < 50 && std::getline(in, line); row++) {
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
    std::string where = path + " kind " + std::to_string(k);
    if (e.hitPoints <= 0) Fail(where, "needs hit points above 0");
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
  int number = 0;
  std::string theme;
  std::vector<std::string> rows;
};

bool ReadStage(const std::string& path, int number, Stage& stage) {
  std::ifstream in(path);
  if (!in) return false;
  stage.number = number;
  std::string line;
  bool inMap = false;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    lineNumber++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inMap) {
      if (line.empty() && stage.rows.size() == Rows) continue;
      stage.rows.push_back(line);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("theme ", 0) == 0) {
      stage.theme = line.substr(6);
    } else if (line == "map") {
      inMap = true;
    } else {
      Fail(path + ":" + std::to_string(lineNumber), "expected 'theme ...' or 'map'");
    }
  }
  if (stage.rows.size() != Rows)
    Fail(path, "the map needs exactly 20 lines, found " + std::to_string(stage.rows.size()));
  for (size_t r = 0; r < stage.rows.size(); r++)
    if (stage.rows[r].size() != Columns)
      Fail(path, "map line " + std::to_string(r + 1) + " has " +
                     std::to_string(stage.rows[r].size()) + " characters, not 129");
  if (stage.theme.find('/') != std::string::npos)
    Fail(path, "the theme may not hold '/' (it starts a comment in the game's files)");
  return true;
}

int PickTile(const TileRule& t, const std::vector<std::string>& rows, int r, int c) {
  char ch = rows[r][c];
  bool top = r > 0 && rows[r - 1][c] != ch;
  bool under = r + 1 < Rows && rows[r + 1][c] != ch;
  bool leftOpen = c > 0 && rows[r][c - 1] != ch;
  bool rightOpen = c + 1 < Columns && rows[r][c + 1] != ch;
  bool sprinkle = (r * 7 + c * 13) % 11 == 0;  // a fixed scatter, same every run
  if (top) {
    if (leftOpen && rightOpen) return t.topBoth;
    if (leftOpen) return t.topLeft;
    if (rightOpen) return t.topRight;
    return sprinkle && t.topSprinkle ? t.topSprinkle : t.top;
  }
  if (leftOpen && rightOpen) return t.both;
  if (under) return leftOpen ? t.underLeft : rightOpen ? t.underRight : t.under;
  if (leftOpen) return t.left;
  if (rightOpen) return t.right;
  return sprinkle && t.sprinkle ? t.sprinkle : t.inner;
}

void Build(const Stage& stage, const Legend& legend, const std::vector<EnemyKind>& kinds,
           const std::string& where, std::vector<int>& tiles, std::vector<int>& placement) {
  tiles.assign(Columns * Rows, 0);
  placement.assign(Columns * Rows, 0);
  if (stage.rows.size() != Rows) return;
  for (int r = 0; r < Rows; r++) {
    if (stage.rows[r].size() != Columns) return;
  }
  auto at = [&](int r, int c) { return stage.rows[r][c]; };
  for (int r = 0; r < Rows; r++) {
    for (int c = 0; c < Columns; c++) {
      char ch = at(r, c);
      std::string cellName = where + " row " + std::to_string(r) + " column " + std::to_string(c);
      if (ch == '.' || ch == ' ') continue;
      auto tile = legend.tiles.find(ch);
      if (tile != legend.tiles.end()) {
        tiles[r * Columns + c] = PickTile(tile->second, stage.rows, r, c);
        continue;
      }
      auto enemy = legend.enemies.find(ch);
      if (enemy == legend.enemies.end()) {
        Fail(cellName, std::string("unknown character '") + ch + "'");
        continue;
      }
      int k = enemy->second;
      placement[r * Columns + c] = k;
      const EnemyKind& kind = kinds[k];
      if (!kind.filled || kind.hitPoints <= 0 || kind.cellWidth <= 0 || kind.cellHeight <= 0) {
        Fail(cellName, "enemy kind " + std::to_string(k) + " has no filled row in the table");
        continue;
      }
      // The enemy's picture covers cells rightwards and downwards from here.
      int wide = (kind.cellWidth + 31) / 32, high = (kind.cellHeight + 31) / 32;
      for (int dr = 0; dr < high; dr++) {
        for (int dc = 0; dc < wide; dc++) {
          int rr = r + dr, cc = c + dc;
          if (rr >= Rows || cc >= Columns) {
            Fail(cellName, "enemy kind " + std::to_string(k) + " does not fit in the stage");
          } else if (legend.tiles.count(at(rr, cc))) {
            Fail(cellName, "enemy kind " + std::to_string(k) + " would start inside a tile");
          }
        }
      }
    }
  }
}

// The player starts at x 100, y 400 and falls: its box (columns 2 and 3,
// rows 11 to 13) must be free, and a floor must catch it in column 3.
void CheckStart(const Stage& stage, const Legend& legend, const std::string& where) {
  if (stage.rows.size() != Rows) return;
  auto solid = [&](int r, int c) {
    return c < static_cast<int>(stage.rows[r].size()) && legend.tiles.count(stage.rows[r][c]);
  };
  for (int r = 11; r <= 13; r++)
    for (int c = 2; c <= 3; c++)
      if (solid(r, c)) Fail(where, "the player's start (columns 2-3, rows 11-13) must be free");
  bool floor = false;
  for (int r = 14; r < Rows; r++) floor = floor || solid(r, 3);
  if (!floor) Fail(where, "no floor under the player's start (column 3, rows 14-19)");
}

std::string Render(const std::vector<int>& grid, const std::string& title, int number,
                   const char* what) {
  std::string out;
  out += "/ Stage " + std::to_string(number) + ": " + title + "\n";
  out += std::string("/ ") + what + ", 129 x 20. Generated by tools/stagegen from " +
         "tools/stagegen/maps/stage" + std::to_string(number) + ".txt: edit that drawing.\n";
  for (int r = 0; r < Rows; r++) {
    for (int c = 0; c < Columns; c++) {
      out += std::to_string(grid[r * Columns + c]);
      out += c + 1 < Columns ? ',' : '\n';
    }
  }
  return out;
}

bool SameAsFile(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str() == text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || (argc == 5 && std::string(argv[4]) != "--check")) {
    std::fprintf(stderr, "usage: stagegen SOURCE_DIR MAPDATA_DIR ENEMY_TABLE [--check]\n");
    return 2;
  }
  std::string source = argv[1], out = argv[2], table = argv[3];
  bool check = argc == 5;
  Legend legend;
  ReadLegend(source + "/legend.txt", legend);
  std::vector<EnemyKind> kinds = ReadEnemyTable(table);
  CheckEnemyTable(table, kinds);
  int stages = 0, stale = 0;
  for (int n = 1; n <= 99; n++) {
    std::string path = source + "/maps/stage" + std::to_string(n) + ".txt";
    Stage stage;
    if (!ReadStage(path, n, stage)) continue;
    stages++;
    std::vector<int> tiles, placement;
    Build(stage, legend, kinds, path, tiles, placement);
    CheckStart(stage, legend, path);
    std::string files[2][2] = {
        {out + "/stage" + std::to_string(n) + ".txt", Render(tiles, stage.theme, n, "Tile map")},
        {out + "/enemypos" + std::to_string(n) + ".txt",
         Render(placement, stage.theme, n, "Enemy placement (enemy kind numbers)")}};
    for (auto& file : files) {
      if (check) {
        if (!SameAsFile(file[0], file[1])) {
          std::fprintf(stderr,
                       "%s is not up to date with %s (write it with: cmake --build <build "
                       "folder> --target stages)\n",
                       file[0].c_str(), path.c_str());
          stale++;
        }
        continue;
      }
      if (errors) continue;
      std::ofstream o(file[0], std::ios::binary);
      o << file[1];
      if (!o) Fail(file[0], "cannot write");
    }
  }
  if (stages == 0) Fail(source + "/maps", "no stage drawings found");
  if (errors || stale) {
    std::fprintf(stderr, "stagegen: %d error(s), %d stale file(s)\n", errors, stale);
    return 1;
  }
  std::printf("stagegen: %d stage(s) %s\n", stages, check ? "up to date" : "written");
  return 0;
}

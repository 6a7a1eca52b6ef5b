// artgen_contrast: checks that every enemy and every enemy shot stands out
// against the backdrop of each stage it appears in, and that no enemy shot
// is drawn with a picture of the player's spells.
//
//   artgen_contrast DATA_DIR [--anywhere]
//
// With --anywhere every enemy kind is tried on every stage, on every row
// from the top of the view down to the usual ground: what would stand out
// where, before it is placed.
// The tables, placements and file names are read with the game's own code,
// so the check sees what the game draws. The figure of a sprite on a stage
// is the mean colour distance (CIE76 delta E in Lab) between its opaque
// pixels, drawn as the game draws them, and the backdrop pixels behind
// them, at the worst place: the backdrop scrolls under everything, so every
// column of it is tried, on the rows where the sprite appears (an enemy on
// the rows of its placement, a shot on its caster's rows and two tiles above
// and below, where it flies first).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image.h"
#include "shell/game.h"
#include "world/world.h"

namespace {

// Below this a sprite starts to melt into the scenery behind it: 10 is a
// difference anyone sees side by side, 25 one that is seen at a glance.
constexpr double Threshold = 25.0;
constexpr int ColumnStep = 3;  // backdrop features are far wider than 3 pixels
constexpr int BlendPerPower = 30;
constexpr int EnemyCell = 3, ShotCell = 0, ShotSize = 32;

struct Lab {
  double l, a, b;
};

double Linear(int channel) {
  double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Lab ToLab(double r8, double g8, double b8) {
  static double table[256];
  static bool ready = false;
  if (!ready) {
    for (int i = 0; i < 256; i++) table[i] = Linear(i);
    ready = true;
  }
  auto lin = [](double v) {
    int i = std::clamp(static_cast<int>(v), 0, 254);
    double f = std::clamp(v - i, 0.0, 1.0);
    return table[i] * (1 - f) + table[i + 1] * f;
  };
  double r = lin(r8), g = lin(g8), b = lin(b8);
  double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return Lab{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double Distance(const Lab& p, const Lab& q) {
  return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) +
                   (p.b - q.b) * (p.b - q.b));
}

struct Pixel {
  int x, y;
  Rgba colour;
};

struct Sprite {
  std::string name;  // for the report
  int width = 0, height = 0;
  double strength = 1.0;  // shots are drawn fainter with less power
  std::vector<Pixel> opaque;
};

struct Backdrop {
  Image image;
  std::vector<Lab> lab;
};

std::string FilePath(const std::string& gamePath) {
  char resolved[1024];
  return ResolveDataPath(gamePath.c_str(), resolved, sizeof resolved) ? resolved : "";
}

bool Exists(const std::string& gamePath) {
  std::string path = FilePath(gamePath);
  return !path.empty() && std::filesystem::is_regular_file(path);
}

bool ReadPicture(const std::string& gamePath, Image& image) {
  std::string path = FilePath(gamePath);
  bool bmp = path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0;
  return bmp ? ReadBmp(path, image) : ReadPng(path, image);
}

bool CutSprite(const std::string& gamePath, int cell, int width, int height, Sprite& sprite) {
  Image sheet;
  if (!ReadPicture(gamePath, sheet)) {
    std::fprintf(stderr, "artgen_contrast: cannot read %s\n", gamePath.c_str());
    return false;
  }
  sprite.width = width;
  sprite.height = height;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      Rgba c = GetPixel(sheet, cell * width + x, y);
      if (c.a >= 128) sprite.opaque.push_back(Pixel{x, y, c});
    }
  return true;
}

// The worst mean distance over every column of the backdrop and every top row.
double WorstFigure(const Sprite& sprite, const Backdrop& backdrop, const std::set<int>& tops) {
  const Image& image = backdrop.image;
  double worst = 1e9;
  if (sprite.opaque.empty()) return worst;
  std::vector<Lab> own;
  for (const Pixel& p : sprite.opaque) own.push_back(ToLab(p.colour.r, p.colour.g, p.colour.b));
  for (int top : tops) {
    for (int left = 0; left < image.width; left += ColumnStep) {
      double sum = 0;
      for (size_t i = 0; i < sprite.opaque.size(); i++) {
        const Pixel& p = sprite.opaque[i];
        int x = (left + p.x) % image.width;
        int y = std::clamp(top + p.y, 0, image.height - 1);
        const Lab& behind = backdrop.lab[static_cast<size_t>(y) * image.width + x];
        double a = p.colour.a / 255.0 * sprite.strength;
        if (a >= 0.999) {
          sum += Distance(own[i], behind);
          continue;
        }
        Rgba under = GetPixel(image, x, y);
        Lab drawn = ToLab(a * p.colour.r + (1 - a) * under.r, a * p.colour.g + (1 - a) * under.g,
                          a * p.colour.b + (1 - a) * under.b);
        sum += Distance(drawn, behind);
      }
      worst = std::min(worst, sum / static_cast<double>(sprite.opaque.size()));
    }
  }
  return worst;
}

// Where each sprite appears in one stage: its picture and its top rows.
struct Appearance {
  Sprite sprite;
  std::set<int> tops;
};

// The path without its first folder ("graph\\").
std::string Base(const std::string& gamePath) {
  size_t slash = gamePath.find_first_of("\\/");
  return slash == std::string::npos ? gamePath : gamePath.substr(slash + 1);
}

// The picture an enemy's shot of magic kind k is drawn with.
std::string EnemyShotPicture(int32_t kind) {
  char own[64];
  if (kind >= ElementFire && kind <= ElementIce && EnemyShotFile(kind, own, sizeof own) &&
      Exists(own))
    return own;
  return magicKinds[kind].imagePath;
}

bool AddShot(std::map<std::string, Appearance>& seen, int32_t kind, int centreY, bool& ok) {
  const ObjectDef* row = MagicKindRow(kind);
  if (row == nullptr) return true;
  std::string picture = EnemyShotPicture(kind);
  std::string name = "shot " + std::to_string(kind) + " " + Base(picture);
  Appearance& a = seen[name];
  if (a.sprite.opaque.empty()) {
    for (int element = ElementIce; element >= ElementFire; element--) {
      if (picture == magicKinds[element].imagePath) {
        std::printf("FAIL enemy shot of magic %d is drawn with a player spell picture, %s\n", kind,
                    picture.c_str());
        ok = false;
      }
    }
    if (!CutSprite(picture, ShotCell, ShotSize, ShotSize, a.sprite)) return false;
    a.sprite.name = name;
    a.sprite.strength = std::clamp(row->power * BlendPerPower, 0, 255) / 255.0;
  }
  for (int d = -2; d <= 2; d++) a.tops.insert(centreY - ShotSize / 2 + d * TileSize);
  return true;
}

// An enemy of kind k with its top on row `top`, and the shots it casts.
bool AddEnemy(std::map<std::string, Appearance>& seen, int32_t k, int top, bool& ok) {
  const ObjectDef* kind = EnemyKindRow(k);
  if (kind == nullptr || kind->imagePath[0] == '\0') return true;
  std::string name = "enemy " + std::to_string(k) + " " + Base(kind->imagePath);
  Appearance& a = seen[name];
  if (a.sprite.opaque.empty()) {
    if (!CutSprite(kind->imagePath, EnemyCell, kind->cellWidth, kind->cellHeight, a.sprite))
      return false;
    a.sprite.name = name;
  }
  a.tops.insert(top);
  const int centreY = top + kind->cellHeight / 2;
  switch (kind->firePattern) {
    case 1:
    case 2:
    case 3: return AddShot(seen, kind->shotMagic, centreY, ok);
    case 4:
      for (int32_t element = ElementFire; element <= ElementIce; element++)
        if (!AddShot(seen, element, centreY, ok)) return false;
      return true;
    default: return true;
  }
}

// The enemies placed in a stage; with `anywhere`, every kind on every row
// from the top of the view to the usual ground (a what-if for designers).
bool CollectStage(int stage, bool anywhere, std::map<std::string, Appearance>& seen, bool& ok) {
  if (anywhere) {
    for (int32_t k = 1; k < EnemyKindCount; k++)
      for (int row = 1; row <= 14; row++)
        if (!AddEnemy(seen, k, row * TileSize, ok)) return false;
    return true;
  }
  char path[64];
  std::snprintf(path, sizeof path, "mapdata\\enemypos%d.txt", stage);
  static int32_t grid[GridCells];
  std::fill(grid, grid + GridCells, 0);
  if (!ReadGridFile(path, grid, GridCells)) {
    std::fprintf(stderr, "artgen_contrast: cannot read %s\n", path);
    return false;
  }
  for (int cell = 0; cell < GridColumns * StageRows; cell++)
    if (grid[cell] > 0 && !AddEnemy(seen, grid[cell], cell / GridColumns * TileSize, ok))
      return false;
  return true;
}

bool LoadBackdrop(int stage, Backdrop& backdrop, std::string& name) {
  char own[64];
  name = OwnThemeFile(stage, ThemeBackdrop, own, sizeof own) && Exists(own)
             ? own
             : SharedThemeFile(ThemeBackdrop);
  if (!ReadPicture(name, backdrop.image)) {
    std::fprintf(stderr, "artgen_contrast: cannot read %s\n", name.c_str());
    return false;
  }
  for (const Rgba& c : backdrop.image.pixels) backdrop.lab.push_back(ToLab(c.r, c.g, c.b));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool anywhere = argc == 3 && std::string(argv[2]) == "--anywhere";
  if (argc != 2 && !anywhere) {
    std::fprintf(stderr, "usage: artgen_contrast DATA_DIR [--anywhere]\n");
    return 2;
  }
  SetDataRoot(argv[1]);
  if (ReadEnemyKinds() != 0 || ReadMagicKinds() != 0) {
    std::fprintf(stderr, "artgen_contrast: cannot read the definition tables in %s\n", argv[1]);
    return 1;
  }
  bool ok = true;
  double weakest = 1e9;
  std::string weakestPair;
  for (int stage = 1; stage <= LastStage; stage++) {
    Backdrop backdrop;
    std::string backdropName;
    std::map<std::string, Appearance> seen;
    if (!LoadBackdrop(stage, backdrop, backdropName) || !CollectStage(stage, anywhere, seen, ok))
      return 1;
    std::printf("stage %d, %s\n", stage, backdropName.c_str());
    for (const auto& [name, appearance] : seen) {
      double figure = WorstFigure(appearance.sprite, backdrop, appearance.tops);
      bool weak = figure < Threshold;
      std::printf("  %-28s %6.1f%s\n", name.c_str(), figure, weak ? "  below the threshold" : "");
      ok = ok && !weak;
      if (figure < weakest) {
        weakest = figure;
        weakestPair = name + " on stage " + std::to_string(stage);
      }
    }
  }
  std::printf("weakest pair: %s, %.1f (threshold %.0f)\n", weakestPair.c_str(), weakest, Threshold);
  return ok ? 0 : 1;
}

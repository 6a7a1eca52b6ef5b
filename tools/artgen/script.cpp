/*
 * Turns text scripts into sheets of pixel art, made up of equal cells. LoadScript reads a script
 * once and sorts its drawing lines into a body, named defs and per-cell sections; RenderScript
 * then runs the body and one section for each cell and copies the result into the sheet.
 * RunCommand carries out a single line, writing through a Pen that holds the current image, cell
 * number and offset. Parsed scripts, fonts and finished sheets stay in maps for the whole run, so
 * stamping from another script renders it at most once. The palette must be loaded before the
 * first script, because each script copies it while being parsed.
 */
#include "script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

// One script line split into words. The file and line number travel with it so that errors found
// while drawing, long after parsing, can still point at the source.
struct Command {
  std::string file;
  int line = 0;
  // Holds the numbers from a leading [..] list. RunCommands compares them with pen.cell, so they
  // are cell numbers after the cell map has been applied.
  std::vector<int> cells;  // empty: every cell
  std::vector<std::string> words;
  std::vector<std::string> block;  // rows of a "grid" command
};

// Settings such as sheet, out and color are folded into fields during parsing, so they hold for
// the whole script wherever they stand. Only drawing lines keep their order, inside the section
// they were read into.
struct Script {
  std::string name;
  int cellWidth = 32, cellHeight = 32, columns = 1, rows = 1;
  std::string out;
  // Entry i is the cell number drawn at sheet position i. Positions past the end use their own
  // index: "cellmap 5 9" on a three-cell sheet gives cells 5, 9 and 2.
  std::vector<int> cellMap;
  // Because this is filled completely before drawing starts, the last definition of a character
  // applies even to commands written above it.
  std::map<char, Rgba> colours;
  std::vector<Command> body;
  std::map<std::string, std::vector<Command>> defs;
  std::map<int, std::vector<Command>> cellSections;
  std::vector<Command> defaultSection;
};

struct Glyph {
  int width = 0;
  std::vector<std::string> rows;
};

// Drawing state for one cell. The image and script are borrowed, so both must outlive the pen.
struct Pen {
  Image* image = nullptr;
  const Script* script = nullptr;
  std::string defsDir;
  int cell = 0;
  int offsetX = 0, offsetY = 0;
};

std::map<char, Rgba> globalPalette;
std::map<std::string, Image> renderedSheets;
std::map<std::string, std::map<char, Glyph>> fonts;
// LoadScript hands out references into this map, and a stamp may load further scripts while an
// outer one is still being drawn. A std::map keeps its elements in place on insertion; a container
// that moves them would leave those references dangling.
std::map<std::string, Script> scripts;

// A colour that erases instead of painting.
constexpr char EraseColour = '_';

// Ends the program, so callers can go on after the check without a return path for the failed
// case.
[[noreturn]] void Fail(const Command& command, const std::string& message) {
  std::fprintf(stderr, "%s:%d: %s\n", command.file.c_str(), command.line, message.c_str());
  std::exit(1);
}

[[noreturn]] void FailFile(const std::string& file, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", file.c_str(), message.c_str());
  std::exit(1);
}

// Unsigned arithmetic wraps the same way on every platform, so the same inputs give the same
// speckles and snow edges. Changing a constant here changes the finished pictures.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// 4 x 4 ordered-dither thresholds in 0..1.
double Bayer(int x, int y) {
  static const int table[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // Adding 0.5 keeps thresholds strictly between 0 and 1, from 0.03125 to 0.96875, so a fraction
  // of 0 never exceeds one and a fraction of 1 always does. The & 3 repeats the table every four
  // pixels, also for negative positions.
  return (table[y & 3][x & 3] + 0.5) / 16.0;
}

// A word that starts with '#' ends the line, while '#' inside a word is kept. Blank and comment
// lines therefore give an empty list, which callers must skip before touching word 0.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    if (word[0] == '#') break;
    words.push_back(word);
  }
  return words;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  if (!in) FailFile(path, "cannot open");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Drops the carriage return of CRLF files. Grid rows are used character by character, so it
    // would otherwise be looked up as a colour.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Index 0 is the verb, so arguments count from 1. The whole word must be a number: "3" passes,
// "3px" ends the program.
double Number(const Command& command, size_t index) {
  if (index >= command.words.size()) Fail(command, "missing number for '" + command.words[0] + "'");
  const std::string& word = command.words[index];
  char* end = nullptr;
  double value = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0') Fail(command, "not a number: " + word);
  return value;
}

// Rounds to nearest with halves going away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int Int(const Command& command, size_t index) {
  return static_cast<int>(std::lround(Number(command, index)));
}

char ColourChar(const Command& command, size_t index) {
  if (index >= command.words.size()) Fail(command, "missing colour for '" + command.words[0] + "'");
  const std::string& word = command.words[index];
  if (word.size() != 1) Fail(command, "a colour is one character: " + word);
  return word[0];
}

// The erase character is answered before the palette is searched, so it needs no definition and
// cannot be redefined. Its all-zero value also lets commands such as recolor match or write clear
// pixels.
Rgba LookUp(const Pen& pen, const Command& command, char c) {
  if (c == EraseColour) return Rgba{};
  auto found = pen.script->colours.find(c);
  if (found == pen.script->colours.end()) Fail(command, std::string("unknown colour '") + c + "'");
  return found->second;
}

// Needs the character as well as the colour: compositing a fully transparent colour would change
// nothing, so erasing has to overwrite the pixel instead.
void Plot(Pen& pen, int x, int y, char c, Rgba colour) {
  x += pen.offsetX;
  y += pen.offsetY;
  if (c == EraseColour)
    SetPixel(*pen.image, x, y, Rgba{});
  else
    PaintPixel(*pen.image, x, y, colour);
}

// Expects the brackets in place and drops the first and last character, so "[0,3-5]" gives 0, 3,
// 4, 5. The list has to be one word without spaces, since the line was already split at
// whitespace.
std::vector<int> ParseCells(const std::string& file, int line, const std::string& text) {
  std::vector<int> cells;
  std::string inner = text.substr(1, text.size() - 2);
  std::istringstream in(inner);
  std::string part;
  while (std::getline(in, part, ',')) {
    size_t dash = part.find('-');
    char* end = nullptr;
    if (dash == std::string::npos) {
      cells.push_back(static_cast<int>(std::strtol(part.c_str(), &end, 10)));
    } else {
      int from = std::atoi(part.substr(0, dash).c_str());
      int to = std::atoi(part.substr(dash + 1).c_str());
      if (to < from) FailFile(file + ":" + std::to_string(line), "bad cell range " + text);
      for (int c = from; c <= to; ++c) cells.push_back(c);
    }
  }
  return cells;
}

// Components are meant to be 0 to 255, as the casts keep only the low eight bits. "255 128 0
// orange" is opaque because the fourth word is not a number, while "255 128 0 128" gets alpha 128.
Rgba ParseRgba(const Command& command, size_t first) {
  Rgba c;
  c.r = static_cast<uint8_t>(Int(command, first));
  c.g = static_cast<uint8_t>(Int(command, first + 1));
  c.b = static_cast<uint8_t>(Int(command, first + 2));
  c.a = 255;
  // A fourth number is the alpha; any other word after the colour is a note.
  if (command.words.size() > first + 3) {
    const std::string& word = command.words[first + 3];
    char* end = nullptr;
    double alpha = std::strtod(word.c_str(), &end);
    if (end != word.c_str() && *end == '\0') c.a = static_cast<uint8_t>(std::lround(alpha));
  }
  return c;
}

void LoadPaletteFile(const std::string& path, std::map<char, Rgba>& palette) {
  std::vector<std::string> lines = ReadLines(path);
  for (size_t i = 0; i < lines.size(); ++i) {
    Command command;
    command.file = path;
    command.line = static_cast<int>(i + 1);
    command.words = SplitWords(lines[i]);
    if (command.words.empty()) continue;
    // A later line for the same character replaces the earlier one.
    palette[ColourChar(command, 0)] = ParseRgba(command, 1);
  }
}

const Script& LoadScript(const std::string& defsDir, const std::string& name) {
  auto found = scripts.find(name);
  if (found != scripts.end()) return found->second;
  std::string path = defsDir + "/" + name;
  std::vector<std::string> lines = ReadLines(path);
  Script script;
  script.name = name;
  script.colours = globalPalette;
  // Drawing lines go to the section this points at. The def, cell and default verbs redirect it
  // and nothing leads back to the body, so body commands must come before the first of them.
  // Naming the same section again appends to it.
  std::vector<Command>* section = &script.body;
  for (size_t i = 0; i < lines.size(); ++i) {
    Command command;
    command.file = path;
    command.line = static_cast<int>(i + 1);
    command.words = SplitWords(lines[i]);
    if (command.words.empty()) continue;
    // The cell list is taken off the front so that word 0 is the verb from here on, as RunCommand
    // expects.
    if (command.words[0][0] == '[') {
      command.cells = ParseCells(path, command.line, command.words[0]);
      command.words.erase(command.words.begin());
      if (command.words.empty()) Fail(command, "cell list without a command");
    }
    const std::string& verb = command.words[0];
    if (verb == "grid") {
      // Rows are stored raw, since spaces and '#' in them matter. The inner loop moves i on to the
      // "end" line and the outer ++i then steps past it: a grid on index 4 with two rows has its
      // end on index 7, and parsing resumes at 8.
      while (++i < lines.size() && SplitWords(lines[i]) != std::vector<std::string>{"end"})
        command.block.push_back(lines[i]);
      if (i >= lines.size()) Fail(command, "grid without end");
    }
    if (verb == "sheet") {
      script.cellWidth = Int(command, 1);
      script.cellHeight = Int(command, 2);
      script.columns = Int(command, 3);
      script.rows = Int(command, 4);
    } else if (verb == "out") {
      if (command.words.size() < 2) Fail(command, "out needs a file name");
      script.out = command.words[1];
    } else if (verb == "color") {
      script.colours[ColourChar(command, 1)] = ParseRgba(command, 2);
    } else if (verb == "cellmap") {
      for (size_t w = 1; w < command.words.size(); ++w) script.cellMap.push_back(Int(command, w));
    } else if (verb == "def") {
      if (command.words.size() < 2) Fail(command, "def needs a name");
      section = &script.defs[command.words[1]];
    } else if (verb == "cell") {
      // The lookup creates the section even if no command follows. A bare "cell 4" thus gives cell
      // 4 an empty section, which keeps the default section from running for it.
      section = &script.cellSections[Int(command, 1)];
    } else if (verb == "default") {
      section = &script.defaultSection;
    } else {
      section->push_back(command);
    }
  }
  // The assignment yields the stored copy, so the returned reference does not point at the local
  // script.
  return scripts[name] = script;
}

// A line "glyph X" opens the glyph for X, the lines after it are its rows, and an empty line
// closes it. A blank row inside a glyph must therefore hold at least one space.
const std::map<char, Glyph>& LoadFont(const std::string& defsDir, const std::string& name) {
  auto found = fonts.find(name);
  if (found != fonts.end()) return found->second;
  std::string path = defsDir + "/" + name;
  std::map<char, Glyph> font;
  Glyph* glyph = nullptr;
  for (const std::string& line : ReadLines(path)) {
    if (line.rfind("glyph ", 0) == 0 && line.size() >= 7) {
      glyph = &font[line[6]];
    } else if (line.empty()) {
      glyph = nullptr;
    } else if (glyph) {  // outside a glyph, other lines are comments
      glyph->rows.push_back(line);
      // Rows may differ in length; the longest one sets how far the next letter moves.
      glyph->width = std::max(glyph->width, static_cast<int>(line.size()));
    }
  }
  return fonts[name] = font;
}

// Declared early because include makes the two functions call each other.
void RunCommands(Pen& pen, const std::vector<Command>& commands);

// Ellipse fill by pixel centres; centres and radii may be fractional.
void FillEllipse(Pen& pen, double cx, double cy, double rx, double ry, char c, Rgba colour) {
  // The box is a pixel larger than the ellipse on each side; the test inside decides which pixels
  // belong.
  for (int y = static_cast<int>(std::floor(cy - ry)) - 1; y <= cy + ry + 1; ++y) {
    for (int x = static_cast<int>(std::floor(cx - rx)) - 1; x <= cx + rx + 1; ++x) {
      // Tests the pixel centre, hence the 0.5. With cx = cy = 2.5 and radius 1, the centre of
      // pixel (3, 2) gives exactly 1 and is filled; the small tolerance keeps rounding from
      // dropping such border pixels.
      double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0 + 1e-9) Plot(pen, x, y, c, colour);
    }
  }
}

// Must stay the same test as in FillEllipse, so that a ring lies exactly on the rim of an ellipse
// with the same numbers.
bool InsideEllipse(double cx, double cy, double rx, double ry, int x, int y) {
  double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
  return dx * dx + dy * dy <= 1.0 + 1e-9;
}

// Fills row by row between pairs of edge crossings, so areas a polygon covers twice stay empty.
// Both lists must have the same length and not be empty, since the extremes are dereferenced at
// once.
void FillPolygon(Pen& pen, const std::vector<double>& xs, const std::vector<double>& ys, char c,
                 Rgba colour) {
  double top = *std::min_element(ys.begin(), ys.end());
  double bottom = *std::max_element(ys.begin(), ys.end());
  size_t n = xs.size();
  for (int y = static_cast<int>(std::floor(top)); y <= bottom; ++y) {
    double sy = y + 0.5;
    std::vector<double> crossings;
    for (size_t i = 0; i < n; ++i) {
      size_t j = (i + 1) % n;
      // Counting an end point on the scan line as one fixed side means a corner there is not
      // counted twice on a passing outline, and the number of crossings stays even. Horizontal
      // edges never qualify, which also keeps the divisor from being zero.
      if ((ys[i] <= sy) != (ys[j] <= sy))
        crossings.push_back(xs[i] + (sy - ys[i]) / (ys[j] - ys[i]) * (xs[j] - xs[i]));
    }
    std::sort(crossings.begin(), crossings.end());
    // Takes pixels whose centres lie between two crossings: for 2.0 and 5.0 the start is ceil(1.5)
    // = 2 and the last pixel is 4.
    for (size_t k = 0; k + 1 < crossings.size(); k += 2)
      for (int x = static_cast<int>(std::ceil(crossings[k] - 0.5)); x + 0.5 <= crossings[k + 1];
           ++x)
        Plot(pen, x, y, c, colour);
  }
}

// Bresenham's line for all directions, with both ends included; dy is kept negative so that one
// error term serves both axes. From (0, 0) to (3, 1) it visits (0, 0), (1, 0), (2, 1) and (3, 1).
void DrawLine(Pen& pen, int x0, int y0, int x1, int y1, int width, char c, Rgba colour) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    // Stamps a square brush at every step: width 3 covers offsets -1 to 1, width 2 covers -1 to 0.
    // The squares overlap, so a translucent colour builds up on wide lines.
    for (int wy = 0; wy < width; ++wy)
      for (int wx = 0; wx < width; ++wx)
        Plot(pen, x0 + wx - width / 2, y0 + wy - width / 2, c, colour);
    if (x0 == x1 && y0 == y1) break;
    // Both tests below use this one value, taken before err changes, so that a single step can
    // move diagonally.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// An exact match including alpha. Pixels already tinted by a translucent colour no longer match
// the FROM colour of edge, recolor, vshade or caps.
bool SameRgba(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Colour picked from a list of stops by a dithered position t in 0..1.
char GradientStop(const Command& command, size_t firstStop, double t, int x, int y) {
  // Every word from firstStop to the end is a stop. Callers read the numbers before it first,
  // which ensures the subtraction cannot wrap below zero.
  size_t stops = command.words.size() - firstStop;
  if (stops < 1) Fail(command, "gradient without colours");
  if (stops == 1) return ColourChar(command, firstStop);
  t = std::clamp(t, 0.0, 1.0) * static_cast<double>(stops - 1);
  // With three stops and t = 0.6 the scaled position is 1.2, so i = 1 and f = 0.2: three pixels in
  // sixteen take the last stop, the others the middle one. The limit of stops - 2 keeps i + 1
  // valid at t = 1, where f becomes 1.
  size_t i = std::min(static_cast<size_t>(t), stops - 2);
  double f = t - static_cast<double>(i);
  return ColourChar(command, firstStop + i + (f > Bayer(x, y) ? 1 : 0));
}

// Height of a periodic ridge: terms of (kind, amplitude, cycles, phase); "s" is
// a sine wave, "b" a row of round bumps. Whole cycles keep the edges joined.
double RidgeHeight(const Command& command, size_t first, double x, double width) {
  double height = 0;
  for (size_t i = first; i + 3 < command.words.size() + 0; i += 4) {
    const std::string& kind = command.words[i];
    double amp = Number(command, i + 1), cycles = Number(command, i + 2),
           phase = Number(command, i + 3);
    // "s" swings to both sides of the base line, while the other kinds add between 0 and amp.
    // Taking the absolute value makes "b" give two bumps per cycle, so 3 cycles show six.
    double s = std::sin(2 * Pi * (cycles * x / width + phase));
    if (kind == "s")
      height += amp * s;
    else if (kind == "b")
      height += amp * std::sqrt(std::fabs(s));
    else if (kind == "q")  // battlements: flat tops and square gaps
      height += s >= 0 ? amp : 0;
    else if (kind == "t") {  // a row of sharp peaks (fir trees, crags)
      // Position within the current peak, from 0 to 1, with the top at 0.5. With 2 cycles on a
      // width of 64 and phase 0, x = 16 reaches the full height and x = 32 is back at 0.
      double f = cycles * x / width + phase;
      f -= std::floor(f);
      height += amp * (1 - std::fabs(2 * f - 1));
    } else
      Fail(command, "ridge term must be s, b, q or t: " + kind);
  }
  return height;
}

void DrawLetters(Pen& pen, const Command& command) {
  const std::map<char, Glyph>& font = LoadFont(pen.defsDir, command.words.at(1));
  int x = Int(command, 2), y = Int(command, 3), spacing = Int(command, 4);
  if (command.words.size() < 7) Fail(command, "letters FONT x y spacing TEXT colour");
  const std::string& text = command.words[5];
  char c = ColourChar(command, 6);
  Rgba colour = LookUp(pen, command, c);
  for (char letter : text) {
    auto found = font.find(letter);
    if (found == font.end()) Fail(command, std::string("no glyph for '") + letter + "'");
    const Glyph& glyph = found->second;
    for (size_t row = 0; row < glyph.rows.size(); ++row)
      for (size_t col = 0; col < glyph.rows[row].size(); ++col)
        if (glyph.rows[row][col] == '#')
          Plot(pen, x + static_cast<int>(col), y + static_cast<int>(row), c, colour);
    // Advances by the glyph's own width, so letters are spaced proportionally; a negative spacing
    // makes them overlap.
    x += glyph.width + spacing;
  }
}

// Tiny 3 x 5 digits for the placeholder cells.
void DrawDigits(Pen& pen, int number, int x, int y, Rgba colour) {
  static const char* digits[10] = {"111101101101111", "010110010010111", "111001111100111",
                                   "111001111001111", "101101111001001", "111100111001111",
                                   "111100111101111", "111001010010010", "111101111101111",
                                   "111101111001111"};
  // Each character indexes the digit table directly, so the number must not be negative.
  std::string text = std::to_string(number);
  for (char d : text) {
    const char* bits = digits[d - '0'];
    // The fifteen marks run row by row, three to a row: i = 4 is column 1 of row 1.
    for (int i = 0; i < 15; ++i)
      if (bits[i] == '1') Plot(pen, x + i % 3, y + i / 3, 'p', colour);
    x += 4;
  }
}

// Unused tile cells: a dim violet checker with the cell number, so a wrong
// tile number in a stage file shows up at once.
void DrawPlaceholder(Pen& pen) {
  // These colours are fixed here and need no palette entry. The 'p' handed to Plot is never looked
  // up; it only has to differ from the erase character.
  Rgba dark{70, 40, 90, 255}, light{96, 60, 120, 255}, ink{230, 210, 250, 255};
  for (int y = 0; y < pen.image->height; ++y)
    for (int x = 0; x < pen.image->width; ++x)
      Plot(pen, x, y, 'p', ((x / 8 + y / 8) & 1) ? light : dark);
  for (int i = 0; i < pen.image->width; ++i) {
    Plot(pen, i, 0, 'p', ink);
    Plot(pen, 0, i, 'p', ink);
  }
  DrawDigits(pen, pen.cell, 3, 3, ink);
}

// Verbs that draw through Plot follow the pen's offset, blend translucent colours and can erase.
// In contrast, outline, edge, caps, flip and round work on the cell image directly and ignore the
// offset.
void RunCommand(Pen& pen, const Command& command) {
  const std::vector<std::string>& w = command.words;
  const std::string& verb = w[0];
  Image& image = *pen.image;
  // Returns the colour and also leaves its character in c, because Plot needs both.
  auto colourAt = [&](size_t index, char& c) {
    c = ColourChar(command, index);
    return LookUp(pen, command, c);
  };
  char c = 0;
  if (verb == "offset") {
    // Replaces the offset rather than adding to it. It stays in force for the following commands,
    // including those after an include that set it.
    pen.offsetX = Int(command, 1);
    pen.offsetY = Int(command, 2);
  } else if (verb == "rect" || verb == "frame") {
    int x = Int(command, 1), y = Int(command, 2), width = Int(command, 3), height = Int(command, 4);
    Rgba colour = colourAt(5, c);
    for (int yy = y; yy < y + height; ++yy)
      for (int xx = x; xx < x + width; ++xx)
        if (verb == "rect" || yy == y || xx == x || yy == y + height - 1 || xx == x + width - 1)
          Plot(pen, xx, yy, c, colour);
  } else if (verb == "ellipse" || verb == "oval") {
    double a = Number(command, 1), b = Number(command, 2), d = Number(command, 3),
           e = Number(command, 4);
    Rgba colour = colourAt(5, c);
    // oval takes a bounding box where ellipse takes centre and radii: "oval 0 0 8 8" draws the
    // same as "ellipse 4 4 4 4".
    if (verb == "oval")
      FillEllipse(pen, a + d / 2, b + e / 2, d / 2, e / 2, c, colour);
    else
      FillEllipse(pen, a, b, d, e, c, colour);
  } else if (verb == "ring") {
    double cx = Number(command, 1), cy = Number(command, 2), rx = Number(command, 3),
           ry = Number(command, 4);
    Rgba colour = colourAt(5, c);
    // A pixel belongs to the ring if it is inside and at least one of its four direct neighbours
    // is outside, which gives a thin rim. The margin of 2 makes up for the cast rounding towards
    // zero.
    for (int y = static_cast<int>(cy - ry) - 2; y <= cy + ry + 2; ++y)
      for (int x = static_cast<int>(cx - rx) - 2; x <= cx + rx + 2; ++x)
        if (InsideEllipse(cx, cy, rx, ry, x, y) &&
            (!InsideEllipse(cx, cy, rx, ry, x + 1, y) || !InsideEllipse(cx, cy, rx, ry, x - 1, y) ||
             !InsideEllipse(cx, cy, rx, ry, x, y + 1) || !InsideEllipse(cx, cy, rx, ry, x, y - 1)))
          Plot(pen, x, y, c, colour);
  } else if (verb == "poly") {
    Rgba colour = colourAt(1, c);
    std::vector<double> xs, ys;
    for (size_t i = 2; i + 1 < w.size(); i += 2) {
      xs.push_back(Number(command, i));
      ys.push_back(Number(command, i + 1));
    }
    // The loop above leaves out a last x without its y, so the odd count has to be caught here.
    if (xs.size() < 3 || (w.size() - 2) % 2 != 0)
      Fail(command, "poly needs a colour and 3 or more x y pairs");
    FillPolygon(pen, xs, ys, c, colour);
  } else if (verb == "star") {
    // star cx cy outer inner points turn colour
    double cx = Number(command, 1), cy = Number(command, 2), outer = Number(command, 3);
    double inner = Number(command, 4), turn = Number(command, 6);
    int points = Int(command, 5);
    Rgba colour = colourAt(7, c);
    std::vector<double> xs, ys;
    for (int i = 0; i < points * 2; ++i) {
      double r = (i % 2) ? inner : outer;
      // Corners alternate between the two radii, 180 / points degrees apart: 36 for five points.
      // Subtracting a quarter turn puts the first corner straight up, and since y grows downwards
      // a positive turn is clockwise.
      double a = turn * Pi / 180 + Pi * i / points - Pi / 2;
      xs.push_back(cx + r * std::cos(a));
      ys.push_back(cy + r * std::sin(a));
    }
    FillPolygon(pen, xs, ys, c, colour);
  } else if (verb == "line") {
    Rgba colour = colourAt(5, c);
    int width = w.size() > 6 ? Int(command, 6) : 1;
    DrawLine(pen, Int(command, 1), Int(command, 2), Int(command, 3), Int(command, 4), width, c,
             colour);
  } else if (verb == "px") {
    Rgba colour = colourAt(1, c);
    if (w.size() < 4 || w.size() % 2 != 0) Fail(command, "px needs a colour and x y pairs");
    for (size_t i = 2; i + 1 < w.size(); i += 2)
      Plot(pen, Int(command, i), Int(command, i + 1), c, colour);
  } else if (verb == "grid") {
    int x = Int(command, 1), y = Int(command, 2);
    for (size_t row = 0; row < command.block.size(); ++row) {
      const std::string& text = command.block[row];
      for (size_t col = 0; col < text.size(); ++col) {
        char k = text[col];
        // Both characters leave the picture as it is, so neither can serve as a colour in a grid;
        // use the erase character to clear a pixel.
        if (k == '.' || k == ' ') continue;
        Plot(pen, x + static_cast<int>(col), y + static_cast<int>(row), k, LookUp(pen, command, k));
      }
    }
  } else if (verb == "outline") {
    // Rings every opaque shape with a colour; "8" takes corners too.
    Rgba colour = colourAt(1, c);
    bool corners = w.size() > 2 && w[2] == "8";
    // Neighbours are read from the copy. In the live image a freshly drawn outline pixel could
    // count as shape and make the outline spread.
    Image before = image;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        // Only fully clear pixels are coloured, and only neighbours of alpha 128 or more attract
        // the outline. Fainter pixels in between neither receive nor cause it.
        if (GetPixel(before, x, y).a != 0) continue;
        bool touch = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if ((dx == 0 || dy == 0 || corners) && GetPixel(before, x + dx, y + dy).a >= 128)
              touch = true;
        if (touch) SetPixel(image, x, y, colour);
      }
  } else if (verb == "edge") {
    // edge FROM TO dx dy: FROM pixels whose neighbour at (dx, dy) is not FROM.
    char fromChar = 0;
    Rgba from = colourAt(1, fromChar), to = colourAt(2, c);
    int dx = Int(command, 3), dy = Int(command, 4);
    // Testing the live image would let the change run on: with dx = -1, recolouring x = 0 would
    // make x = 1 an edge, and so on along the row. Neighbours outside the cell read as
    // transparent, so an opaque shape also has an edge at the border.
    Image before = image;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (SameRgba(GetPixel(before, x, y), from) &&
            !SameRgba(GetPixel(before, x + dx, y + dy), from))
          SetPixel(image, x, y, to);
  } else if (verb == "recolor") {
    char fromChar = 0;
    Rgba from = colourAt(1, fromChar), to = colourAt(2, c);
    int x0 = 0, y0 = 0, x1 = image.width, y1 = image.height;
    if (w.size() >= 7) {
      // The optional area is given in script coordinates and moved by the offset here, because the
      // pixels are then written without Plot.
      x0 = Int(command, 3) + pen.offsetX;
      y0 = Int(command, 4) + pen.offsetY;
      x1 = x0 + Int(command, 5);
      y1 = y0 + Int(command, 6);
    }
    // The area may reach past the cell. GetPixel reports clear pixels out there, which would match
    // when FROM is the erase character, hence the InImage test.
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (InImage(image, x, y) && SameRgba(GetPixel(image, x, y), from))
          SetPixel(image, x, y, to);
  } else if (verb == "speckle") {
    // speckle colour count seed [x y w h]: scattered single pixels on opaque ground.
    Rgba colour = colourAt(1, c);
    int count = Int(command, 2), seed = Int(command, 3);
    int x0 = 0, y0 = 0, width = image.width, height = image.height;
    if (w.size() >= 8) {
      x0 = Int(command, 4);
      y0 = Int(command, 5);
      width = Int(command, 6);
      height = Int(command, 7);
    }
    for (int i = 0; i < count; ++i) {
      // Positions depend only on seed and index, so a higher count keeps the earlier spots and
      // adds new ones. Spots may coincide or fall on clear ground, so fewer than count may show.
      uint32_t h = Hash(static_cast<uint32_t>(seed), static_cast<uint32_t>(i), 17);
      // The low bits choose x and the upper half chooses y, so the two are not tied together.
      // Width and height must be above zero because they divide here.
      int x = x0 + static_cast<int>(h % static_cast<uint32_t>(width));
      int y = y0 + static_cast<int>((h >> 16) % static_cast<uint32_t>(height));
      // The offset is added for the read only, as Plot adds it again for the write.
      if (GetPixel(image, x + pen.offsetX, y + pen.offsetY).a != 0) Plot(pen, x, y, c, colour);
    }
  } else if (verb == "dither") {
    // dither colour x y w h [phase]: a checkerboard over opaque pixels.
    Rgba colour = colourAt(1, c);
    int x0 = Int(command, 2), y0 = Int(command, 3), width = Int(command, 4),
        height = Int(command, 5);
    // A phase of 1 selects the other half of the checkerboard, so two dithers can interlock.
    int phase = w.size() > 6 ? Int(command, 6) : 0;
    for (int y = y0; y < y0 + height; ++y)
      for (int x = x0; x < x0 + width; ++x)
        if (((x + y + phase) & 1) == 0 && GetPixel(image, x + pen.offsetX, y + pen.offsetY).a != 0)
          Plot(pen, x, y, c, colour);
  } else if (verb == "bricks") {
    // bricks x y w h brickWidth brickHeight mortar [shift]: mortar lines of a
    // running bond; every other course moves by half a brick.
    int x0 = Int(command, 1), y0 = Int(command, 2), width = Int(command, 3),
        height = Int(command, 4);
    int bw = Int(command, 5), bh = Int(command, 6);
    Rgba colour = colourAt(7, c);
    int shift = w.size() > 8 ? Int(command, 8) : 0;
    for (int y = y0; y < y0 + height; ++y) {
      int course = (y - y0) / bh;
      int rowInCourse = (y - y0) % bh;
      // Odd courses start half a brick later: with bw = 8 by 4 pixels, with bw = 5 by 2. Both
      // brick sizes must be non-zero, as they are used as divisors.
      int start = shift + (course % 2) * bw / 2;
      for (int x = x0; x < x0 + width; ++x) {
        // Wraps the position into 0 to bw - 1 although it may be negative before the shifted
        // start: at column 1 with start 4 and bw 8, -3 becomes 5, and the joint falls on column 4.
        bool vertical = ((x - x0 - start) % bw + bw) % bw == 0;
        if (rowInCourse == bh - 1 || vertical) Plot(pen, x, y, c, colour);
      }
    }
  } else if (verb == "vgrad") {
    // vgrad y0 y1 colours...: full-width rows blended through the colours.
    int y0 = Int(command, 1), y1 = Int(command, 2);
    for (int y = y0; y <= y1; ++y)
      for (int x = 0; x < image.width; ++x) {
        // Row y0 gets t = 0 and row y1 gets t = 1. The minimum divisor of 1 covers y0 equal to y1.
        char k = GradientStop(command, 3, (y - y0) / std::max(1.0, double(y1 - y0)), x, y);
        Plot(pen, x, y, k, LookUp(pen, command, k));
      }
  } else if (verb == "vshade") {
    // vshade FROM y0 y1 colours...: recolours FROM pixels by their height.
    char fromChar = 0;
    Rgba from = colourAt(1, fromChar);
    int y0 = Int(command, 2), y1 = Int(command, 3);
    Image before = image;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (SameRgba(GetPixel(before, x, y), from)) {
          // The loop runs in image coordinates, so the offset is taken off to compare with y0 and
          // y1. Matching pixels beyond that range are recoloured too, with the first or last stop,
          // because GradientStop clamps t.
          char k = GradientStop(command, 4, (y - pen.offsetY - y0) / std::max(1.0, double(y1 - y0)),
                                x, y);
          SetPixel(image, x, y, LookUp(pen, command, k));
        }
  } else if (verb == "hills") {
    // hills colour baseY terms...: fills below a periodic ridge line.
    Rgba colour = colourAt(1, c);
    double base = Number(command, 2);
    // RidgeHeight skips an incomplete last term without complaint, so the count is checked here.
    if ((w.size() - 3) % 4 != 0)
      Fail(command, "hills terms come in fours: kind amplitude cycles phase");
    for (int x = 0; x < image.width; ++x) {
      // Rows count downwards, so height is subtracted: base 40 with a ridge of 6 starts the fill
      // at row 34.
      int top = static_cast<int>(std::lround(base - RidgeHeight(command, 3, x, image.width)));
      for (int y = std::max(0, top); y < image.height; ++y) Plot(pen, x, y, c, colour);
    }
  } else if (verb == "caps") {
    // caps TO FROM snowLine depth: snow on the FROM peaks that rise above snowLine.
    char fromChar = 0;
    Rgba to = colourAt(1, c), from = colourAt(2, fromChar);
    int snowLine = Int(command, 3), depth = Int(command, 4);
    for (int x = 0; x < image.width; ++x) {
      int top = 0;
      while (top < image.height && !SameRgba(GetPixel(image, x, top), from)) ++top;
      if (top >= snowLine) continue;
      // Gives each pair of columns an extra 0 to 3 rows, so the lower snow edge is ragged but the
      // same on every run.
      int jitter = static_cast<int>(Hash(static_cast<uint32_t>(x / 2), 3, 5) % 4);
      int bottom = std::min(top + depth, snowLine + jitter);
      for (int y = top; y < bottom; ++y)
        if (SameRgba(GetPixel(image, x, y), from)) SetPixel(image, x, y, to);
    }
  } else if (verb == "glow") {
    // glow cx cy radius colour [steps]: a soft disc, fading out in steps.
    double cx = Number(command, 1), cy = Number(command, 2), r = Number(command, 3);
    Rgba colour = colourAt(4, c);
    int steps = w.size() > 5 ? Int(command, 5) : 4;
    for (int y = static_cast<int>(cy - r) - 1; y <= cy + r + 1; ++y)
      for (int x = static_cast<int>(cx - r) - 1; x <= cx + r + 1; ++x) {
        double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
        if (d >= 1) continue;
        // Rounds the brightness up to whole steps, and squaring it below makes the rim fade
        // faster. With 4 steps, d = 0.6 gives level 0.5 and a quarter of the alpha, so 255 becomes
        // 63.
        double level = std::ceil((1 - d) * steps) / steps;
        Rgba shade = colour;
        shade.a = static_cast<uint8_t>(colour.a * level * level);
        Plot(pen, x, y, c, shade);
      }
  } else if (verb == "letters") {
    DrawLetters(pen, command);
  } else if (verb == "stamp") {
    // stamp FILE cell x y [scale] [mirror]
    if (w.size() < 5) Fail(command, "stamp FILE cell x y [scale] [mirror]");
    std::string ignored;
    // A sheet that has not been drawn yet is rendered now. RenderScript stores it under this name,
    // so the second lookup succeeds and the order in which scripts are rendered does not matter.
    auto found = renderedSheets.find(w[1]);
    if (found == renderedSheets.end()) {
      RenderScript(pen.defsDir, w[1], ignored);
      found = renderedSheets.find(w[1]);
    }
    const Script& other = LoadScript(pen.defsDir, w[1]);
    int cell = Int(command, 2);
    Image part = MakeImage(other.cellWidth, other.cellHeight);
    // The number is a position in the sheet, counted row by row, not a number from its cellmap: 5
    // in a four-column sheet is column 1, row 1.
    int cellX = (cell % other.columns) * other.cellWidth,
        cellY = (cell / other.columns) * other.cellHeight;
    for (int y = 0; y < other.cellHeight; ++y)
      for (int x = 0; x < other.cellWidth; ++x)
        SetPixel(part, x, y, GetPixel(found->second, cellX + x, cellY + y));
    int scale = w.size() > 5 ? Int(command, 5) : 1;
    // Read only as the word after the scale, so a mirrored stamp must spell out its scale, even if
    // it is 1.
    bool mirror = w.size() > 6 && w[6] == "mirror";
    StampImage(image, part, Int(command, 3) + pen.offsetX, Int(command, 4) + pen.offsetY, scale,
               mirror);
  } else if (verb == "include") {
    if (w.size() < 2) Fail(command, "include needs a name");
    auto found = pen.script->defs.find(w[1]);
    if (found == pen.script->defs.end()) Fail(command, "no def named " + w[1]);
    // Runs on the same pen, so an offset set in the def remains afterwards and cell lists inside
    // it still apply. The def may stand later in the script, since parsing is complete by now.
    RunCommands(pen, found->second);
  } else if (verb == "flip") {
    // Mirrors the whole cell left to right.
    Image before = image;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        SetPixel(image, x, y, GetPixel(before, image.width - 1 - x, y));
  } else if (verb == "round") {
    // round CORNER radius: erases outside a quarter circle in one corner
    // (tl, tr, bl or br) of the cell.
    if (w.size() < 3) Fail(command, "round CORNER radius");
    double r = Number(command, 2);
    bool left = w[1][1] == 'l', top = w[1][0] == 't';
    // Centre of the quarter circle, one radius in from both sides. For "round tl 4" it is (4, 4):
    // pixel (0, 0) is about 4.95 away and erased, pixel (1, 1) about 3.54 and kept.
    double cx = left ? r : image.width - r, cy = top ? r : image.height - r;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        bool inCorner = (left ? x + 0.5 < cx : x + 0.5 > cx) && (top ? y + 0.5 < cy : y + 0.5 > cy);
        if (inCorner && std::hypot(x + 0.5 - cx, y + 0.5 - cy) > r) SetPixel(image, x, y, Rgba{});
      }
  } else if (verb == "placeholder") {
    DrawPlaceholder(pen);
  } else {
    Fail(command, "unknown command '" + verb + "'");
  }
}

void RunCommands(Pen& pen, const std::vector<Command>& commands) {
  for (const Command& command : commands) {
    if (!command.cells.empty() &&
        std::find(command.cells.begin(), command.cells.end(), pen.cell) == command.cells.end())
      continue;
    RunCommand(pen, command);
  }
}

}  // namespace

void LoadPalette(const std::string& defsDir) {
  LoadPaletteFile(defsDir + "/palette.txt", globalPalette);
}

// Parses the whole script, so mistakes in its settings already end the program here, while
// mistakes in drawing commands show up in RenderScript. The result is empty for scripts without an
// out line, which can still be stamped by others.
std::string ScriptOutput(const std::string& defsDir, const std::string& name) {
  return LoadScript(defsDir, name).out;
}

Image RenderScript(const std::string& defsDir, const std::string& name, std::string& outName) {
  const Script& script = LoadScript(defsDir, name);
  // Set before the cache is consulted, so the caller gets the name even when the sheet was already
  // rendered as a stamp source.
  outName = script.out;
  auto done = renderedSheets.find(name);
  if (done != renderedSheets.end()) return done->second;
  Image sheet = MakeImage(script.cellWidth * script.columns, script.cellHeight * script.rows);
  for (int index = 0; index < script.columns * script.rows; ++index) {
    // A separate image per cell confines whole-cell commands such as flip, outline and round to
    // that cell.
    Image cell = MakeImage(script.cellWidth, script.cellHeight);
    Pen pen;
    pen.image = &cell;
    pen.script = &script;
    pen.defsDir = defsDir;
    pen.cell = index < static_cast<int>(script.cellMap.size()) ? script.cellMap[index] : index;
    RunCommands(pen, script.body);
    // The body may have moved the offset; the section that follows starts from the cell's own
    // corner again.
    pen.offsetX = pen.offsetY = 0;
    auto section = script.cellSections.find(pen.cell);
    RunCommands(pen,
                section != script.cellSections.end() ? section->second : script.defaultSection);
    int x0 = (index % script.columns) * script.cellWidth,
        y0 = (index / script.columns) * script.cellHeight;
    for (int y = 0; y < script.cellHeight; ++y)
      for (int x = 0; x < script.cellWidth; ++x)
        SetPixel(sheet, x0 + x, y0 + y, GetPixel(cell, x, y));
  }
  // Stored only when all cells are finished, so a lookup never finds a half-drawn sheet.
  return renderedSheets[name] = sheet;
}
